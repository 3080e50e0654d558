// SPDX-License-Identifier: MIT
#include "writer/volume_assembly.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zeth {

namespace {

// Gives each file of an item a name of at most 16 characters that is free in the volume, and
// rewrites stored names that changed. The name helpers feed each other: text is cleaned by
// samplerName, made distinct by distinctName, and explained by placedNameNote, with paddedName as
// the common form for comparing and storing. VolumeAssembly::add settles all names of an item
// before it builds contents, because a file may refer to one that comes later in the item. Taken
// names, known identities and the program count last from one add to the next.
constexpr char PrintableFirst = 0x20;
constexpr char PrintableLast = 0x7e;
constexpr char Replacement = '_';
constexpr const char* EmptyNameStandIn = "Untitled";
// The waveforms of a stereo sample end their names in "-L" and "-R".
constexpr size_t ChannelMarkLength = 2;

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
        // The lead byte's high bits give the length: 0xc3 >> 5 is 6, so two bytes. A continuation
        // byte in lead position gives 0 and rejects the whole text.
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size()) return std::nullopt;
        // Masks off the length bits, then each following byte brings six more: "é" is c3 a9, so
        // 0x03 << 6 | 0x29 = 0xe9.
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
    // 0xe9 is entry 41 of the table, "e". The upper bound keeps the index within its 64 entries.
    if (point >= LatinOneFirstLetter && point <= 0xff) return LatinOneLetters[point - LatinOneFirstLetter];
    return Replacement;
}

std::string trimmedEnd(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool holdsForeignCharacters(const std::string& given) {
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(given);
    // Text that fails to decode holds at least one byte above 0x7f, so it counts as foreign
    // without a closer look.
    if (!points) return true;
    return std::any_of(points->begin(), points->end(), [](uint32_t point) {
        return point < uint32_t(PrintableFirst) || point > uint32_t(PrintableLast);
    });
}

// Counts as samplerName reads: code points for UTF-8, otherwise bytes. "é" is thus one character,
// though it takes two bytes.
size_t characterCount(const std::string& given) {
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(given);
    return points ? points->size() : given.size();
}

}  // namespace

std::string samplerName(const std::string& wanted) {
    std::string made;
    const std::optional<std::vector<uint32_t>> points = utf8CodePoints(wanted);
    if (points) {
        for (uint32_t point : *points) made += samplerCharacter(point);
    } else {
        // Without the cast, a byte such as 0xe9 would turn negative where char is signed and end
        // up as "_" instead of "e".
        for (char c : wanted) made += samplerCharacter(uint8_t(c));
    }
    if (made.size() > SamplerNameLength) made.resize(SamplerNameLength);
    // Trimming comes after the cut, since the cut itself can leave a space at the end. A name of
    // spaces alone comes out empty, which callers must handle.
    return trimmedEnd(made);
}

std::string numberedName(const std::string& name, unsigned number, size_t width) {
    const std::string digits = std::to_string(number);
    // The min keeps the unsigned subtraction from wrapping when the digits outgrow the width; the
    // digits are then returned whole. For number 12 in width 16 the stem gets 14 places.
    std::string stem = trimmedEnd(name).substr(0, width - std::min(digits.size(), width));
    stem.resize(width - std::min(digits.size(), width), ' ');
    return stem + digits;
}

std::string renameReasons(const std::string& given, const std::string& placed, const std::string& clash) {
    std::vector<std::string> reasons;
    if (characterCount(trimmedEnd(given)) > SamplerNameLength) reasons.push_back("the sampler holds 16 characters of a name");
    if (holdsForeignCharacters(given)) reasons.push_back("the sampler shows only printable ASCII characters");
    if (trimmedEnd(given).empty()) reasons.push_back("a name cannot be empty");
    const std::string cleaned = samplerName(given);
    if (!cleaned.empty() && paddedName(placed) != paddedName(cleaned)) reasons.push_back(clash);
    std::string joined;
    for (const std::string& reason : reasons) joined += (joined.empty() ? "" : "; ") + reason;
    return joined;
}

std::string distinctName(const std::string& name, std::set<std::string>& taken) {
    std::string candidate = name;
    const std::string padded = paddedName(name);
    // Taken from the padded name, so only a mark in the last two of the 16 places counts; "Pad-L"
    // is numbered like any other name.
    const std::string mark = padded.substr(SamplerNameLength - ChannelMarkLength);
    const bool marked = mark == "-L" || mark == "-R";
    // Each try starts again from the original name, so numbers don't pile up. If "SINE
    // 1" is itself taken, number 1 rebuilds the same name and number 2 gives "SINE           2".
    for (unsigned number = 1; taken.count(paddedName(candidate)) != 0; ++number)
        candidate = marked ? numberedName(padded.substr(0, SamplerNameLength - ChannelMarkLength), number, SamplerNameLength - ChannelMarkLength) + mark
                           : trimmedEnd(numberedName(name, number));
    taken.insert(paddedName(candidate));
    return candidate;
}

std::string placedNameNote(const std::string& described, const std::string& given, const std::string& placed,
                           const std::string& clash) {
    // Trailing spaces in the given name don't count as a change.
    if (placed == trimmedEnd(given)) return "";
    const std::string reasons = renameReasons(given, placed, clash);
    return described + " is named '" + placed + "'" + (reasons.empty() ? "" : ": " + reasons) + ".";
}

