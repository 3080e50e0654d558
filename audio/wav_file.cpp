// SPDX-License-Identifier: MIT
#include "audio/wav_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "audio/file_output.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

constexpr uint32_t FormatChunkBytes = 16;
constexpr uint32_t SamplerChunkBytes = 36;  // "smpl" body without its loop records
constexpr uint32_t LoopRecordBytes = 24;
// Everything but the data bytes and loop records, less the 8 bytes of the RIFF header.
constexpr uint32_t FixedRiffBytes = 80;

}  // namespace

void WavFile::pcmBlock(uint32_t start, uint32_t count, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) out[i] = pcmByte(start + i);
}

int WavFile::save(const char* path, const std::atomic<bool>* stop, std::atomic<uint32_t>* dataWritten) {
    StagedOutput output(path);
    if (!output.open()) return 1;
    if (save(output, stop, dataWritten) != 0) return 1;
    return output.commit() ? 0 : 1;
}

int WavFile::save(StagedOutput& output, const std::atomic<bool>* stop, std::atomic<uint32_t>* dataWritten) {
    FILE* const file = output.stream();
    if (!file) return 1;

    blockAlign = uint16_t(resolution / 8 * nbChannels);
    byteRate = samplingRate * blockAlign;
    const uint32_t dataBytes = pcmSize();
    const uint32_t loops = nbSampleLoops;

    LittleEndianBytes head;
    head.text("RIFF");
    head.u32(FixedRiffBytes + dataBytes + LoopRecordBytes * loops);
    head.text("WAVE");
    head.text("fmt ");
    head.u32(FormatChunkBytes);
    head.u16(formatTag);
    head.u16(nbChannels);
    head.u32(samplingRate);
    head.u32(byteRate);
    head.u16(blockAlign);
    head.u16(uint16_t(resolution));
    head.text("data");
    head.u32(dataBytes);
    bool written = head.writeTo(file);

    std::vector<uint8_t> block(std::min(dataBytes, BlockBytes));
    for (uint32_t start = 0; written && start < dataBytes; start += uint32_t(block.size())) {
        if (stop && stop->load()) return 1;
        const uint32_t count = std::min<uint32_t>(uint32_t(block.size()), dataBytes - start);
        pcmBlock(start, count, block.data());
        written = std::fwrite(block.data(), 1, count, file) == count;
        if (dataWritten) *dataWritten = start + count;
    }

    LittleEndianBytes sampler;
    sampler.text("smpl");
    sampler.u32(SamplerChunkBytes + LoopRecordBytes * loops);
    sampler.u32(0);  // manufacturer
    sampler.u32(0);  // product
    sampler.u32(0);  // sample period
    sampler.u32(midiUnityNote);
    sampler.u32(midiPitchFraction);
    sampler.u32(0);  // SMPTE format
    sampler.u32(0);  // SMPTE offset
    sampler.u32(loops);
    sampler.u32(0);  // sampler data
    for (uint32_t loop = 0; loop < loops; ++loop) {
        sampler.u32(0);  // cue point id
        sampler.u32(0);  // type
        sampler.u32(loopStart);
        sampler.u32(loopEnd);
        sampler.u32(0);  // fraction
        sampler.u32(0);  // play count
    }
    written = written && sampler.writeTo(file);

    // A full disk often shows only when the buffered bytes are flushed.
    return written && std::fflush(file) == 0 ? 0 : 1;
}

}  // namespace zeth
