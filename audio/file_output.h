// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace zeth {

// What the audio file writers share: RIFF numbers and names collected little-endian, and
// the removal of a file that could not be written whole.

// Collects little-endian numbers and chunk names for one write.
class LittleEndianBytes {
public:
    // Byte by byte: GCC 12 at -O3 takes a four-byte insert into an empty vector for an overflow.
    void text(const char* fourCharacters) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(fourCharacters[i]));
    }
    void u16(uint16_t value) {
        for (int shift = 0; shift < 16; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void u64(uint64_t value) {
        for (int shift = 0; shift < 64; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void bytesOf(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void append(const LittleEndianBytes& other) { bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end()); }
    size_t size() const { return bytes.size(); }
    const std::vector<uint8_t>& contents() const { return bytes; }
    bool writeTo(FILE* file) const { return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size(); }

private:
    std::vector<uint8_t> bytes;
};

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

// Removes the file being written on every way out but success, an unexpected error from the
// data included: a WAV file whose header promises data that is not there must not be left
// behind. Only a regular file goes (never a device such as /dev/full), and only while the
// path still names the file that was written.
class UnfinishedFile {
public:
    UnfinishedFile(const char* path, FILE* file) : path(path) {
        struct stat info {};
        regular = ::fstat(::fileno(file), &info) == 0 && S_ISREG(info.st_mode);
        device = info.st_dev;
        inode = info.st_ino;
    }
    ~UnfinishedFile() {
        struct stat info {};
        if (!finished && regular && ::lstat(path, &info) == 0 && info.st_dev == device && info.st_ino == inode)
            ::unlink(path);
    }
    UnfinishedFile(const UnfinishedFile&) = delete;
    UnfinishedFile& operator=(const UnfinishedFile&) = delete;

    void markFinished() { finished = true; }

private:
    const char* path;
    bool regular = false;
    bool finished = false;
    dev_t device = 0;
    ino_t inode = 0;
};

}  // namespace zeth