std::string paddedName(const std::string& name) {
    std::string padded = name.substr(0, SamplerNameLength);
    padded.resize(SamplerNameLength, ' ');
    return padded;
}

std::string programFileName(unsigned number) {
    char text[16];
    // Three digits are a minimum: 7 gives "007", 1000 gives "1000".
    std::snprintf(text, sizeof text, "%03u", number);
    return text;
}

// placeFile lowercases the first letter by arithmetic, so every word here must begin with a
// capital A to Z.
const char* fileKindWord(SamplerFileKind kind) {
    switch (kind) {
    case SamplerFileKind::Waveform: return "Waveform";
    case SamplerFileKind::Sample: return "Sample";
    case SamplerFileKind::Samplebank: return "Samplebank";
    case SamplerFileKind::Sequence: return "Sequence";
    case SamplerFileKind::Program: return "Program";
    }
    return "File";
}

PatchedContent::PatchedContent(std::shared_ptr<const NewFileContent> original, std::vector<Patch> changes)
    : inner(std::move(original)), patches(std::move(changes)) {}

// Fills `out` from the inner content, then lays over it the part of each patch that falls in the
// requested range. Reading 8 bytes from offset 10 with a 16-byte patch at 4 writes patch bytes 6
// to 13 to out[0] to out[7]. Without overlap `first` is not below `last` and nothing is written;
// where patches overlap, the later one wins.
void PatchedContent::copy(uint64_t offset, uint8_t* out, size_t count) const {
    inner->copy(offset, out, count);
    const uint64_t end = offset + count;
    for (const Patch& patch : patches) {
        const uint64_t first = std::max<uint64_t>(offset, patch.offset);
        const uint64_t last = std::min<uint64_t>({end, uint64_t(patch.offset) + patch.bytes.size(), size()});
        for (uint64_t at = first; at < last; ++at) out[at - offset] = uint8_t(patch.bytes[at - patch.offset]);
    }
}

VolumeAssembly::VolumeAssembly(std::string volumeName) { made.name = std::move(volumeName); }

std::string VolumeAssembly::placeFile(const ItemFile& file, std::vector<std::string>& notes) {
    if (file.kind == SamplerFileKind::Program) {
        // Programs take the next number whatever name they came with, and no note is written.
        const std::string number = programFileName(++programCount);
        takenNames[file.kind].insert(paddedName(number));
        return number;
    }
    const std::string cleaned = samplerName(file.name);
    const std::string placed = distinctName(cleaned.empty() ? EmptyNameStandIn : cleaned, takenNames[file.kind]);
    std::string word = fileKindWord(file.kind);
    const std::string described = word + " '" + file.name + "' in volume '" + made.name + "'";
    // Lowercased only after `described` is built, as there the word opens the sentence and in the
    // clash text it stands inside one.
    word[0] = char(word[0] - 'A' + 'a');
    const std::string note =
        placedNameNote(described, file.name, placed, "the volume holds another " + word + " of that name");
    if (!note.empty()) notes.push_back(note);
    return placed;
}

std::vector<PatchedContent::Patch> VolumeAssembly::patchesOf(const NewItem& item, size_t index,
                                                             const std::vector<std::string>& placedNames) const {
    std::vector<PatchedContent::Patch> patches;
    const ItemFile& file = item.files[index];
    // Compares the stored 16 bytes, not the full names: a plain 18-letter name that was merely cut
    // gets a note but needs no patch.
    if (paddedName(placedNames[index]) != paddedName(file.name))
        patches.push_back({FileNameAt, paddedName(placedNames[index])});
    for (const NameReference& reference : file.references) {
        // A reference to no file of this item is left with the bytes it has.
        if (reference.target >= item.files.size()) continue;
        const ItemFile& target = item.files[reference.target];
        if (paddedName(placedNames[reference.target]) != paddedName(target.name))
            patches.push_back({reference.offset, paddedName(placedNames[reference.target])});
    }
    return patches;
}

void VolumeAssembly::add(const NewItem& item, std::vector<std::string>& notes) {
    std::vector<std::string> placedNames(item.files.size());
    std::vector<bool> added(item.files.size(), false);
    for (size_t i = 0; i < item.files.size(); ++i) {
        const ItemFile& file = item.files[i];
        const auto known = file.identity.empty() ? namesByIdentity.end() : namesByIdentity.find(file.identity);
        if (known != namesByIdentity.end()) {
            // The file is already in the volume and isn't added again, but its name is still
            // needed to patch this item's references to it.
            placedNames[i] = known->second;
            continue;
        }
        placedNames[i] = placeFile(file, notes);
        // Files with an empty identity are never recorded or looked up, so each is placed as a
        // file of its own.
        if (!file.identity.empty()) namesByIdentity.emplace(file.identity, placedNames[i]);
        added[i] = true;
    }
    // Needs the first pass finished: patchesOf reads the placed names of files further on in the
    // item.
    for (size_t i = 0; i < item.files.size(); ++i) {
        if (!added[i]) continue;
        const ItemFile& file = item.files[i];
        std::vector<PatchedContent::Patch> patches = patchesOf(item, i, placedNames);
        // With nothing to patch, the item's own content object is shared rather than wrapped.
        std::shared_ptr<const NewFileContent> content =
            patches.empty() ? file.content : std::make_shared<PatchedContent>(file.content, std::move(patches));
        made.files.push_back(NewFile{file.kind, placedNames[i], std::move(content)});
    }
}

}  // namespace zeth
