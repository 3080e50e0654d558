#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "content/sample.h"

namespace zeth {

class YamahaAxkWaveform;

// A sample as a 16-bit PCM WAV file: the header fields come from the sample (its left
// waveform's rate; two channels when it has a right waveform), the data bytes from its
// waveforms, turned from big-endian to little-endian and interleaved left, right.
// Its "smpl" chunk carries the pitch the frames sound at (unity note and pitch fraction) and,
// for the loop modes that repeat, the sample's loop as one forward loop record.
// Bytes a waveform does not have (a shorter right waveform, the partner of the last byte of
// an odd-sized waveform) are written as 0; nothing outside a waveform's data is read.
class YamahaAxkSample::WavExporter : public WavFile {
public:
    // Loads the sample and its left waveform; raises when they cannot be loaded.
    explicit WavExporter(YamahaAxkSample* sample);
    ~WavExporter() override = default;

    // Channel count times the left waveform's data size.
    uint32_t pcmSize() override;
    uint8_t pcmByte(uint32_t index) override;
    void pcmBlock(uint32_t start, uint32_t count, uint8_t* out) override;

    YamahaAxkSample* sample;
    // Why the sample's loop was left out of the file, or empty.
    std::string droppedLoop;

private:
    // Data bytes [from, from + count) of a waveform into `out`, 0 beyond its data.
    static void readWaveformBytes(YamahaAxkWaveform& waveform, uint64_t from, uint64_t count,
                                  std::vector<uint8_t>& out);

    YamahaAxkWaveform* left = nullptr;
    YamahaAxkWaveform* right = nullptr;
    std::vector<uint8_t> leftBytes;
    std::vector<uint8_t> rightBytes;
    std::vector<uint8_t> frames;
};

// Writes the sample as a 16-bit PCM WAV file; 0 on success, 1 on failure (a file not written
// completely is removed). A sample whose waveforms cannot be loaded raises the unexpected error.
// `droppedLoop`, when given, receives why the sample's loop was left out (or is emptied).
int exportWav(YamahaAxkSample& sample, const char* path, std::string* droppedLoop = nullptr);

}  // namespace zeth
