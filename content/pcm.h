// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace zeth {

class YamahaAxkDataImage;

// The data bytes of one waveform copied into memory, as stored (big-endian 16-bit frames).
// Never changed once made, so any thread may read them while someone holds them.
class HeldBytes {
public:
    // Copies `size` bytes from offset `from` of `image`; raises as the image's copy does.
    static std::shared_ptr<const HeldBytes> copyOf(YamahaAxkDataImage& image, uint64_t from, uint32_t size);
    // The same copy in chunks of `ChunkBytes`, for a copy on another thread: after each chunk
    // `copied` grows by its bytes, and once `cancel` is set the copy stops and gives null.
    static constexpr uint32_t ChunkBytes = 256 * 1024;
    static std::shared_ptr<const HeldBytes> copyOf(YamahaAxkDataImage& image, uint64_t from, uint32_t size,
                                                   std::atomic<uint64_t>& copied, const std::atomic<bool>& cancel);
    ~HeldBytes();
    HeldBytes(const HeldBytes&) = delete;
    HeldBytes& operator=(const HeldBytes&) = delete;

    const uint8_t* data() const { return bytes; }
    uint32_t size() const { return length; }

private:
    HeldBytes(uint8_t* bytes, uint32_t length) : bytes(bytes), length(length) {}
    // Uninitialised memory for `size` bytes, owned by the object.
    static std::shared_ptr<HeldBytes> allocate(uint32_t size);

    uint8_t* bytes;
    uint32_t length;
};

// The frames of one channel, read from its held bytes or through its file's extents. Frame f
// is data bytes 2f (high) and 2f + 1 (low) as a signed value; a byte beyond the data reads 0,
// so the frames past the end are silence and an odd last byte is the high half of one more
// frame. This is the one place where stored bytes become frames.
class ChannelFrames {
public:
    explicit ChannelFrames(std::shared_ptr<const HeldBytes> held);
    // Data of `dataSize` bytes from offset `dataStart` of `image`, which must outlive the reader.
    ChannelFrames(YamahaAxkDataImage& image, uint64_t dataStart, uint32_t dataSize);

    uint32_t dataSize() const { return size; }
    bool isHeld() const { return held != nullptr; }
    // Frames [first, first + count) into out[0], out[stride], out[2 * stride], ... A block the
    // medium cannot deliver reads as 0 bytes; a broken extent list raises the unexpected error.
    void read(uint64_t first, uint32_t count, int16_t* out, unsigned stride = 1) const;

private:
    std::shared_ptr<const HeldBytes> held;
    YamahaAxkDataImage* image = nullptr;
    uint64_t start = 0;
    uint32_t size = 0;
};

// Frames [first, first + count) of several channels read together, interleaved: one value of
// each channel per frame, in channel order.
void readInterleavedFrames(const std::vector<ChannelFrames>& channels, uint64_t first, uint32_t count,
                           int16_t* out);

// A sample's or waveform's audio held in memory: one to two channels at one rate. Whoever
// plays, writes or draws the audio keeps a shared pointer to it for as long as it reads, so
// nothing can free the data under it; it never changes, so any thread may read it.
class Pcm {
public:
    // Every channel must be held; `frames` is the count played and drawn (that of the first
    // channel's whole frames).
    Pcm(uint32_t rate, uint32_t frames, std::vector<ChannelFrames> channels);

    uint32_t rate() const { return sampleRate; }
    uint32_t frames() const { return frameCount; }
    unsigned channels() const { return unsigned(channelFrames.size()); }
    const ChannelFrames& channel(unsigned index) const { return channelFrames.at(index); }
    const std::vector<ChannelFrames>& allChannels() const { return channelFrames; }

    // Frames [first, first + count) interleaved (channels() values a frame); 0 past the data.
    void readFrames(uint64_t first, uint32_t count, int16_t* out) const;

private:
    uint32_t sampleRate;
    uint32_t frameCount;
    std::vector<ChannelFrames> channelFrames;
};

}  // namespace zeth
