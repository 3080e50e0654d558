#pragma once

#include <cstdint>
#include <memory>

#include "disk/data.h"

namespace zeth {

// One channel of 16-bit big-endian PCM audio after a header that holds the rate: 512 bytes on
// hard disks, shorter on floppies (headerLength, read with the file header).
class YamahaAxkWaveform : public YamahaAxkFile {
public:
    static constexpr uint32_t RateOffset = 40;

    explicit YamahaAxkWaveform(const YamahaAxkFile& plain);
    ~YamahaAxkWaveform() override = default;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int fileType() override { return FileTypeWaveform; }
    YamahaAxkWaveform* asWaveform() override { return this; }
    // Reads the sample rate once.
    int load() override;

    uint32_t sampleRate();
    // Bytes of PCM data after the header (0 for a file no longer than its header).
    uint32_t dataSize();
    uint32_t frameCount();

    // Frame `frame` as 16 bits (high byte first in the data); callers treat it as signed.
    // Bytes beyond the waveform's data read as 0, so a frame past the end is silence.
    uint16_t readFrame(uint32_t frame);
    // Data byte `index` (file offset headerLength + index), from the held copy or the file alike;
    // an index at or beyond dataSize() reads 0 and nothing outside the data is touched.
    uint8_t readDataByte(uint64_t index);

    // Copies the PCM data into memory so that frame reads no longer go to the medium.
    void holdData();
    void releaseData();
    bool isDataHeld() const { return dataHeld; }
    // The held copy of the PCM data (dataSize() bytes), for bulk readers; check isDataHeld().
    const uint8_t* heldData() const { return data.get(); }

private:
    struct FreeMemory {
        void operator()(uint8_t* memory) const;
    };
    using HeldBytes = std::unique_ptr<uint8_t[], FreeMemory>;
    static HeldBytes allocateHeld(size_t size);

    uint32_t rate = 0;
    bool dataHeld = false;
    HeldBytes data;
};

}  // namespace zeth
