#include "audio/wav_exporter.h"

#include <algorithm>
#include <cstring>

#include "audio/sample_playing.h"
#include "content/waveform.h"

namespace zeth {

YamahaAxkSample::WavExporter::WavExporter(YamahaAxkSample* exported) : sample(exported) {
    formatTag = 1;
    sample->load();
    left = sample->leftWaveform();
    right = sample->rightWaveform();
    left->load();
    resolution = 16;
    samplingRate = left->sampleRate();
    nbChannels = right ? 2 : 1;
    blockAlign = uint16_t(resolution / 8 * nbChannels);
    byteRate = samplingRate * blockAlign;

    const SampleParameterFields& fields = sample->parameters()->fields();
    const RootPitch pitch = rootPitchOf(fields);
    midiUnityNote = pitch.unityNote;
    midiPitchFraction = pitch.pitchFraction;
    if (std::optional<LoopFrames> loop = loopWithin(fields, left->frameCount(), sample->name(), droppedLoop)) {
        nbSampleLoops = 1;
        loopStart = loop->start;
        loopEnd = loop->end;
    }
}

uint32_t YamahaAxkSample::WavExporter::pcmSize() {
    return uint32_t(nbChannels) * left->dataSize();
}

// Each big-endian sample's two bytes swapped; stereo frames are left then right. A waveform
// reads 0 for a byte beyond its data.
uint8_t YamahaAxkSample::WavExporter::pcmByte(uint32_t index) {
    if (!right) return left->readDataByte(index ^ 1u);
    const uint64_t frame = index / 4;
    switch (index % 4) {
        case 0: return left->readDataByte(2 * frame + 1);
        case 1: return left->readDataByte(2 * frame);
        case 2: return right->readDataByte(2 * frame + 1);
        default: return right->readDataByte(2 * frame);
    }
}

void YamahaAxkSample::WavExporter::pcmBlock(uint32_t start, uint32_t count, uint8_t* out) {
    if (count == 0) return;
    const uint64_t frameBytes = right ? 4 : 2;
    const uint64_t firstFrame = start / frameBytes;
    const uint64_t endFrame = (uint64_t(start) + count + frameBytes - 1) / frameBytes;
    const uint64_t frameCount = endFrame - firstFrame;

    readWaveformBytes(*left, 2 * firstFrame, 2 * frameCount, leftBytes);
    if (right) readWaveformBytes(*right, 2 * firstFrame, 2 * frameCount, rightBytes);
    frames.resize(frameCount * frameBytes);
    uint8_t* to = frames.data();
    for (uint64_t frame = 0; frame < frameCount; ++frame) {
        *to++ = leftBytes[2 * frame + 1];
        *to++ = leftBytes[2 * frame];
        if (right) {
            *to++ = rightBytes[2 * frame + 1];
            *to++ = rightBytes[2 * frame];
        }
    }
    std::memcpy(out, frames.data() + (start - firstFrame * frameBytes), count);
}

void YamahaAxkSample::WavExporter::readWaveformBytes(YamahaAxkWaveform& waveform, uint64_t from, uint64_t count,
                                                     std::vector<uint8_t>& out) {
    out.assign(count, 0);
    const uint64_t size = waveform.dataSize();
    if (from >= size) return;
    const uint64_t available = std::min(count, size - from);
    if (waveform.isDataHeld())
        std::memcpy(out.data(), waveform.heldData() + from, available);
    else
        waveform.image->copyBytes(waveform.headerLength + from, out.data(), available);
}

int exportWav(YamahaAxkSample& sample, const char* path, std::string* droppedLoop) {
    YamahaAxkSample::WavExporter exporter(&sample);
    if (droppedLoop) *droppedLoop = exporter.droppedLoop;
    return exporter.save(path);
}

}  // namespace zeth
