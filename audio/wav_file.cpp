// SPDX-License-Identifier: MIT
#include "audio/wav_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "audio/file_output.h"
#include "audio/sample_rate.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

constexpr uint32_t FormatChunkBytes = 16;
constexpr uint32_t SamplerChunkBytes = 36;  // "smpl" body without its loop records
constexpr uint32_t LoopRecordBytes = 24;
constexpr double NanosecondsPerSecond = 1e9;
constexpr uint32_t ChunkHeaderBytes = 8;
constexpr uint32_t WaveTypeBytes = 4;  // "WAVE"
constexpr uint32_t Ds64ChunkBytes = 28;  // three 64-bit sizes and an empty table
// RF64 size fields that do not hold the size: the "ds64" chunk does.
constexpr uint32_t SizeInDs64 = 0xFFFFFFFFu;

uint64_t samplerBodyBytes(uint32_t loopRecords) { return SamplerChunkBytes + uint64_t(LoopRecordBytes) * loopRecords; }

}  // namespace

WavLayout wavLayoutFor(uint64_t dataBytes, uint32_t loopRecords, uint64_t riffLimit) {
    WavLayout layout;
    layout.dataBytes = dataBytes;
    layout.loopRecords = loopRecords;
    layout.riffBytes = WaveTypeBytes + ChunkHeaderBytes + FormatChunkBytes + ChunkHeaderBytes +
                       paddedChunkBytes(dataBytes) + ChunkHeaderBytes + samplerBodyBytes(loopRecords);
    if (layout.riffBytes >= riffLimit) {
        layout.rf64 = true;
        layout.riffBytes += ChunkHeaderBytes + Ds64ChunkBytes;
    }
    return layout;
}

void WavFile::pcmBlock(uint64_t start, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = pcmByte(start + i);
}

WavLayout WavFile::layout() {
    blockAlign = uint16_t(resolution / 8 * nbChannels);
    byteRate = samplingRate * blockAlign;
    const uint64_t audioBytes = pcmSize();
    // A frame cut short at the end would shift every chunk after it.
    const uint64_t wholeFrames = blockAlign ? audioBytes - audioBytes % blockAlign : 0;
    return wavLayoutFor(wholeFrames, nbSampleLoops, riffLimit);
}

std::vector<uint8_t> WavFile::headBytes(const WavLayout& layout) const {
    LittleEndianBytes head;
    head.text(layout.rf64 ? "RF64" : "RIFF");
    head.u32(layout.rf64 ? SizeInDs64 : uint32_t(layout.riffBytes));
    head.text("WAVE");
    if (layout.rf64) {
        head.text("ds64");
        head.u32(Ds64ChunkBytes);
        head.u64(layout.riffBytes);
        head.u64(layout.dataBytes);
        head.u64(blockAlign ? layout.dataBytes / blockAlign : 0);  // frames
        head.u32(0);  // no other chunk needs a 64-bit size
    }
    head.text("fmt ");
    head.u32(FormatChunkBytes);
    head.u16(formatTag);
    head.u16(nbChannels);
    head.u32(samplingRate);
    head.u32(byteRate);
    head.u16(blockAlign);
    head.u16(uint16_t(resolution));
    head.text("data");
    head.u32(layout.rf64 ? SizeInDs64 : uint32_t(layout.dataBytes));
    return head.contents();
}

std::vector<uint8_t> WavFile::tailBytes(const WavLayout& layout) const {
    LittleEndianBytes tail;
    if (layout.dataBytes % 2) tail.bytesOf(std::string(1, '\0'));
    tail.text("smpl");
    tail.u32(uint32_t(samplerBodyBytes(layout.loopRecords)));
    tail.u32(0);  // manufacturer
    tail.u32(0);  // product
    tail.u32(samplingRate ? uint32_t(std::lround(NanosecondsPerSecond / samplingRate)) : 0);  // sample period
    tail.u32(midiUnityNote);
    tail.u32(midiPitchFraction);
    tail.u32(0);  // SMPTE format
    tail.u32(0);  // SMPTE offset
    tail.u32(layout.loopRecords);
    tail.u32(0);  // sampler data
    for (uint32_t loop = 0; loop < layout.loopRecords; ++loop) {
        tail.u32(0);  // cue point id
        tail.u32(0);  // type
        tail.u32(loopStart);
        tail.u32(loopEnd);
        tail.u32(0);  // fraction
        tail.u32(0);  // play count
    }
    return tail.contents();
}

namespace {

bool writeAll(FILE* file, const std::vector<uint8_t>& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

int WavFile::save(const char* path, const std::atomic<bool>* stop, std::atomic<uint64_t>* dataWritten) {
    if (!isPlayableRate(samplingRate)) return 1;  // refused before the output is created
    StagedOutput output(path);
    if (!output.open()) return 1;
    if (save(output, stop, dataWritten) != 0) return 1;
    return output.commit() ? 0 : 1;
}

int WavFile::save(StagedOutput& output, const std::atomic<bool>* stop, std::atomic<uint64_t>* dataWritten) {
    if (!isPlayableRate(samplingRate)) return 1;
    FILE* const file = output.stream();
    if (!file) return 1;

    const WavLayout sizes = layout();
    bool written = writeAll(file, headBytes(sizes));
    std::vector<uint8_t> block(std::min<uint64_t>(sizes.dataBytes, BlockBytes));
    for (uint64_t start = 0; written && start < sizes.dataBytes; start += block.size()) {
        if (stop && stop->load()) return 1;
        const uint32_t count = uint32_t(std::min<uint64_t>(block.size(), sizes.dataBytes - start));
        pcmBlock(start, count, block.data());
        written = std::fwrite(block.data(), 1, count, file) == count;
        if (dataWritten) *dataWritten = start + count;
    }
    written = written && writeAll(file, tailBytes(sizes));

    // A full disk often shows only when the buffered bytes are flushed.
    return written && std::fflush(file) == 0 ? 0 : 1;
}

}  // namespace zeth
