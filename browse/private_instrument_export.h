// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browse/instrument_export.h"

namespace zeth {

class BrowseNode;
class MediumReopening;
class OpenedMedium;

// What an instrument export on another thread gives back, by value.
struct InstrumentExportOutcome {
    InstrumentWrite write;
    std::vector<std::string> warnings;  // bytes of samples that could not be read
    bool damaged = false;               // the node's data could not be read: `write.problem` says so

    // The summary the front end shows (see instrumentExportSummary).
    std::string summary() const { return instrumentExportSummary(write, warnings); }
};

// One sample, samplebank or program exported as an instrument on a thread of its own. The
// elements of a medium are read through one byte source and are not shared between threads;
// so the export opens the medium a second time for itself (MediumReopening), finds the node
// again by its path, and from then on touches nothing of the tree it was prepared from.
class PrivateInstrumentExport {
public:
    // On the thread that owns the medium's tree: the outputs opened (the instrument and the WAV
    // files beside it; see openInstrumentOutputs) and a second reader of the medium. Null with
    // the reason in `problem` when an output is refused or cannot be created, or the medium
    // cannot be opened again. Reads the node's parameters: a damaged node raises the unexpected error.
    static std::unique_ptr<PrivateInstrumentExport> prepare(OpenedMedium& medium, BrowseNode& node,
                                                            InstrumentFormat format, const std::string& outPath,
                                                            std::string& problem);
    ~PrivateInstrumentExport();
    PrivateInstrumentExport(const PrivateInstrumentExport&) = delete;
    PrivateInstrumentExport& operator=(const PrivateInstrumentExport&) = delete;

    // On any one thread, once: opens the medium, exports, and closes it again. Stopped through
    // `progress.stop`, it leaves no file (InstrumentWrite::stopped).
    InstrumentExportOutcome run();

    const std::string& outputPath() const { return outPath; }
    // Read and set on any thread while run() runs.
    InstrumentExportProgress progress;

private:
    PrivateInstrumentExport();

    std::unique_ptr<MediumReopening> reopening;
    std::string mediumPath;
    std::string nodePath;
    std::string nodeLabel;
    InstrumentFormat format = InstrumentFormat::Sfz;
    std::string outPath;
    std::unique_ptr<InstrumentOutputs> outputs;
};

}  // namespace zeth
