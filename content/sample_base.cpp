// SPDX-License-Identifier: MIT
#include "content/sample_base.h"

namespace zeth {

YamahaAxkSampleBase::YamahaAxkSampleBase(const YamahaAxkFile& plain, uint32_t parameterOffset)
    : YamahaAxkFile(plain), parameterBlock(new YamahaAxkSampleParameters(this, parameterOffset)) {}

YamahaAxkSampleBase::~YamahaAxkSampleBase() = default;

}  // namespace zeth
