// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace zeth {

bool isUtf8(const std::string& text);

// `bytes` as UTF-8 text: as they are when they are UTF-8, else each byte as the Latin-1
// character it stands for (as the window shows names read from a medium).
std::string utf8OrLatin1(const std::string& bytes);

}  // namespace zeth
