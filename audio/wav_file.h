// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "audio/riff_sizes.h"

namespace zeth {

class StagedOutput;

// The sizes of one WAV file, settled before a byte of it is written.
struct WavLayout {
    uint64_t dataBytes = 0;    // whole frames only
    uint32_t loopRecords = 0;  // of the "smpl" chunk
    bool rf64 = false;         // too large for RIFF's 32-bit sizes: written as RF64, with a "ds64" chunk
    uint64_t riffBytes = 0;    // the file's size less its first 8 bytes
    uint64_t fileBytes() const { return riffBytes + 8; }
};

// Writes one WAV layout: "RIFF"/"WAVE", a "fmt " chunk, a "data" chunk and a "smpl" chunk,
// in that order, all numbers little-endian; a pad byte follows an odd-sized data chunk. A file
// whose sizes pass the RIFF limit is written as RF64 (EBU Tech 3306): "RF64" and a "ds64"
// chunk holding the 64-bit sizes before "fmt ". Subclasses supply the data-chunk bytes.
class WavFile {
public:
    WavFile() = default;
    virtual ~WavFile() = default;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Number of bytes of audio; the data chunk holds its whole frames.
    virtual uint64_t pcmSize() = 0;
    // The data-chunk byte at `index`.
    virtual uint8_t pcmByte(uint64_t index) = 0;
    // Fills `out` with the `count` data-chunk bytes from `start`; the same bytes as pcmByte
    // gives one by one (which is what this default does). Subclasses override it to convert
    // in bulk.
    virtual void pcmBlock(uint64_t start, uint32_t count, uint8_t* out);

    // Writes the file through a StagedOutput; 0 when it was written completely, 1 when it could
    // not be created, written or closed, or when its sample rate is none a player takes (see
    // sample_rate.h; then nothing is written). A failure while producing the data propagates. A
    // file that was not written completely is never left: no truncated file claims the whole
    // length, and a file it would replace stays as it was.
    // With `stop`, the writing ends (as a failure, leaving no file) once it is set; with
    // `written`, it counts the data bytes written so far. Both may be watched from another thread.
    int save(const char* path, const std::atomic<bool>* stop = nullptr, std::atomic<uint64_t>* written = nullptr);
    // The same into `output`, open already; the caller commits it (or gives it up on a failure).
    int save(StagedOutput& output, const std::atomic<bool>* stop = nullptr, std::atomic<uint64_t>* written = nullptr);

    // The sizes save() writes (it recomputes the block alignment from the fields first).
    WavLayout layout();
    // The bytes before the data, and those after it (the pad byte and the "smpl" chunk).
    std::vector<uint8_t> headBytes(const WavLayout& layout) const;
    std::vector<uint8_t> tailBytes(const WavLayout& layout) const;

    uint16_t formatTag = 1;  // PCM
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t nbChannels = 0;
    uint32_t samplingRate = 0;
    int16_t resolution = 0;  // bits per sample
    uint32_t midiUnityNote = 0;
    uint32_t midiPitchFraction = 0;  // of a semitone above the unity note, in units of 2^-32
    uint32_t nbSampleLoops = 0;
    uint32_t loopStart = 0;  // written in every loop record
    uint32_t loopEnd = 0;
    // A file whose RIFF size would reach this is written as RF64; lowered only to see the
    // RF64 form on a small file.
    uint64_t riffLimit = RiffSizeFieldLimit;

    // The data chunk is produced and written in blocks of this many bytes.
    static constexpr uint32_t BlockBytes = 1024 * 1024;
};

// The sizes of a WAV file of `dataBytes` bytes of whole frames and `loopRecords` loops, RF64
// once the RIFF size reaches `riffLimit`.
WavLayout wavLayoutFor(uint64_t dataBytes, uint32_t loopRecords, uint64_t riffLimit = RiffSizeFieldLimit);

}  // namespace zeth
