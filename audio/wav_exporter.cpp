// SPDX-License-Identifier: MIT
#include "audio/wav_exporter.h"

#include "audio/sample_playing.h"

namespace zeth {

YamahaAxkSample::WavExporter::WavExporter(YamahaAxkSample* sample)
    : WavExporter(sample->channelFrames(), sample->sampleRate()) {
    describeSample(*sample);
}

YamahaAxkSample::WavExporter::WavExporter(const Pcm& pcm) : WavExporter(pcm.allChannels(), pcm.rate()) {}

YamahaAxkSample::WavExporter::WavExporter(std::vector<ChannelFrames> exported, uint32_t rate)
    : channels(std::move(exported)) {
    formatTag = 1;
    resolution = 16;
    samplingRate = rate;
    nbChannels = uint16_t(channels.size());
    blockAlign = uint16_t(resolution / 8 * nbChannels);
    byteRate = samplingRate * blockAlign;
}

uint64_t YamahaAxkSample::WavExporter::pcmSize() {
    return uint64_t(nbChannels) * 2 * (channels[0].dataSize() / 2);
}

uint8_t YamahaAxkSample::WavExporter::pcmByte(uint64_t index) {
    int16_t value = 0;
    channels[index / 2 % nbChannels].read(index / (2 * nbChannels), 1, &value);
    return uint8_t(index % 2 ? uint16_t(value) >> 8 : uint16_t(value));
}

// Each frame's values low byte first; stereo frames are left then right.
void YamahaAxkSample::WavExporter::pcmBlock(uint64_t start, uint32_t count, uint8_t* out) {
    if (count == 0) return;
    const uint64_t frameBytes = 2 * uint64_t(nbChannels);
    const uint64_t firstFrame = start / frameBytes;
    const uint64_t endFrame = (uint64_t(start) + count + frameBytes - 1) / frameBytes;
    frames.resize((endFrame - firstFrame) * nbChannels);
    readInterleavedFrames(channels, firstFrame, uint32_t(endFrame - firstFrame), frames.data());
    const uint64_t skipped = start - firstFrame * frameBytes;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = skipped + i;
        const uint16_t value = uint16_t(frames[at / 2]);
        out[i] = uint8_t(at % 2 ? value >> 8 : value);
    }
}

void YamahaAxkSample::WavExporter::describeSample(YamahaAxkSample& sample) {
    const SampleParameterFields& fields = sample.parameters()->fields();
    const RootPitch pitch = rootPitchOf(fields);
    midiUnityNote = pitch.unityNote;
    midiPitchFraction = pitch.pitchFraction;
    nbSampleLoops = 0;
    if (std::optional<LoopFrames> loop = loopWithin(fields, sample.frameCount(), sample.name(), droppedLoop)) {
        nbSampleLoops = 1;
        loopStart = loop->start;
        loopEnd = loop->end;
    }
}

int exportWav(YamahaAxkSample& sample, const char* path, std::string* droppedLoop) {
    YamahaAxkSample::WavExporter exporter(&sample);
    if (droppedLoop) *droppedLoop = exporter.droppedLoop;
    return exporter.save(path);
}

int exportWav(const Pcm& pcm, const char* path, YamahaAxkSample* describedBy, std::string* droppedLoop) {
    YamahaAxkSample::WavExporter exporter(pcm);
    if (describedBy) exporter.describeSample(*describedBy);
    if (droppedLoop) *droppedLoop = exporter.droppedLoop;
    return exporter.save(path);
}

}  // namespace zeth
