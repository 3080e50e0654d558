// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/file_image_base.h"

namespace zeth {

// A stretch of a file's bytes on the medium.
struct ByteRun {
    uint64_t offset = 0;  // absolute byte offset on the medium
    uint64_t length = 0;
};

// One regular file of the root folder of a FAT file system.
struct FatFile {
    std::string name;  // the 8.3 name the folder lists ("SINE____.003")
    uint64_t length = 0;
    // Where its bytes lie, in file order, covering exactly `length` bytes; empty for an empty
    // file and for a damaged one.
    std::vector<ByteRun> runs;
    // Why the bytes cannot be trusted (a cluster chain that ends early or leaves the medium,
    // clusters that another file uses as well); empty when the file is sound.
    std::string damage;
};

struct FatRootFolder {
    std::string fileSystem;  // "FAT12" or "FAT16"
    std::vector<FatFile> files;
};

// Reads the root folder of the FAT12/16 file system on `medium` (a floppy or its image),
// through The Sleuth Kit. Nothing is written: the library reads the medium through a
// callback, which presents the boot-sector signature (0x55 0xAA at bytes 510-511) when the
// medium lacks it, as the samplers' floppies do. Nothing when the medium holds no FAT file
// system; a damaged file is listed with its `damage` said.
std::optional<FatRootFolder> readFatRootFolder(FileImageBase& medium);

}  // namespace zeth
