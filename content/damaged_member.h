// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "disk/element.h"

namespace zeth {

// A sample or samplebank a samplebank or program names but that could not be read: its record,
// header or data is damaged. It is left out of the lists, which keep the other members.
struct DamagedMember {
    FileTypeCode type = NoFileType;
    std::string name;
};

}  // namespace zeth
