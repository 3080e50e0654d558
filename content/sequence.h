// SPDX-License-Identifier: MIT
#pragma once

#include "disk/data.h"

namespace zeth {

// A sequence file: listed and sized, its contents are not interpreted.
class YamahaAxkSequence : public YamahaAxkFile {
public:
    explicit YamahaAxkSequence(const YamahaAxkFile& plain);

    void clear() override {}
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int fileType() override { return FileTypeSequence; }
    YamahaAxkSequence* asSequence() override { return this; }
    // Reads nothing; only marks the contents as loaded.
    int load() override;
};

}  // namespace zeth
