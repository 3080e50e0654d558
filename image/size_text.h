// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace zeth {

// Size text: "1023 Bytes", "1.50 KBytes", ... (at most 26 characters and a NUL).
void formatSize(uint64_t bytes, char* out);

}  // namespace zeth
