// SPDX-License-Identifier: MIT
#include "writer/new_medium.h"

#include <cstring>

namespace zeth {

const char* categoryFolderOf(SamplerFileKind kind)
{
    switch (kind) {
    case SamplerFileKind::Waveform: return "SMPL";
    case SamplerFileKind::Sample: return "SBNK";
    case SamplerFileKind::Samplebank: return "SBAC";
    case SamplerFileKind::Sequence: return "SEQU";
    case SamplerFileKind::Program: return "PROG";
    }
    // Reached only by a value outside the five enumerators.
    return "SMPL";
}

void BytesContent::copy(uint64_t offset, uint8_t* out, size_t count) const
{
    // The range is not checked here: the caller keeps offset + count within size(), as
    // NewFileContent asks.
    std::memcpy(out, bytes.data() + offset, count);
}

}  // namespace zeth
