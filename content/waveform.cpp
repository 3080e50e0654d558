// SPDX-License-Identifier: MIT
#include "content/waveform.h"

#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkWaveform::YamahaAxkWaveform(const YamahaAxkFile& plain) : YamahaAxkFile(plain) {}

void YamahaAxkWaveform::clear() {
    rate = 0;
    heldCopy.reset();  // those who hold the data keep them
    loadState.reset();
}

int YamahaAxkWaveform::load() {
    loadContent([&] {
        source()->seek(RateOffset, SeekSet);
        rate = readU16(*source());
    });
    return 0;
}

uint32_t YamahaAxkWaveform::sampleRate() {
    load();
    return rate;
}

uint32_t YamahaAxkWaveform::dataSize() {
    load();
    const uint64_t length = dataLength();
    return length < headerLength ? 0 : uint32_t(length - headerLength);
}

uint32_t YamahaAxkWaveform::frameCount() {
    return dataSize() / 2;
}

uint32_t YamahaAxkWaveform::boundedDataSize() {
    const uint32_t size = dataSize();
    // The stated length comes from the medium: never allocate more than the medium under
    // the file could deliver.
    if (size > image->parent->size()) raiseUnexpectedError();
    return size;
}

std::shared_ptr<const HeldBytes> YamahaAxkWaveform::holdData() {
    if (std::shared_ptr<const HeldBytes> held = heldCopy.lock()) return held;
    std::shared_ptr<const HeldBytes> held = HeldBytes::copyOf(*image, headerLength, boundedDataSize());
    heldCopy = held;
    return held;
}

std::shared_ptr<const HeldBytes> YamahaAxkWaveform::holdData(std::atomic<uint64_t>& copied,
                                                             const std::atomic<bool>& stop) {
    if (std::shared_ptr<const HeldBytes> held = heldCopy.lock()) return held;
    std::shared_ptr<const HeldBytes> held = HeldBytes::copyOf(*image, headerLength, boundedDataSize(), copied, stop);
    if (held) heldCopy = held;
    return held;
}

ChannelFrames YamahaAxkWaveform::channelFrames() {
    if (std::shared_ptr<const HeldBytes> held = heldCopy.lock()) return ChannelFrames(std::move(held));
    return ChannelFrames(*image, headerLength, dataSize());
}

void YamahaAxkWaveform::readFrames(uint64_t first, uint32_t count, int16_t* out) {
    channelFrames().read(first, count, out);
}

uint16_t YamahaAxkWaveform::readFrame(uint64_t frame) {
    int16_t value = 0;
    readFrames(frame, 1, &value);
    return uint16_t(value);
}

uint8_t YamahaAxkWaveform::readDataByte(uint64_t index) {
    if (index >= dataSize()) return 0;
    if (std::shared_ptr<const HeldBytes> held = heldCopy.lock()) return held->data()[index];
    source()->seek(headerLength + index, SeekSet);
    return readU8(*source());
}

void YamahaAxkWaveform::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Waveform '%s', %lu Hz (%s)\n", name(), (unsigned long)rate, size);
}

}  // namespace zeth
