// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

namespace zeth {

// Size text: "1023 Bytes", "1.50 KBytes", ... (at most 26 characters and a NUL).
void formatSize(uint64_t bytes, char* out);
// The same as a string, for sentences.
std::string sizeText(uint64_t bytes);

}  // namespace zeth
