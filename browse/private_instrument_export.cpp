// SPDX-License-Identifier: MIT
#include "browse/private_instrument_export.h"

#include "browse/browse_node.h"
#include "browse/browse_result.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "disk/element.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

YamahaAxkFile* fileOf(BrowseNode* node) {
    return node && node->nodeKind == NodeElement && node->element ? node->element->asFile() : nullptr;
}

}  // namespace

PrivateInstrumentExport::PrivateInstrumentExport() = default;
PrivateInstrumentExport::~PrivateInstrumentExport() = default;

std::unique_ptr<PrivateInstrumentExport> PrivateInstrumentExport::prepare(OpenedMedium& medium, BrowseNode& node,
                                                                          InstrumentFormat format,
                                                                          const std::string& outPath,
                                                                          std::string& problem) {
    YamahaAxkFile* file = fileOf(&node);
    if (!file) {
        problem = "'" + node.label + "' is not a sample, samplebank or program";
        return nullptr;
    }
    std::unique_ptr<PrivateInstrumentExport> job(new PrivateInstrumentExport);
    job->nodePath = nodePathOf(node);
    // The path names the first of siblings that share a label: another file would be written.
    BrowseNode* mediumNode = mediumNodeOf(node);
    if (!mediumNode || resolveNodePath(*mediumNode, job->nodePath).node != &node) {
        problem = "'" + node.label + "' shares its name with another file beside it and cannot be told apart";
        return nullptr;
    }
    job->outputs = openInstrumentOutputs(*file, format, outPath, problem);
    if (!job->outputs) return nullptr;
    job->reopening = MediumReopening::of(medium);
    if (!job->reopening) {
        problem = couldNotOpenMessage(medium.path);
        return nullptr;
    }
    job->mediumPath = medium.path;
    job->nodeLabel = node.label;
    job->format = format;
    job->outPath = outPath;
    return job;
}

InstrumentExportOutcome PrivateInstrumentExport::run() {
    // Given up on every way out but a whole export, which places them.
    const std::unique_ptr<InstrumentOutputs> prepared = std::move(outputs);
    InstrumentExportOutcome outcome;
    try {
        OpenResult opened = reopening->open();
        if (!opened.medium) {
            outcome.write.problem = opened.error;
            return outcome;
        }
        YamahaAxkFile* file = fileOf(resolveNodePath(*opened.medium->node, nodePath).node);
        if (!file) {
            outcome.write.problem = "'" + nodeLabel + "' is no longer on '" + mediumPath + "'";
            return outcome;
        }
        outcome.write = exportInstrumentInto(*file, format, *prepared, &progress);
        if (!outcome.write.written) return outcome;
        for (YamahaAxkSample* sample : instrumentOf(*file)->samples()) {
            const std::string warning = unreadableSampleWarning(*sample);
            if (!warning.empty()) outcome.warnings.push_back(warning);
        }
    } catch (const UnexpectedError&) {
        outcome = InstrumentExportOutcome{};
        outcome.damaged = true;
        outcome.write.problem = damagedDataMessage(nodeLabel);
    }
    return outcome;
}

}  // namespace zeth
