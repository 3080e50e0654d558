// SPDX-License-Identifier: MIT
#pragma once

#include <memory>

#include "content/parameter_blocks.h"
#include "disk/data.h"

namespace zeth {

// What samples and samplebanks share: a sample parameter block at a class-given offset.
class YamahaAxkSampleBase : public YamahaAxkFile {
public:
    YamahaAxkSampleBase(const YamahaAxkFile& plain, uint32_t parameterOffset);
    ~YamahaAxkSampleBase() override;

    YamahaAxkSampleParameters* parameters() { return parameterBlock.get(); }

protected:
    std::unique_ptr<YamahaAxkSampleParameters> parameterBlock;
};

}  // namespace zeth
