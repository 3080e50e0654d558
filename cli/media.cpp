// SPDX-License-Identifier: MIT
#include "cli/media.h"

#include <cstdio>

#include "browse/node_path.h"
#include "cli/commands.h"
#include "cli/messages.h"
#include "content/sample.h"
#include "image/unexpected_error.h"

namespace zeth::cli {

std::unique_ptr<OpenedMedium> openMediumOrReport(const std::string& path) {
    OpenResult opened = openMedium(path, Authorisation::MayAsk);
    if (!opened.medium) tell("%s\n", opened.error.c_str());
    return std::move(opened.medium);
}

BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath) {
    NodePathResult found = resolveNodePath(*medium.node, nodePath);
    if (found.status == NodePathResult::Found) return found.node;
    tell("No such node: '%s'\n", escapeControlBytes(nodePath).c_str());
    if (found.status == NodePathResult::Ambiguous) {
        tell("'%s' could name more than one node; write its full label\n",
                     escapeControlBytes(found.component).c_str());
    }
    return nullptr;
}

YamahaAxkSample* findSample(OpenedMedium& medium, const std::string& nodePath) {
    BrowseNode* node = findMediumNode(medium, nodePath);
    if (!node) return nullptr;
    YamahaAxkSample* sample = node->nodeKind == NodeElement && node->element ? node->element->asSample() : nullptr;
    if (!sample) tell("'%s' is not a sample\n", escapeControlBytes(nodePath).c_str());
    return sample;
}

int reportDamagedData(const std::string& mediaPath, const std::string& nodePath) {
    flushStandardOutput();
    if (nodePath.empty()) {
        tell("Could not read '%s': the data is damaged or not in the expected format\n", mediaPath.c_str());
    } else {
        tell("Could not read '%s' of '%s': the data is damaged or not in the expected format\n",
             escapeControlBytes(nodePath).c_str(), mediaPath.c_str());
    }
    return ExitFailure;
}

int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work) {
    try {
        return work();
    } catch (const UnexpectedError&) {
        return reportDamagedData(mediaPath, nodePath);
    }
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
