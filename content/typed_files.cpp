// SPDX-License-Identifier: MIT
#include "disk/file_typing.h"

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "image/unexpected_error.h"

namespace zeth {

std::unique_ptr<YamahaAxkFile> createTypedFile(YamahaAxkFile& plain) {
    switch (plain.typeCode) {
        case FileTypeWaveform:
            return std::make_unique<YamahaAxkWaveform>(plain);
        case FileTypeSample:
            return std::make_unique<YamahaAxkSample>(plain);
        case FileTypeSamplebank:
            return std::make_unique<YamahaAxkSamplebank>(plain);
        case FileTypeSequence:
            return std::make_unique<YamahaAxkSequence>(plain);
        case FileTypeProgram:
            return std::make_unique<YamahaAxkProgram>(plain);
        default:
            raiseUnexpectedError();
    }
}

}  // namespace zeth
