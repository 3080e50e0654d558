// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/instrument_export.h"

namespace zeth {

class BrowseNode;
class MediumReopening;
class OpenedMedium;

// One sample, samplebank or program exported as an instrument on a thread of its own. The
// elements of a medium are read through one byte source and are not shared between threads;
// so the export opens the medium a second time for itself (MediumReopening), finds the node
// again by its path, and from then on touches nothing of the tree it was prepared from.
class PrivateInstrumentExport {
public:
    // On the thread that owns the medium's tree: the outputs opened (the instrument and the WAV
    // files beside it; see openInstrumentOutputs) and a second reader of the medium. Fails with
    // the reason when an output is refused or cannot be created, or the medium cannot be opened
    // again, and as damaged when the node's parameters cannot be read.
    static Outcome<std::unique_ptr<PrivateInstrumentExport>> prepare(OpenedMedium& medium, BrowseNode& node,
                                                                     InstrumentFormat format,
                                                                     const std::string& outPath);
    ~PrivateInstrumentExport();
    PrivateInstrumentExport(const PrivateInstrumentExport&) = delete;
    PrivateInstrumentExport& operator=(const PrivateInstrumentExport&) = delete;

    // On any one thread, once: opens the medium, exports, and closes it again; the files
    // written with, as warnings, the bytes of samples that could not be read. Stopped through
    // `progress.stop`, it is cancelled and leaves no file. The front end shows
    // instrumentExportSummary of what it gives.
    Outcome<InstrumentFiles> run();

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
