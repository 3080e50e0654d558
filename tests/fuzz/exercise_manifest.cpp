// SPDX-License-Identifier: MIT
// A manifest of a new medium with the files it names, unpacked into a private folder and made as
// make-disk and make-floppy make it; every file also read alone as an audio file and an
// instrument, and what loads written as a new disk and floppy of its own.

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "browse/new_medium_draft.h"
#include "browse/node_path.h"
#include "tests/fuzz/exercise_media.h"
#include "tests/fuzz/exercise_steps.h"

namespace fuzzing {

using namespace zeth;

namespace {

constexpr const char* ManifestName = "m.json";
constexpr const char* FileMarker = "\n@@ ";
constexpr size_t LongestFileName = 64;
constexpr size_t MostFiles = 16;
// A disk larger than this is left unwritten: its layout is what counts, and it was made.
constexpr uint64_t LargestDiskWritten = 64u << 20;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "fuzzing: manifest: %s\n", escapeControlBytes(what).c_str());
    std::abort();
}

struct PackedFile {
    std::string name;
    std::string bytes;
};

// A name of the private folder: letters, digits, ' ', '.', '_', '-' and '/' between parts that
// are neither empty nor "." or "..".
bool isPrivateName(const std::string& name) {
    if (name.empty() || name.size() > LongestFileName || name == ManifestName) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '.' && c != '_' && c != '-' && c != '/')
            return false;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// The input's files after the manifest: each "\n@@ NAME\n" starts one, which runs to the next.
std::vector<PackedFile> unpack(const std::string& input, std::string& manifest) {
    std::vector<PackedFile> files;
    size_t at = input.find(FileMarker);
    manifest = input.substr(0, at);
    while (at != std::string::npos && files.size() < MostFiles) {
        const size_t nameStart = at + std::char_traits<char>::length(FileMarker);
        const size_t nameEnd = input.find('\n', nameStart);
        if (nameEnd == std::string::npos) break;
        const size_t next = input.find(FileMarker, nameEnd + 1);
        PackedFile file{input.substr(nameStart, nameEnd - nameStart),
                        input.substr(nameEnd + 1, next == std::string::npos ? std::string::npos : next - nameEnd - 1)};
        if (isPrivateName(file.name)) files.push_back(std::move(file));
        at = next;
    }
    return files;
}

void writeInto(const PrivateFolder& folder, const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = folder.file(name);
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The manifest names only files of the private folder: no name from the root, no way up, no
// escape that could spell either.
bool namesOnlyPrivateFiles(const std::string& manifest) {
    return manifest.find("\"/") == std::string::npos && manifest.find("\\") == std::string::npos &&
           manifest.find("..") == std::string::npos;
}

bool withinWrittenSize(const NewMediumDraft& draft) {
    if (draft.sizeBytes && *draft.sizeBytes > LargestDiskWritten) return false;
    for (const DraftPartition& partition : draft.partitions)
        if (partition.sizeBytes && *partition.sizeBytes > LargestDiskWritten) return false;
    return true;
}

// A manifest read is written and read back; a manifest refused says why. What the draft makes
// again, saved as a manifest and read back, is a draft again.
void exerciseManifestFile(const PrivateFolder& folder, DraftKind kind) {
    Outcome<NewMediumDraft> draft = readManifest(folder.file(ManifestName), kind);
    if (!draft.ok()) {
        if (draft.message.empty()) fault("a manifest was refused without a sentence");
        return;
    }
    spaceOf(draft.value);
    if (withinWrittenSize(draft.value)) writeAndCheckNewMedium(draft.value, folder.file("new.img"));
    const std::string again = folder.file("again.json");
    const BrowseResult saved = writeManifest(draft.value, again);
    if (!saved.ok()) fault("a draft read from a manifest is not saved as one: " + saved.message);
    const Outcome<NewMediumDraft> reread = readManifest(again, kind);
    if (!reread.ok()) fault("a saved manifest does not read back: " + reread.message);
}

// Each file as an audio file and as an instrument; what loads goes into a disk and a floppy.
void exerciseLoadedAlone(const PrivateFolder& folder, const std::vector<PackedFile>& files) {
    DraftVolume loaded{"Alone", {}};
    for (const PackedFile& file : files) {
        for (DraftItemSource source : {DraftItemSource::Audio, DraftItemSource::Instrument}) {
            DraftItem item;
            item.source = source;
            item.file = folder.file(file.name);
            const BrowseResult result = loadDraftItem(item);
            if (result.ok()) loaded.items.push_back(std::move(item));
            else if (result.message.empty()) fault("'" + file.name + "' was refused without a sentence");
        }
    }
    if (loaded.items.empty()) return;
    NewMediumDraft disk;
    disk.partitions.push_back({"ALONE", std::nullopt, {loaded}});
    writeAndCheckNewMedium(disk, folder.file("alone-disk.img"));
    NewMediumDraft floppy;
    floppy.kind = DraftKind::Floppy;
    floppy.label = "ALONE";
    floppy.partitions.push_back({"", std::nullopt, {std::move(loaded)}});
    writeAndCheckNewMedium(floppy, folder.file("alone-floppy.img"));
}

}  // namespace

void exerciseManifest(const std::string& input) {
    std::string manifest;
    const std::vector<PackedFile> files = unpack(input, manifest);
    const PrivateFolder folder;
    for (const PackedFile& file : files) writeInto(folder, file.name, file.bytes);
    if (namesOnlyPrivateFiles(manifest)) {
        writeInto(folder, ManifestName, manifest);
        // A floppy's manifest has no partitions; reading one as the other kind is refused.
        exerciseManifestFile(folder, manifest.find("\"partitions\"") != std::string::npos ? DraftKind::Disk
                                                                                          : DraftKind::Floppy);
    }
    exerciseLoadedAlone(folder, files);
}

}  // namespace fuzzing
