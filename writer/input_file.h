// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/medium_files.h"

namespace zeth {

// A file read to make a new medium (an instrument, the files it names), open for reading and
// listed as an input for as long as the object lives, so that no output can replace it.
class InputFile {
public:
    // Raises UnexpectedError with "Could not open '<path>': <reason>." or "'<path>' is not a file."
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return filePath; }
    uint64_t size() const { return fileSize; }
    // The `count` bytes at `offset`; raises, naming the file, when they do not lie inside it or
    // cannot be read.
    void read(uint64_t offset, void* out, size_t count) const;
    // The whole file; raises when it is larger than `most` bytes, saying what it was read as.
    std::string readAll(uint64_t most, const char* readAs) const;

private:
    std::string filePath;
    uint64_t fileSize = 0;  // before the descriptor: opening it sets the size
    int fd = -1;
    MediumFileRegistration listing;
};

}  // namespace zeth
