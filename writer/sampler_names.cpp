// SPDX-License-Identifier: MIT
#include "writer/sampler_names.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace zeth {

namespace {

// Turns text into names the sampler can hold: the text is decoded to code points, each becomes one
// printable ASCII byte, and the result is cut and loses its trailing spaces. The naming, the check
// for foreign characters and the count share one strict decoder. It yields nothing for text that
// is not UTF-8, and each caller then has its own answer: Latin-1 bytes, a plain yes, or the byte
// count.
constexpr char PrintableFirst = 0x20;
constexpr char PrintableLast = 0x7e;
constexpr char Replacement = '_';

// The plain letters of U+00C0 to U+00FF; '_' where there is none (the multiplication and
// division signs).
constexpr const char* LatinOneLetters = "AAAAAAACEEEEIIIIDNOOOOO_OUUUUYTs"
                                        "aaaaaaaceeeeiiiidnooooo_ouuuuyty";
constexpr uint32_t LatinOneFirstLetter = 0xc0;

// The code points of `text` when it is valid UTF-8; none otherwise.
std::optional<std::vector<uint32_t>> utf8CodePoints(const std::string& text) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // The mask drops the length marker of the lead byte: for 0xC3 it is 0x7f >> 2 = 0x1f,
        // which leaves 3. A following 0xA9 then gives (3 << 6) | 0x29 = 0xE9, which
        // samplerCharacter turns into 'e'.
        uint32_t point = length == 1 ? lead : lead & (0x7f >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = uint8_t(text[i + k]);
            if ((next & 0xc0) != 0x80) return std::nullopt;
            point = (point << 6) | (next & 0x3f);
        }
        points.push_back(point);
        i += length;
    }
    return points;
}

char samplerCharacter(uint32_t point) {
    if (point >= uint32_t(PrintableFirst) && point <= uint32_t(PrintableLast)) return char(point);
    if (point >= LatinOneFirstLetter && point <= 0xff) return LatinOneLetters[point - LatinOneFirstLetter];
    return Replacement;
}

}  // namespace

std::string trimmedEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool holdsForeignCharacters(const std::string& given) {
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(given);
    if (!points) return true;
    return std::any_of(points->begin(), points->end(), [](uint32_t point) {
        return point < uint32_t(PrintableFirst) || point > uint32_t(PrintableLast);
    });
}

size_t characterCount(const std::string& given) {
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(given);
    return points ? points->size() : given.size();
}


std::string samplerNameOf(const std::string& text, size_t length) {
    std::string made;
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(text);
    if (points) {
        for (uint32_t point : *points) made += samplerCharacter(point);
    } else {
        for (char c : text) made += samplerCharacter(uint8_t(c));
    }
    // The cut comes before the trim, so that a space the cut leaves at the end goes too: "abc def"
    // at length 4 becomes "abc ", then "abc".
    if (made.size() > length) made.resize(length);
    return trimmedEnd(made);
}

}  // namespace zeth
