// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstddef>

#include "writer/disk_layout.h"

namespace zeth {

// Writes the laid-out disk whole to `fd` (a StagedOutput's, just opened) from byte 0, in large
// chunks, the contents copied as they are written. `fraction` goes from 0 to 1; once `stop` is
// set the write ends at the next chunk and returns false (the caller then abandons its output).
// A content that raises, or a failed write (raised with the sentence), ends the write too.
// A new, empty regular file gets holes where the image is zero; anything else gets the zeros.
bool writeDiskImage(const DiskLayout& layout, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop);

// The same with chunks of `chunkBytes` (a power of two, at least one cluster), for tests.
bool writeDiskImage(const DiskLayout& layout, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop,
                    size_t chunkBytes);

}  // namespace zeth
