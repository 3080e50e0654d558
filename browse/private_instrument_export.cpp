// SPDX-License-Identifier: MIT
#include "browse/private_instrument_export.h"

#include "browse/browse_node.h"
#include "browse/browse_result.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "disk/element.h"

namespace zeth {

namespace {

YamahaAxkFile* fileOf(BrowseNode* node) {
    return node && node->nodeKind == NodeElement && node->element ? node->element->asFile() : nullptr;
}

}  // namespace

PrivateInstrumentExport::PrivateInstrumentExport() = default;
PrivateInstrumentExport::~PrivateInstrumentExport() = default;

Outcome<std::unique_ptr<PrivateInstrumentExport>> PrivateInstrumentExport::prepare(OpenedMedium& medium, BrowseNode& node,
                                                                                   InstrumentFormat format,
                                                                                   const std::string& outPath) {
    YamahaAxkFile* file = fileOf(&node);
    if (!file) return BrowseResult::failed("'" + node.label + "' is not a sample, samplebank or program");
    std::unique_ptr<PrivateInstrumentExport> job(new PrivateInstrumentExport);
    job->nodePath = nodePathOf(node);
    // The path names the first of siblings that share a label: another file would be written.
    BrowseNode* mediumNode = mediumNodeOf(node);
    if (!mediumNode || resolveNodePath(*mediumNode, job->nodePath).value != &node)
        return BrowseResult::failed("'" + node.label + "' shares its name with another file beside it and cannot be told apart");
    Outcome<std::unique_ptr<InstrumentOutputs>> opened;
    const BrowseResult read = guardDamagedData(node.label, [&] {
        opened = openInstrumentOutputs(*file, format, outPath);
        return BrowseResult::done();
    });
    if (!read.ok()) return read;
    if (!opened.ok()) return opened.result();
    job->outputs = std::move(opened.value);
    job->reopening = MediumReopening::of(medium);
    if (!job->reopening) return BrowseResult::failed(couldNotOpenMessage(medium.path));
    job->mediumPath = medium.path;
    job->nodeLabel = node.label;
    job->format = format;
    job->outPath = outPath;
    return Outcome<std::unique_ptr<PrivateInstrumentExport>>(std::move(job));
}

Outcome<InstrumentFiles> PrivateInstrumentExport::run() {
    // Given up on every way out but a whole export, which places them.
    const std::unique_ptr<InstrumentOutputs> prepared = std::move(outputs);
    Outcome<InstrumentFiles> exported;
    const BrowseResult read = guardDamagedData(nodeLabel, [&] {
        MediumOutcome opened = reopening->open();
        if (!opened.ok()) return opened.result();
        YamahaAxkFile* file = fileOf(resolveNodePath(*opened.value->node, nodePath).value);
        if (!file) return BrowseResult::failed("'" + nodeLabel + "' is no longer on '" + mediumPath + "'");
        exported = exportInstrumentInto(*file, format, *prepared, &progress);
        if (!exported.ok()) return exported.result();
        for (YamahaAxkSample* sample : instrumentOf(*file)->samples()) {
            const std::string warning = unreadableSampleWarning(*sample);
            if (!warning.empty()) exported.value.warnings.push_back(warning);
        }
        return BrowseResult::done();
    });
    if (!read.ok()) return read;
    return exported;
}

}  // namespace zeth
