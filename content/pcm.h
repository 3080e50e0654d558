// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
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
    friend class PcmFiller;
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

// How far the audio of a Pcm that is still being read has come. The reading thread makes
// frames readable from the first on and never changes them afterwards; any thread may ask.
class PcmFill {
public:
    enum class State { Reading, Complete, Failed, Cancelled };

    // Frames [0, framesReady()) may be read: they are in memory and stay as they are.
    uint64_t framesReady() const { return ready.load(std::memory_order_acquire); }
    State state() const { return now.load(std::memory_order_acquire); }
    // Why the read failed; empty unless state() is Failed.
    std::string failure() const;

    // For the reading thread alone.
    void advanceTo(uint64_t frames) { ready.store(frames, std::memory_order_release); }
    void end(State state, std::string reason = {});

private:
    std::atomic<uint64_t> ready{0};
    std::atomic<State> now{State::Reading};
    mutable std::mutex reasonMutex;
    std::string reason;
};

// A sample's or waveform's audio held in memory: one to two channels at one rate. Whoever
// plays, writes or draws the audio keeps a shared pointer to it for as long as it reads, so
// nothing can free the data under it; it never changes, so any thread may read it.
class Pcm {
public:
    // Every channel must be held; `frames` is the count played and drawn (that of the first
    // channel's whole frames).
    Pcm(uint32_t rate, uint32_t frames, std::vector<ChannelFrames> channels);
    // Audio that a PcmFiller reads into the channels' bytes while it is played: only the
    // frames `fill` says are ready may be read.
    Pcm(uint32_t rate, uint32_t frames, std::vector<ChannelFrames> channels, std::shared_ptr<const PcmFill> fill);

    uint32_t rate() const { return sampleRate; }
    uint32_t frames() const { return frameCount; }
    unsigned channels() const { return unsigned(channelFrames.size()); }
    const ChannelFrames& channel(unsigned index) const { return channelFrames.at(index); }
    const std::vector<ChannelFrames>& allChannels() const { return channelFrames; }

    // The frames that may be read now: all of them, unless the audio is still being read.
    uint64_t framesReady() const { return fill ? fill->framesReady() : frameCount; }
    // How the read behind it stands; null for audio held whole from the start.
    const PcmFill* filling() const { return fill.get(); }

    // Frames [first, first + count) interleaved (channels() values a frame); 0 past the data.
    // While the audio is being read, only frames below framesReady() may be asked for.
    void readFrames(uint64_t first, uint32_t count, int16_t* out) const;

private:
    uint32_t sampleRate;
    uint32_t frameCount;
    std::vector<ChannelFrames> channelFrames;
    std::shared_ptr<const PcmFill> fill;
};

// Reads a sample's channels from their data images into memory a stretch of frames at a time,
// all channels together, while the Pcm it gives is already played from the first stretch on.
// Made on the thread that prepares the read (it allocates the memory, untouched), then used by
// the one reading thread.
class PcmFiller {
public:
    // One source per channel: `image` from offset `start`, `size` bytes.
    struct Source {
        YamahaAxkDataImage* image;
        uint64_t start;
        uint32_t size;
    };
    // Bytes of each channel read at a time: small, so that the first sound comes soon on a
    // slow drive; large enough that the reads cost nothing beside the bytes.
    static constexpr uint32_t StretchBytes = 64 * 1024;

    // Throws std::bad_alloc when the memory cannot be had.
    PcmFiller(uint32_t rate, uint32_t frames, std::vector<Source> sources);
    // A read that never ended ends cancelled, so that no player waits for it.
    ~PcmFiller();
    PcmFiller(const PcmFiller&) = delete;
    PcmFiller& operator=(const PcmFiller&) = delete;

    // The audio being read: readable up to its fill's framesReady().
    const std::shared_ptr<const Pcm>& pcm() const { return audio; }
    uint64_t bytesToRead() const;

    enum class Step { More, Done, MediumGone };
    // Reads the next stretch of every channel, adding its bytes to `copied`, and makes its
    // frames ready; Done once all are. A stretch read after the medium went away (it reads as
    // zeros) is not made ready. Raises as the images' copies do.
    Step readNext(std::atomic<uint64_t>& copied);
    // Ends the read: complete, cancelled, or failed with its reason.
    void end(PcmFill::State state, std::string reason = {}) { fill->end(state, std::move(reason)); }

private:
    std::vector<Source> sources;
    std::vector<std::shared_ptr<HeldBytes>> memory;
    std::shared_ptr<PcmFill> fill;
    std::shared_ptr<const Pcm> audio;
    uint64_t nextByte = 0;  // of every channel
    uint64_t longest = 0;   // the most bytes of any channel
};

}  // namespace zeth
