#include "audio/wav_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace zeth {

namespace {

constexpr uint32_t FormatChunkBytes = 16;
constexpr uint32_t SamplerChunkBytes = 36;  // "smpl" body without its loop records
constexpr uint32_t LoopRecordBytes = 24;
// Everything but the data bytes and loop records, less the 8 bytes of the RIFF header.
constexpr uint32_t FixedRiffBytes = 80;

// Collects little-endian numbers and chunk names for one write.
class LittleEndianBytes {
public:
    void text(const char* fourCharacters) { bytes.insert(bytes.end(), fourCharacters, fourCharacters + 4); }
    void u16(uint16_t value) {
        for (int shift = 0; shift < 16; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
    void u32(uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(value >> shift));
    }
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

}  // namespace

void WavFile::pcmBlock(uint32_t start, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = pcmByte(start + i);
}

int WavFile::save(const char* path) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "wb"));
    if (!file) return 1;
    UnfinishedFile unfinished(path, file.get());

    blockAlign = uint16_t(resolution / 8 * nbChannels);
    byteRate = samplingRate * blockAlign;
    const uint32_t dataBytes = pcmSize();
    const uint32_t loops = nbSampleLoops;

    LittleEndianBytes head;
    head.text("RIFF");
    head.u32(FixedRiffBytes + dataBytes + LoopRecordBytes * loops);
    head.text("WAVE");
    head.text("fmt ");
    head.u32(FormatChunkBytes);
    head.u16(formatTag);
    head.u16(nbChannels);
    head.u32(samplingRate);
    head.u32(byteRate);
    head.u16(blockAlign);
    head.u16(uint16_t(resolution));
    head.text("data");
    head.u32(dataBytes);
    bool written = head.writeTo(file.get());

    std::vector<uint8_t> block(std::min(dataBytes, BlockBytes));
    for (uint32_t start = 0; written && start < dataBytes; start += uint32_t(block.size())) {
        const uint32_t count = std::min<uint32_t>(uint32_t(block.size()), dataBytes - start);
        pcmBlock(start, count, block.data());
        written = std::fwrite(block.data(), 1, count, file.get()) == count;
    }

    LittleEndianBytes sampler;
    sampler.text("smpl");
    sampler.u32(SamplerChunkBytes + LoopRecordBytes * loops);
    sampler.u32(0);  // manufacturer
    sampler.u32(0);  // product
    sampler.u32(0);  // sample period
    sampler.u32(midiUnityNote);
    sampler.u32(midiPitchFraction);
    sampler.u32(0);  // SMPTE format
    sampler.u32(0);  // SMPTE offset
    sampler.u32(loops);
    sampler.u32(0);  // sampler data
    for (uint32_t loop = 0; loop < loops; ++loop) {
        sampler.u32(0);  // cue point id
        sampler.u32(0);  // type
        sampler.u32(loopStart);
        sampler.u32(loopEnd);
        sampler.u32(0);  // fraction
        sampler.u32(0);  // play count
    }
    written = written && sampler.writeTo(file.get());

    // A full disk often shows only when the buffered bytes are flushed at close.
    const bool closed = std::fclose(file.release()) == 0;
    if (!written || !closed) return 1;
    unfinished.markFinished();
    return 0;
}

}  // namespace zeth
