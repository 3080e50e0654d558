// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>

#include "image/file_image_base.h"

namespace zeth {
class StagedOutput;
}

namespace zeth {

// Copies `length` bytes of `source` from `start` into a new file at `path`, or to standard
// output when `path` is "-" (the verbose lines then go to standard error). `progress`
// receives the fraction done, `*cancel` set to CopyStops stops the copy, set to CopyPaused
// holds it between two steps until it is set to another value. Both are shared with the
// thread that watches the copy; either may be null.
// Bytes the source cannot deliver are written as 0: past its end, and an unreadable block of
// the medium, which costs only its own bytes (the source's unreadableRanges() names them
// afterwards). An image file is copied by the kernel where it can. Returns 0 on success,
// 1 on failure, with errno saying why: the output could not be created or written (ENOSPC,
// EACCES, ...), ECANCELED for a cancel, 0 for a medium that went away during the copy (the
// source's mediumGone()). The file is written through a StagedOutput: a failed or cancelled
// copy leaves no file behind and a file it was to replace as it was, and a file an open medium
// reads is never the output; a copy cut short by a medium that went away keeps what was read.
constexpr char CopyGoesOn = 0, CopyStops = 1, CopyPaused = 2;

int saveRange(FileImageBase& source, const char* path, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose);
// The same into `output` (opened here unless it is open already), which is committed when the
// copy is whole or cut short by a medium that went away, and given up otherwise. A refusal of
// the output (a file an open medium reads) returns 1 with errno 0 and the sentence in
// output.problem().
int saveRange(FileImageBase& source, StagedOutput& output, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose);

// saveRange over the whole source, from byte 0 to its size.
int saveWholeSource(FileImageBase& source, const char* path, std::atomic<double>* progress,
                    std::atomic<char>* cancel, bool verbose);

}  // namespace zeth
