// SPDX-License-Identifier: MIT
#include "image/c_format.h"

#include <locale.h>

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
    char buffer[128];
    va_list arguments;
    va_start(arguments, format);
    formatCList(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

}  // namespace zeth
