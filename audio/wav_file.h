// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>

namespace zeth {

class StagedOutput;

// Writes one WAV layout: "RIFF"/"WAVE", a "fmt " chunk, a "data" chunk and a "smpl" chunk,
// in that order, all numbers little-endian. Subclasses supply the data-chunk bytes.
class WavFile {
public:
    WavFile() = default;
    virtual ~WavFile() = default;
    WavFile(const WavFile&) = delete;
    WavFile& operator=(const WavFile&) = delete;

    // Number of bytes in the data chunk.
    virtual uint32_t pcmSize() = 0;
    // The data-chunk byte at `index`.
    virtual uint8_t pcmByte(uint32_t index) = 0;
    // Fills `out` with the `count` data-chunk bytes from `start`; the same bytes as pcmByte
    // gives one by one (which is what this default does). Subclasses override it to convert
    // in bulk.
    virtual void pcmBlock(uint32_t start, uint32_t count, uint8_t* out);

    // Writes the file through a StagedOutput; 0 when it was written completely, 1 when it could
    // not be created, written or closed. A failure while producing the data propagates. A file
    // that was not written completely is never left: no truncated file claims the whole length,
    // and a file it would replace stays as it was.
    // With `stop`, the writing ends (as a failure, leaving no file) once it is set; with
    // `written`, it counts the data bytes written so far. Both may be watched from another thread.
    int save(const char* path, const std::atomic<bool>* stop = nullptr, std::atomic<uint32_t>* written = nullptr);
    // The same into `output`, open already; the caller commits it (or gives it up on a failure).
    int save(StagedOutput& output, const std::atomic<bool>* stop = nullptr, std::atomic<uint32_t>* written = nullptr);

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

    // The data chunk is produced and written in blocks of this many bytes.
    static constexpr uint32_t BlockBytes = 1024 * 1024;
};

}  // namespace zeth
