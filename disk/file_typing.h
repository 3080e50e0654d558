// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

namespace zeth {

class YamahaAxkFile;

// Builds the typed file (waveform, sample, samplebank, sequence or program) for a plain file
// whose header has been read, by copying it; any other type code raises the unexpected
// error. The typed classes live one layer up (content/typed_files.cpp).
std::unique_ptr<YamahaAxkFile> createTypedFile(YamahaAxkFile& plain);

}  // namespace zeth
