// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <string>

#include "browse/browse_result.h"
#include "image/save_range.h"

namespace zeth {

class StagedOutput;
class YamahaAxkDisk;

// How far a copy of a whole disk is, and the stop asked of it: shared with the thread that
// copies, each field written whole by one side.
struct DiskCopyProgress {
    std::atomic<double> fraction{0.0};
    std::atomic<char> stop{CopyGoesOn};  // CopyPaused holds the copy, CopyStops ends it
};

// Copies the whole of `disk`, read from the medium at `mediumPath`, byte for byte into `output`
// (opened already, see openOutput; "-" is standard output), with a live progress line on the
// diagnostic stream when `liveLine`. Done when whole and put in place: a copy that ends before
// it sees the stop is whole and stays. Cancelled when stopped, leaving no file; failed with the
// refusal when the output turned out to be a file an open medium reads, with "Could not write
// '<out>': <reason>", or when the drive went away with "'<medium>' could no longer be read: the
// drive or its medium went away; '<out>' holds the copy up to there"; damaged, with its
// sentence, when the disk cannot be copied at all. Blocks the medium could not read are copied
// as zeros and do not fail it.
BrowseResult copyWholeDisk(YamahaAxkDisk& disk, const std::string& mediumPath, StagedOutput& output,
                           DiskCopyProgress& progress, bool liveLine = false);

}  // namespace zeth
