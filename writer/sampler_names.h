// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>

namespace zeth {

// The names the sampler holds: up to 16 characters of printable ASCII, padded with spaces.
constexpr size_t SamplerNameLength = 16;

// `text` as a sampler name of at most `length` characters: a letter with a mark becomes its plain
// letter, any other character the sampler cannot show becomes '_' (one for each character of a
// UTF-8 text; a text that is not UTF-8 is read as Latin-1), and trailing spaces go.
std::string samplerNameOf(const std::string& text, size_t length = SamplerNameLength);

// `text` without the spaces that end it (the padding of a name).
std::string trimmedEnd(std::string text);
// Whether `text` holds a character the sampler cannot show (or is not UTF-8).
bool holdsForeignCharacters(const std::string& text);
// The characters of `text`: its code points when it is UTF-8, else its bytes.
size_t characterCount(const std::string& text);

}  // namespace zeth
