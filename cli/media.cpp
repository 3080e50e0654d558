// SPDX-License-Identifier: MIT
#include "cli/media.h"

#include <algorithm>
#include <cstdio>

#include "browse/node_path.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "content/sample.h"
#include "image/unexpected_error.h"

namespace zeth::cli {

std::unique_ptr<OpenedMedium> openMediumOrReport(const std::string& path) {
    MediumOutcome opened = openMedium(path, Authorisation::MayAsk);
    if (!opened.ok()) reportResult(opened.result());
    return std::move(opened.value);
}

BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath) {
    const Outcome<BrowseNode*> found = resolveNodePath(*medium.node, nodePath);
    if (found.ok()) return found.value;
    reportResult(found.result());
    return nullptr;
}

YamahaAxkSample* findSample(OpenedMedium& medium, const std::string& nodePath) {
    BrowseNode* node = findMediumNode(medium, nodePath);
    if (!node) return nullptr;
    YamahaAxkSample* sample = node->nodeKind == NodeElement && node->element ? node->element->asSample() : nullptr;
    if (!sample) tell("'%s' is not a sample\n", escapeControlBytes(nodePath).c_str());
    return sample;
}

int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work) {
    try {
        return work();
    } catch (const UnexpectedError& error) {
        if (!error.sentence.empty()) return reportResult(BrowseResult::damaged(error.sentence));
        const std::string where = nodePath.empty() ? "'" + mediaPath + "'" : "'" + nodePath + "' of '" + mediaPath + "'";
        return reportResult(BrowseResult::damaged("Could not read " + where +
                                                  ": the data is damaged or not in the expected format"));
    }
}

void tellSentences(const std::string& sentences) {
    flushStandardOutput();
    size_t start = 0;
    while (start <= sentences.size()) {
        const size_t end = std::min(sentences.find('\n', start), sentences.size());
        if (end > start) tell("%s\n", escapeControlBytes(sentences.substr(start, end - start)).c_str());
        start = end + 1;
    }
}

int reportResult(const BrowseResult& result) {
    if (result.ok()) return ExitOk;
    tellSentences(result.message);
    return ExitFailure;
}

void writeMediumText(const std::string& text, LineBreaks lineBreaks) {
    if (lineBreaks == LineBreaks::Escape) {
        const std::string shown = escapeControlBytes(text);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        return;
    }
    // Lines end with "\n" or "\r\n"; both are kept as they are.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        const bool broken = end != std::string::npos;
        size_t lineEnd = broken ? end : text.size();
        if (broken && lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        const std::string shown = escapeControlBytes(text.substr(start, lineEnd - start));
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        if (!broken) break;
        std::fwrite(text.data() + lineEnd, 1, end + 1 - lineEnd, stdout);
        start = end + 1;
    }
}

}  // namespace zeth::cli
