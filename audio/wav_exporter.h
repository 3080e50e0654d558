// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "audio/wav_file.h"
#include "content/sample.h"

namespace zeth {

// A sample as a 16-bit PCM WAV file: the header fields come from the sample (its left
// waveform's rate; two channels when it has a right waveform), the data from its frames (see
// ChannelFrames), written little-endian and interleaved left, right. The frames are the left
// waveform's whole frames (an odd last byte, half a frame, is left out, as the sample's frame
// count leaves it out); frames a waveform does not have (a shorter right waveform) are written as 0.
// Described by a sample, its "smpl" chunk carries the pitch the frames sound at (unity note and
// pitch fraction) and, for the loop modes that repeat, the sample's loop as one forward loop.
class YamahaAxkSample::WavExporter : public WavFile {
public:
    // Loads the sample and takes its channels (keeping data it holds alive for the export);
    // raises when they cannot be loaded.
    explicit WavExporter(YamahaAxkSample* sample);
    // Audio held in memory; `pcm` must outlive the exporter.
    explicit WavExporter(const Pcm& pcm);
    ~WavExporter() override = default;

    uint64_t pcmSize() override;
    uint8_t pcmByte(uint64_t index) override;
    void pcmBlock(uint64_t start, uint32_t count, uint8_t* out) override;

    // Fills the "smpl" fields from the sample's parameter block (the sample constructor does).
    void describeSample(YamahaAxkSample& sample);
    // Why the sample's loop was left out of the file, or empty.
    std::string droppedLoop;

private:
    WavExporter(std::vector<ChannelFrames> channels, uint32_t rate);

    std::vector<ChannelFrames> channels;
    std::vector<int16_t> frames;
};

// Writes the sample (or audio held in memory) as a 16-bit PCM WAV file; 0 on success, 1 on
// failure (a file not written completely is removed). A sample whose waveforms cannot be
// loaded raises the unexpected error.
// `describedBy`, when given, fills the "smpl" chunk; `droppedLoop` then receives why its loop
// was left out (or is emptied).
int exportWav(YamahaAxkSample& sample, const char* path, std::string* droppedLoop = nullptr);
int exportWav(const Pcm& pcm, const char* path, YamahaAxkSample* describedBy = nullptr,
              std::string* droppedLoop = nullptr);

}  // namespace zeth
