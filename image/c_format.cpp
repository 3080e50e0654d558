// SPDX-License-Identifier: MIT
#include "image/c_format.h"

#include <locale.h>

#include <algorithm>
#include <cstdio>

namespace zeth {

int formatCList(char* out, size_t room, const char* format, va_list arguments) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    const int written = std::vsnprintf(out, room, format, arguments);
    if (cLocale) uselocale(previous);
    return written;
}

int formatC(char* out, size_t room, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int written = formatCList(out, room, format, arguments);
    va_end(arguments);
    return written;
}

std::string formattedC(const char* format, ...) {
    va_list arguments, again;
    va_start(arguments, format);
    va_copy(again, arguments);
    char first[128];
    const int length = formatCList(first, sizeof first, format, arguments);
    va_end(arguments);
    std::string text = length < 0 ? std::string() : std::string(first, std::min<size_t>(size_t(length), sizeof first - 1));
    if (length >= int(sizeof first)) {  // a long message (names and paths in it) is kept whole
        text.resize(size_t(length) + 1);
        formatCList(text.data(), text.size(), format, again);
        text.resize(size_t(length));
    }
    va_end(again);
    return text;
}

}  // namespace zeth
