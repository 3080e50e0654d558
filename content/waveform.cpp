#include "content/waveform.h"

#include "image/save_range.h"
#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkWaveform::YamahaAxkWaveform(const YamahaAxkFile& plain) : YamahaAxkFile(plain) {}

void YamahaAxkWaveform::clear() {
    rate = 0;
    releaseData();
}

int YamahaAxkWaveform::load() {
    if (contentLoaded) return 0;
    source()->seek(RateOffset, SeekSet);
    rate = readU16(*source());
    contentLoaded = true;
    return 0;
}

uint32_t YamahaAxkWaveform::sampleRate() {
    load();
    return rate;
}

uint32_t YamahaAxkWaveform::dataSize() {
    load();
    uint64_t length = dataLength();
    return length < HeaderSize ? 0 : uint32_t(length - HeaderSize);
}

uint32_t YamahaAxkWaveform::frameCount() {
    return dataSize() / 2;
}

uint16_t YamahaAxkWaveform::readFrame(uint32_t frame) {
    uint64_t first = uint64_t(frame) * 2;
    return uint16_t(readDataByte(first) << 8 | readDataByte(first + 1));
}

uint8_t YamahaAxkWaveform::readDataByte(uint64_t index) {
    if (index >= dataSize()) return 0;
    if (dataHeld) return data[index];
    source()->seek(HeaderSize + index, SeekSet);
    return readU8(*source());
}

void YamahaAxkWaveform::holdData() {
    load();
    releaseData();
    uint32_t size = dataSize();
    // The stated length comes from the medium: never allocate more than the medium under
    // the file could deliver.
    if (size > image->parent->size()) raiseUnexpectedError();
    data.resize(size);
    if (size > 0) image->copyBytes(HeaderSize, data.data(), size);
    dataHeld = true;
}

void YamahaAxkWaveform::releaseData() {
    std::vector<uint8_t>().swap(data);
    dataHeld = false;
}

void YamahaAxkWaveform::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Waveform '%s', %lu Hz (%s)\n", name(), (unsigned long)rate, size);
}

}  // namespace zeth
