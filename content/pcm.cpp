// SPDX-License-Identifier: MIT
#include "content/pcm.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "image/data_image.h"

namespace zeth {

namespace {

constexpr size_t HugePageBytes = 2 * 1024 * 1024;
constexpr uint64_t SmallReadBytes = 64;  // read through the stack, without allocating

// The copy overwrites every byte, so the memory is not zeroed first. A long waveform's copy
// asks for huge pages: in 4 KiB pages, first touching 100 MB costs some 25,000 page faults,
// more than the copy itself.
uint8_t* allocateHeld(size_t size) {
    void* memory = nullptr;
    if (size >= HugePageBytes) {
        if (::posix_memalign(&memory, HugePageBytes, size) != 0) throw std::bad_alloc();
        ::madvise(memory, size, MADV_HUGEPAGE);  // only advice: without it, plain pages serve
    } else {
        memory = std::malloc(size > 0 ? size : 1);
        if (!memory) throw std::bad_alloc();
    }
    return static_cast<uint8_t*>(memory);
}

// `count` frames from `bytes`, of which only the first `available` exist (the rest read 0).
void decodeFrames(const uint8_t* bytes, uint64_t available, uint32_t count, int16_t* out, unsigned stride) {
    const uint64_t whole = std::min<uint64_t>(count, available / 2);
    for (uint64_t i = 0; i < whole; ++i, out += stride) *out = int16_t(uint16_t(bytes[2 * i] << 8 | bytes[2 * i + 1]));
    for (uint64_t i = whole; i < count; ++i, out += stride)
        *out = int16_t(uint16_t(2 * i < available ? bytes[2 * i] << 8 : 0));
}

}  // namespace

std::shared_ptr<HeldBytes> HeldBytes::allocate(uint32_t size) {
    uint8_t* memory = allocateHeld(size);
    try {
        return std::shared_ptr<HeldBytes>(new HeldBytes(memory, size));
    } catch (...) {
        std::free(memory);
        throw;
    }
}

std::shared_ptr<const HeldBytes> HeldBytes::copyOf(YamahaAxkDataImage& image, uint64_t from, uint32_t size) {
    std::shared_ptr<HeldBytes> held = allocate(size);
    if (size > 0) image.copyBytes(from, held->bytes, size);
    return held;
}

std::shared_ptr<const HeldBytes> HeldBytes::copyOf(YamahaAxkDataImage& image, uint64_t from, uint32_t size,
                                                   std::atomic<uint64_t>& copied, const std::atomic<bool>& cancel) {
    std::shared_ptr<HeldBytes> held = allocate(size);
    uint8_t* memory = held->bytes;
    for (uint32_t done = 0; done < size;) {
        if (cancel.load()) return nullptr;
        const uint32_t chunk = std::min(ChunkBytes, size - done);
        image.copyBytes(from + done, memory + done, chunk);
        done += chunk;
        copied += chunk;
    }
    return held;
}

HeldBytes::~HeldBytes() { std::free(bytes); }

ChannelFrames::ChannelFrames(std::shared_ptr<const HeldBytes> heldBytes)
    : held(std::move(heldBytes)), size(held->size()) {}

ChannelFrames::ChannelFrames(YamahaAxkDataImage& source, uint64_t dataStart, uint32_t dataSize)
    : image(&source), start(dataStart), size(dataSize) {}

void ChannelFrames::read(uint64_t first, uint32_t count, int16_t* out, unsigned stride) const {
    const uint64_t from = 2 * first;
    const uint64_t available = from >= size ? 0 : std::min<uint64_t>(2 * uint64_t(count), size - from);
    if (held || available == 0) {
        decodeFrames(held ? held->data() + std::min<uint64_t>(from, size) : nullptr, available, count, out, stride);
        return;
    }
    uint8_t few[SmallReadBytes];
    std::vector<uint8_t> many(available > SmallReadBytes ? available : 0);
    uint8_t* bytes = many.empty() ? few : many.data();
    image->copyBytes(start + from, bytes, available);
    decodeFrames(bytes, available, count, out, stride);
}

void readInterleavedFrames(const std::vector<ChannelFrames>& channels, uint64_t first, uint32_t count,
                           int16_t* out) {
    const unsigned stride = unsigned(channels.size());
    for (unsigned channel = 0; channel < stride; ++channel) channels[channel].read(first, count, out + channel, stride);
}

Pcm::Pcm(uint32_t rate, uint32_t frames, std::vector<ChannelFrames> channels)
    : sampleRate(rate), frameCount(frames), channelFrames(std::move(channels)) {}

Pcm::Pcm(uint32_t rate, uint32_t frames, std::vector<ChannelFrames> channels, std::shared_ptr<const PcmFill> filling)
    : sampleRate(rate), frameCount(frames), channelFrames(std::move(channels)), fill(std::move(filling)) {}

std::string PcmFill::failure() const {
    std::lock_guard<std::mutex> lock(reasonMutex);
    return reason;
}

void PcmFill::end(State state, std::string why) {
    {
        std::lock_guard<std::mutex> lock(reasonMutex);
        reason = std::move(why);
    }
    now.store(state, std::memory_order_release);
}

PcmFiller::PcmFiller(uint32_t rate, uint32_t frames, std::vector<Source> channelSources)
    : sources(std::move(channelSources)), fill(std::make_shared<PcmFill>()) {
    std::vector<ChannelFrames> channels;
    for (const Source& source : sources) {
        memory.push_back(HeldBytes::allocate(source.size));
        channels.emplace_back(memory.back());
        longest = std::max<uint64_t>(longest, source.size);
    }
    audio = std::make_shared<const Pcm>(rate, frames, std::move(channels), fill);
}

PcmFiller::~PcmFiller() {
    if (fill->state() == PcmFill::State::Reading) fill->end(PcmFill::State::Cancelled);
}

uint64_t PcmFiller::bytesToRead() const {
    uint64_t total = 0;
    for (const Source& source : sources) total += source.size;
    return total;
}

PcmFiller::Step PcmFiller::readNext(std::atomic<uint64_t>& copied) {
    if (nextByte >= longest) return Step::Done;
    const uint64_t end = std::min<uint64_t>(longest, nextByte + StretchBytes);
    for (size_t channel = 0; channel < sources.size(); ++channel) {
        const Source& source = sources[channel];
        if (nextByte >= source.size) continue;
        const uint64_t bytes = std::min<uint64_t>(end, source.size) - nextByte;
        source.image->copyBytes(source.start + nextByte, memory[channel]->bytes + nextByte, bytes);
        copied += bytes;
        if (source.image->mediumGone()) return Step::MediumGone;
    }
    nextByte = end;
    // A frame is ready once both its bytes are in every channel (or lie past its data).
    fill->advanceTo(std::min<uint64_t>(audio->frames(), nextByte >= longest ? audio->frames() : nextByte / 2));
    return nextByte < longest ? Step::More : Step::Done;
}

void Pcm::readFrames(uint64_t first, uint32_t count, int16_t* out) const {
    readInterleavedFrames(channelFrames, first, count, out);
}

}  // namespace zeth
