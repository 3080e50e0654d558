// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "content/pcm.h"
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
    // dataSize(), raising when it is more than the medium could deliver: what may be allocated.
    uint32_t boundedDataSize();
    uint32_t frameCount();

    // The data in memory, shared: a copy still held by anyone is given again, else the data
    // are read now. Dropping the last pointer lets them go.
    [[nodiscard]] std::shared_ptr<const HeldBytes> holdData();
    // The same on a thread that may be stopped: read in chunks, `copied` growing by each; null
    // once `stop` is set.
    [[nodiscard]] std::shared_ptr<const HeldBytes> holdData(std::atomic<uint64_t>& copied, const std::atomic<bool>& stop);
    // Whether someone holds the data in memory (and frame reads come from there).
    bool isDataHeld() const { return !heldCopy.expired(); }

    // The waveform's frames, from a held copy or through the extents (see ChannelFrames).
    ChannelFrames channelFrames();
    void readFrames(uint64_t first, uint32_t count, int16_t* out);
    // One frame as 16 bits (high byte first in the data); callers treat it as signed.
    uint16_t readFrame(uint64_t frame);
    // Data byte `index` (file offset headerLength + index), one seek and read at a time (or from a
    // held copy): the plain reference bulk reads are checked against. An index at or beyond
    // dataSize() reads 0 and nothing outside the data is touched.
    uint8_t readDataByte(uint64_t index);

private:
    uint32_t rate = 0;
    std::weak_ptr<const HeldBytes> heldCopy;  // owned by those who hold the data
};

}  // namespace zeth
