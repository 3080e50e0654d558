// SPDX-License-Identifier: MIT
#pragma once

#include <vector>

#include "browse/browse_node.h"

namespace zeth {

// The commands a node's context menu offers, in the menu's order.
enum class NodeCommand {
    Listen,            // plays the sample, or stops it while it plays
    ExportWav,         // "Export as .wav..."
    ExportInstrument,  // "Export as Instrument..."
    ExportAllSamples,  // "Export All Samples..."
    SaveDiskImage,     // "Save Disk Image..."
    CopyPath,          // the node's path as the command-line tool takes it
};

// What applies to `node`: Listen and Export for a sample; Export as Instrument for a sample,
// samplebank or program (not damaged); Export All Samples for a disk,
// partition, volume, archive file, samplebank, program, and a category folder holding samples,
// samplebanks or programs (the waveform and sequence folders hold no samples); Save Disk
// Image for a disk; Copy Path for every node below a medium's own node.
std::vector<NodeCommand> commandsFor(const BrowseNode& node);

// True when Export as Instrument applies to the node.
bool canExportInstrument(const BrowseNode& node);
// True when Export All Samples applies to the node.
bool canExportAllSamples(const BrowseNode& node);

}  // namespace zeth
