#pragma once

#include <atomic>
#include <cstdint>

#include "image/file_image_base.h"

namespace zeth {

// Copies `length` bytes of `source` from `start` into a new file at `path`. `progress`
// receives the fraction done, a nonzero `*cancel` stops the copy (the partial file stays).
// Both are shared with the thread that watches the copy; either may be null.
// Bytes the source cannot deliver are written as 0. Returns 0 on success, 1 on failure,
// cancel, or a write or close of the output that failed.
int saveRange(FileImageBase& source, const char* path, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose);

// saveRange over the whole source, from byte 0 to its size.
int saveWholeSource(FileImageBase& source, const char* path, std::atomic<double>* progress,
                    std::atomic<char>* cancel, bool verbose);

// Size text: "1023 Bytes", "1.50 KBytes", ... (at most 26 characters and a NUL).
void formatSize(uint64_t bytes, char* out);

}  // namespace zeth
