// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/pcm.h"
#include "content/sample_base.h"

namespace zeth {

class YamahaAxkWaveform;

// A sample names one waveform (mono) or two (left and right) of its volume and carries the
// sample parameter block; it holds no audio of its own.
class YamahaAxkSample : public YamahaAxkSampleBase {
public:
    static constexpr uint32_t LeftNameOffset = 120;
    static constexpr uint32_t RightNameOffset = 136;

    // Writes a sample as a WAV file; defined with the WAV writer.
    class WavExporter;

    explicit YamahaAxkSample(const YamahaAxkFile& plain);
    ~YamahaAxkSample() override = default;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int fileType() override { return FileTypeSample; }
    // Its own length plus that of its waveforms.
    uint64_t displaySize() override;
    YamahaAxkSample* asSample() override { return this; }
    // Resolves the waveforms by name in the volume and reads the parameter block; a name
    // the volume does not know raises and leaves the sample failed.
    int load() override;

    const char* leftName();
    const char* rightName();
    YamahaAxkWaveform* leftWaveform();
    YamahaAxkWaveform* rightWaveform();  // null for a mono sample
    bool isMono();
    unsigned channelCount();
    // Rate and length are those of the left waveform; the right one is read with the
    // same frame numbers.
    uint32_t sampleRate();
    uint32_t frameCount();

    // The audio in memory, shared by whoever plays, writes or draws it: the one this sample
    // holds, else one made of its waveforms' data (copies already held by others are shared).
    std::shared_ptr<const Pcm> holdPcm();
    // The sample keeps its audio in memory until released (the window does while the sample is
    // selected); those who took the Pcm keep theirs whatever the sample does.
    void holdWaveformData();
    // The same on a thread that may be stopped: `copied` grows by the bytes read; false, holding
    // nothing, once `stop` is set.
    bool holdWaveformData(std::atomic<uint64_t>& copied, const std::atomic<bool>& stop);
    void releaseWaveformData();
    bool isWaveformDataHeld() const { return held != nullptr; }
    std::shared_ptr<const Pcm> heldPcm() const { return held; }

    // The channels' frames, from memory when held, else through the waveforms' extents.
    std::vector<ChannelFrames> channelFrames();
    // Frames [first, first + count), interleaved left, right for a stereo sample (see ChannelFrames).
    void readFrames(uint64_t first, uint32_t count, int16_t* out);

private:
    char leftNameBuffer[17] = {};
    char rightNameBuffer[17] = {};
    YamahaAxkWaveform* left = nullptr;
    YamahaAxkWaveform* right = nullptr;
    std::shared_ptr<const Pcm> held;

    void readContent();
    YamahaAxkWaveform* resolveWaveform(const char* waveformName);
};

}  // namespace zeth
