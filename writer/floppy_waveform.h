// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "writer/new_medium.h"

namespace zeth {

// A waveform file in the form the sampler gives it on a floppy: a 204-byte header (the word at
// 0x10 saying 204, byte 0x31 0x40), the PCM right after it, whatever the length of its source's
// header (512 on a hard disk). Every other byte is the source's.
class FloppyWaveformContent : public NewFileContent {
public:
    static constexpr uint32_t HeaderBytes = 204;

    // Reads the source's header; raises UnexpectedError with a sentence naming `name` when the
    // source is no waveform file or states a header it does not hold.
    FloppyWaveformContent(std::shared_ptr<const NewFileContent> source, const std::string& name);

    uint64_t size() const override;
    void copy(uint64_t offset, uint8_t* out, size_t count) const override;

private:
    std::shared_ptr<const NewFileContent> source;
    uint32_t sourceHeaderBytes = 0;
    std::vector<uint8_t> header = std::vector<uint8_t>(HeaderBytes);
};

}  // namespace zeth
