// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "writer/new_medium.h"
#include "writer/sampler_file_layout.h"
#include "writer/sampler_objects.h"

namespace zeth {

// Names as the sampler holds them: at most 16 characters of printable ASCII (0x20-0x7E), the
// only characters the sampler's display shows and real media hold, stored padded with spaces.

// `wanted` in the sampler's characters, cut to 16: a letter with a mark becomes its plain letter
// ("é" -> "e", "ß" -> "s"), every other character outside printable ASCII becomes "_". A text
// that is valid UTF-8 is read as such, any other byte by byte as Latin-1. Trailing spaces are dropped. A file
// placed in a volume with an empty name is called "Untitled".
std::string samplerName(const std::string& wanted);
// The name right-aligned with `number` in `width` characters, as the sampler numbers repeats
// ("SINE" and 1: "SINE           1"); a long name gives up its end to the number.
std::string numberedName(const std::string& name, unsigned number, size_t width = SamplerNameLength);
// The 16 bytes the sampler stores for `name`: the name, then spaces.
std::string paddedName(const std::string& name);
// `name` (a sampler name) made distinct from the padded names in `taken`, which it joins: as it
// is, else numbered from 1 as the sampler numbers repeats; a stereo waveform's closing "-L" or
// "-R" stays at the end ("Pad           -L" becomes "Pad          1-L").
std::string distinctName(const std::string& name, std::set<std::string>& taken);
// Why `given` was placed as `placed`, in a note's words ("the sampler holds 16 characters of a
// name"); `clash` is the reason given when a sibling held its name.
std::string renameReasons(const std::string& given, const std::string& placed, const std::string& clash);
// "<described> is named '<placed>': <reasons>"; empty when `placed` is `given`.
std::string placedNameNote(const std::string& described, const std::string& given, const std::string& placed,
                           const std::string& clash);
// A program's file name: its number in its volume, from 1, in three digits ("001").
std::string programFileName(unsigned number);

// What "Sample", "Waveform", ... a sentence calls a file of `kind`.
const char* fileKindWord(SamplerFileKind kind);

// The bytes of `inner` with some 16-byte stretches written over (a name and the names it holds
// of other files); every other byte is the inner content's.
class PatchedContent : public NewFileContent {
public:
    struct Patch {
        uint32_t offset = 0;
        std::string bytes;  // 16 bytes
    };
    PatchedContent(std::shared_ptr<const NewFileContent> original, std::vector<Patch> changes);
    uint64_t size() const override { return inner->size(); }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override;

private:
    std::shared_ptr<const NewFileContent> inner;
    std::vector<Patch> patches;
};

// Puts items into one volume: each file gets a name the sampler holds that no other file of its
// folder has (said in a note when it is not the item's own), programs are named by their number
// in the volume, and a renamed file's header and every name of it held by the item's other files
// are patched; a file not renamed keeps its bytes exactly. Files of one identity (the same object
// copied twice) are one file of the volume. Nothing is shared with other volumes.
class VolumeAssembly {
public:
    explicit VolumeAssembly(std::string volumeName);

    // Adds the item's files in their order; one sentence per name changed goes to `notes`.
    void add(const NewItem& item, std::vector<std::string>& notes);
    const NewVolume& volume() const { return made; }
    NewVolume take() { return std::move(made); }

private:
    std::string placeFile(const ItemFile& file, std::vector<std::string>& notes);
    std::vector<PatchedContent::Patch> patchesOf(const NewItem& item, size_t index,
                                                 const std::vector<std::string>& placedNames) const;

    NewVolume made;
    std::map<SamplerFileKind, std::set<std::string>> takenNames;  // padded names, per folder
    std::map<std::string, std::string> namesByIdentity;           // the name each object was given
    unsigned programCount = 0;
};

}  // namespace zeth
