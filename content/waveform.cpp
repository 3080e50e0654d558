#include "content/waveform.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "image/save_range.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {
constexpr size_t HugePageBytes = 2 * 1024 * 1024;
}  // namespace

void YamahaAxkWaveform::FreeMemory::operator()(uint8_t* memory) const { std::free(memory); }

// The copy overwrites every byte, so the memory is not zeroed first. A long waveform's copy
// asks for huge pages: in 4 KiB pages, first touching 100 MB costs some 25,000 page faults,
// more than the copy itself.
YamahaAxkWaveform::HeldBytes YamahaAxkWaveform::allocateHeld(size_t size) {
    void* memory = nullptr;
    if (size >= HugePageBytes) {
        if (::posix_memalign(&memory, HugePageBytes, size) != 0) throw std::bad_alloc();
        ::madvise(memory, size, MADV_HUGEPAGE);  // only advice: without it, plain pages serve
    } else {
        memory = std::malloc(size > 0 ? size : 1);
        if (!memory) throw std::bad_alloc();
    }
    return HeldBytes(static_cast<uint8_t*>(memory));
}

YamahaAxkWaveform::YamahaAxkWaveform(const YamahaAxkFile& plain) : YamahaAxkFile(plain) {}

void YamahaAxkWaveform::clear() {
    rate = 0;
    releaseData();
    contentLoaded = false;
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
    return length < headerLength ? 0 : uint32_t(length - headerLength);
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
    source()->seek(headerLength + index, SeekSet);
    return readU8(*source());
}

void YamahaAxkWaveform::holdData() {
    load();
    releaseData();
    uint32_t size = dataSize();
    // The stated length comes from the medium: never allocate more than the medium under
    // the file could deliver.
    if (size > image->parent->size()) raiseUnexpectedError();
    HeldBytes copy = allocateHeld(size);
    if (size > 0) image->copyBytes(headerLength, copy.get(), size);
    data = std::move(copy);
    dataHeld = true;
}

void YamahaAxkWaveform::releaseData() {
    data.reset();
    dataHeld = false;
}

void YamahaAxkWaveform::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Waveform '%s', %lu Hz (%s)\n", name(), (unsigned long)rate, size);
}

}  // namespace zeth
