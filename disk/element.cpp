// SPDX-License-Identifier: MIT
#include "disk/element.h"

#include <cstring>

#include "image/file_image_base.h"
#include "image/save_range.h"

namespace zeth {

bool isValidFileType(int typeCode) {
    switch (typeCode) {
        case FileTypeWaveform:
        case FileTypeSample:
        case FileTypeSamplebank:
        case FileTypeSequence:
        case FileTypeProgram:
            return true;
        default:
            return false;
    }
}

int YamahaAxkElement::saveBinary(const char* path, std::atomic<double>* progress, std::atomic<char>* cancel,
                                 bool verbose) {
    return saveRange(*source(), path, startOffset(), dataLength(), progress, cancel, verbose);
}

void printIndent(FILE* stream, unsigned n) {
    for (unsigned i = 0; i < n; ++i) fputc(' ', stream);
}

std::string quotedName(const char* what, const char* name) {
    return std::string(what) + " '" + name + "'";
}

void copyName(char* buffer17, const char* text, unsigned maxLength) {
    std::memset(buffer17, 0, 17);
    std::strncpy(buffer17, text, maxLength < 16 ? maxLength : 16);
}

}  // namespace zeth
