// SPDX-License-Identifier: MIT
#include "browse/text_encoding.h"

namespace zeth {

namespace {

// The length of the UTF-8 sequence starting at `at`, or 0 when it is not one.
size_t utf8SequenceLength(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
    return length;
}

}  // namespace

bool isUtf8(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const size_t length = utf8SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string utf8OrLatin1(const std::string& bytes) {
    if (isUtf8(bytes)) return bytes;
    std::string text;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            text += char(byte);
        } else {
            text += char(0xc0 | (byte >> 6));
            text += char(0x80 | (byte & 0x3f));
        }
    }
    return text;
}

}  // namespace zeth
