// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace zeth {

// One SVG drawing built into the program (the table is generated from gui/icons/).
struct EmbeddedIcon {
    const char* name;  // resource name, e.g. "AxkDELVANE_ICON_SAMPLE"
    const char* svg;   // the drawing's text
};

extern const EmbeddedIcon embeddedIcons[];
extern const std::size_t embeddedIconCount;

}  // namespace zeth
