#include "image/file_image_base.h"

#include <algorithm>

#include "image/unexpected_error.h"

namespace zeth {

FileImageBase::~FileImageBase() {
    if (output) std::fclose(output);
}

uint64_t FileImageBase::setPosition(uint64_t) {
    raiseUnexpectedError();
}

size_t FileImageBase::write(void* data, unsigned count, unsigned elementSize) {
    if (swapBytes) reverseElements(data, uint64_t(count) * elementSize, elementSize);
    if (!output) return 0;
    return std::fwrite(data, elementSize, count, output);
}

void reverseElements(void* buffer, uint64_t byteCount, unsigned elementSize) {
    if (elementSize != 2 && elementSize != 4 && elementSize != 8) return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (uint64_t at = 0; at + elementSize <= byteCount; at += elementSize)
        std::reverse(bytes + at, bytes + at + elementSize);
}

bool atEnd(FileImageBase& source) {
    return source.tell() >= source.size();
}

void fourCCText(uint32_t value, char* out) {
    for (int i = 0; i < 4; ++i) out[i] = char((value >> (8 * i)) & 0xFF);
    out[4] = '\0';
}

namespace {
template <typename T>
T readOne(FileImageBase& source, T fallback) {
    T value;
    return source.read(&value, 1, sizeof(T)) ? value : fallback;
}
}  // namespace

uint8_t readU8(FileImageBase& source, uint8_t fallback) { return readOne(source, fallback); }
uint16_t readU16(FileImageBase& source, uint16_t fallback) { return readOne(source, fallback); }
uint32_t readU32(FileImageBase& source, uint32_t fallback) { return readOne(source, fallback); }
uint64_t readU64(FileImageBase& source, uint64_t fallback) { return readOne(source, fallback); }
int8_t readS8(FileImageBase& source, int8_t fallback) { return readOne(source, fallback); }
int16_t readS16(FileImageBase& source, int16_t fallback) { return readOne(source, fallback); }
int32_t readS32(FileImageBase& source, int32_t fallback) { return readOne(source, fallback); }
int64_t readS64(FileImageBase& source, int64_t fallback) { return readOne(source, fallback); }
float readF32(FileImageBase& source, float fallback) { return readOne(source, fallback); }
double readF64(FileImageBase& source, double fallback) { return readOne(source, fallback); }

unsigned readU8Array(FileImageBase& source, uint8_t* buffer, unsigned count) { return source.read(buffer, count, 1); }
unsigned readU16Array(FileImageBase& source, uint16_t* buffer, unsigned count) { return source.read(buffer, count, 2); }
unsigned readU32Array(FileImageBase& source, uint32_t* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readU64Array(FileImageBase& source, uint64_t* buffer, unsigned count) { return source.read(buffer, count, 8); }
unsigned readS8Array(FileImageBase& source, int8_t* buffer, unsigned count) { return source.read(buffer, count, 1); }
unsigned readS16Array(FileImageBase& source, int16_t* buffer, unsigned count) { return source.read(buffer, count, 2); }
unsigned readS32Array(FileImageBase& source, int32_t* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readS64Array(FileImageBase& source, int64_t* buffer, unsigned count) { return source.read(buffer, count, 8); }
unsigned readF32Array(FileImageBase& source, float* buffer, unsigned count) { return source.read(buffer, count, 4); }
unsigned readF64Array(FileImageBase& source, double* buffer, unsigned count) { return source.read(buffer, count, 8); }

}  // namespace zeth
