// SPDX-License-Identifier: MIT
#include "content/sample.h"

#include <cstring>

#include "content/waveform.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkSample::YamahaAxkSample(const YamahaAxkFile& plain)
    : YamahaAxkSampleBase(plain, YamahaAxkSampleParameters::SampleBase) {}

// Forgets the waveforms (letting go of data held for this sample); the next question loads
// the sample again.
void YamahaAxkSample::clear() {
    releaseWaveformData();
    std::memset(leftNameBuffer, 0, sizeof leftNameBuffer);
    std::memset(rightNameBuffer, 0, sizeof rightNameBuffer);
    left = nullptr;
    right = nullptr;
    loadState.reset();
}

YamahaAxkWaveform* YamahaAxkSample::resolveWaveform(const char* waveformName) {
    auto found = volume->waveformsByName.find(waveformName);
    if (found == volume->waveformsByName.end() || !found->second) raiseUnexpectedError();
    YamahaAxkWaveform* waveform = found->second;
    waveform->load();
    if (waveform->corrupt) corrupt = true;
    return waveform;
}

int YamahaAxkSample::load() {
    loadContent([&] { readContent(); });
    return 0;
}

void YamahaAxkSample::readContent() {
    if (!volume) raiseUnexpectedError();
    volume->load();
    FileImageBase& data = *source();
    data.seek(LeftNameOffset, SeekSet);
    std::memset(leftNameBuffer, 0, sizeof leftNameBuffer);
    std::memset(rightNameBuffer, 0, sizeof rightNameBuffer);
    readU8Array(data, reinterpret_cast<uint8_t*>(leftNameBuffer), 16);
    readU8Array(data, reinterpret_cast<uint8_t*>(rightNameBuffer), 16);
    parameterBlock->load();
    left = resolveWaveform(leftNameBuffer);
    if (rightNameBuffer[0] != '\0') right = resolveWaveform(rightNameBuffer);
}

const char* YamahaAxkSample::leftName() {
    load();
    return leftNameBuffer;
}

const char* YamahaAxkSample::rightName() {
    load();
    return rightNameBuffer;
}

YamahaAxkWaveform* YamahaAxkSample::leftWaveform() {
    load();
    return left;
}

YamahaAxkWaveform* YamahaAxkSample::rightWaveform() {
    load();
    return right;
}

bool YamahaAxkSample::isMono() {
    load();
    return right == nullptr;
}

unsigned YamahaAxkSample::channelCount() {
    return isMono() ? 1 : 2;
}

uint32_t YamahaAxkSample::sampleRate() {
    load();
    return left->sampleRate();
}

uint32_t YamahaAxkSample::frameCount() {
    load();
    return left->frameCount();
}

uint64_t YamahaAxkSample::displaySize() {
    load();
    uint64_t size = dataLength() + left->dataLength();
    if (right) size += right->dataLength();
    return size;
}

std::shared_ptr<const Pcm> YamahaAxkSample::holdPcm() {
    if (held) return held;
    load();
    std::vector<ChannelFrames> channels{ChannelFrames(left->holdData())};
    if (right) channels.emplace_back(right->holdData());
    return std::make_shared<const Pcm>(sampleRate(), frameCount(), std::move(channels));
}

void YamahaAxkSample::holdWaveformData() { held = holdPcm(); }

bool YamahaAxkSample::holdWaveformData(std::atomic<uint64_t>& copied, const std::atomic<bool>& stop) {
    if (held) return true;
    load();
    std::vector<ChannelFrames> channels;
    for (YamahaAxkWaveform* waveform : {left, right}) {
        if (!waveform) continue;
        std::shared_ptr<const HeldBytes> bytes = waveform->holdData(copied, stop);
        if (!bytes) return false;
        channels.emplace_back(std::move(bytes));
    }
    held = std::make_shared<const Pcm>(sampleRate(), frameCount(), std::move(channels));
    return true;
}

void YamahaAxkSample::releaseWaveformData() { held.reset(); }

std::vector<ChannelFrames> YamahaAxkSample::channelFrames() {
    if (held) return held->allChannels();
    load();
    std::vector<ChannelFrames> channels{left->channelFrames()};
    if (right) channels.push_back(right->channelFrames());
    return channels;
}

void YamahaAxkSample::readFrames(uint64_t first, uint32_t count, int16_t* out) {
    readInterleavedFrames(channelFrames(), first, count, out);
}

void YamahaAxkSample::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Sample '%s' (%s, %s)\n", name(), size, right ? "Stereo" : "Mono");
    if (right) {
        printIndent(stream, indent);
        std::fprintf(stream, "  -> L-Channel: '%16s', %d Hz\n", leftNameBuffer, int(parameterBlock->leftRate()));
        printIndent(stream, indent);
        std::fprintf(stream, "  -> R-Channel: '%16s', %u Hz\n", rightNameBuffer,
                     unsigned(parameterBlock->rightRate()));
    } else {
        printIndent(stream, indent);
        std::fprintf(stream, "  -> '%16s', %d Hz\n", leftNameBuffer, int(parameterBlock->leftRate()));
    }
}

}  // namespace zeth
