// SPDX-License-Identifier: MIT
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

namespace zeth {

// snprintf with the C locale's number formats (a "." decimal point), whatever locale the
// program runs in: sizes and parameter values read the same everywhere.
int formatC(char* out, size_t room, const char* format, ...) __attribute__((format(printf, 3, 4)));
int formatCList(char* out, size_t room, const char* format, va_list arguments) __attribute__((format(printf, 3, 0)));
// The same as a string, of any length.
std::string formattedC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace zeth
