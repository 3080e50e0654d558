// SPDX-License-Identifier: MIT
#include "cli/json_output.h"

#include <cstdio>

#include "browse/text_encoding.h"

namespace zeth::cli {

std::string jsonText(const std::string& bytes) { return utf8OrLatin1(bytes); }

void printJson(const nlohmann::json& document) {
    // jsonText has made every string valid UTF-8; a stray byte is replaced rather than thrown.
    const std::string text = document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

}  // namespace zeth::cli
