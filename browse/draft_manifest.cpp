// SPDX-License-Identifier: MIT
// Manifests of new media: JSON documents naming the partitions, volumes and items of a new disk
// or floppy, their files relative to the manifest's folder.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "browse/new_medium_draft.h"
#include "browse/opened_medium.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "writer/disk_layout.h"

namespace zeth {

namespace {

using Json = nlohmann::json;

constexpr uint64_t SizeUnit = 1024;
constexpr int HighestKey = 127;
constexpr int FineTuneLimit = 63;
constexpr int HighestLoopMode = 5;
constexpr int HighestPreset = 0xffff;
constexpr uint64_t LargestManifest = 16 << 20;  // far beyond any manifest written by hand
constexpr const char* DefaultPartitionName = "New Partition";
constexpr const char* DefaultVolumeName = "New Volume";

// A manifest's mistake, said at the place it was found; caught where the manifest is read.
struct ManifestMistake {
    std::string sentence;
};

[[noreturn]] void mistake(const std::string& sentence) { throw ManifestMistake{sentence}; }

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// The keys `object` may hold, else a mistake naming the first other; `what` names the object.
void allowKeys(const Json& object, const std::vector<std::string>& keys, const std::string& what) {
    for (const auto& [key, value] : object.items()) {
        (void)value;
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        std::string known;
        for (const std::string& allowed : keys) known += (known.empty() ? "" : ", ") + quoted(allowed);
        mistake("unknown key " + quoted(key) + " (" + what + " takes " + known + ")");
    }
}

// `value` when it is an object holding only `keys`, else a mistake; `what` names it.
const Json& objectWith(const Json& value, const std::string& what, const std::vector<std::string>& keys) {
    if (!value.is_object()) mistake(what + " must be a JSON object");
    allowKeys(value, keys, what);
    return value;
}

std::string textOf(const Json& object, const std::string& key) {
    const Json& value = object.at(key);
    if (!value.is_string()) mistake(quoted(key) + " must be a text");
    return value.get<std::string>();
}

int64_t wholeNumberOf(const Json& object, const std::string& key, int64_t lowest, int64_t highest) {
    const Json& value = object.at(key);
    if (!value.is_number_integer() || value.get<int64_t>() < lowest || value.get<int64_t>() > highest ||
        (value.is_number_unsigned() && value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())))
        mistake(quoted(key) + " must be a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest));
    return value.get<int64_t>();
}

// "128M", "64K", "1G" (powers of 1024) or a number of bytes.
uint64_t sizeOf(const Json& value) {
    const std::string bad = "a size is a number of bytes, or one with K, M or G (\"128M\")";
    if (value.is_number_unsigned()) return value.get<uint64_t>();
    if (!value.is_string()) mistake(bad);
    const std::string text = value.get<std::string>();
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    const std::string unit = text.substr(digits);
    const int shifts = unit.empty() ? 0 : unit == "K" || unit == "k" ? 1 : unit == "M" || unit == "m" ? 2 : unit == "G" || unit == "g" ? 3 : -1;
    if (digits == 0 || shifts < 0 || digits > 15) mistake("size '" + text + "' is not a size: " + bad);
    uint64_t bytes = std::stoull(text.substr(0, digits));
    for (int i = 0; i < shifts; ++i) {
        if (bytes > std::numeric_limits<uint64_t>::max() / SizeUnit) mistake("size '" + text + "' is larger than any disk");
        bytes *= SizeUnit;
    }
    return bytes;
}

std::optional<uint64_t> optionalSize(const Json& object) {
    if (!object.contains("size")) return std::nullopt;
    return sizeOf(object.at("size"));
}

// The manifest's folder, against which its file names are read.
std::string folderOf(const std::string& path) {
    const std::string absolute = absolutePath(path);
    return absolute.substr(0, absolute.rfind('/') + 1);
}

std::string fileOf(const std::string& name, const std::string& folder) {
    if (name.empty()) mistake("a file name is empty");
    return name[0] == '/' ? name : folder + name;
}

DraftItem copyItem(const Json& item, const std::string& folder) {
    allowKeys(item, {"copy", "path"}, "a copy");
    if (!item.contains("path")) mistake("a copy needs its \"path\" in the medium, as the other commands take it");
    DraftItem made;
    made.source = DraftItemSource::Copy;
    made.file = fileOf(textOf(item, "copy"), folder);
    made.path = textOf(item, "path");
    return made;
}

DraftLoop loopOf(const Json& item) {
    const Json& loop = objectWith(item.at("loop"), "a loop", {"start", "length", "mode"});
    if (!loop.contains("start") || !loop.contains("length")) mistake("a loop needs its \"start\" and \"length\" in frames");
    DraftLoop made;
    made.start = uint32_t(wholeNumberOf(loop, "start", 0, std::numeric_limits<uint32_t>::max()));
    made.length = uint32_t(wholeNumberOf(loop, "length", 1, std::numeric_limits<uint32_t>::max()));
    if (loop.contains("mode")) made.mode = *samplerLoopModeOf(int(wholeNumberOf(loop, "mode", 0, HighestLoopMode)));
    return made;
}

DraftItem audioItem(const Json& item, const std::string& folder) {
    allowKeys(item, {"audio", "name", "key", "fine", "loop"}, "an audio item");
    DraftItem made;
    made.source = DraftItemSource::Audio;
    made.file = fileOf(textOf(item, "audio"), folder);
    if (item.contains("name")) made.name = textOf(item, "name");
    if (item.contains("key")) made.key = int(wholeNumberOf(item, "key", 0, HighestKey));
    if (item.contains("fine")) made.fine = int(wholeNumberOf(item, "fine", -FineTuneLimit, FineTuneLimit));
    if (item.contains("loop")) made.loop = loopOf(item);
    return made;
}

DraftItem instrumentItem(const Json& item, const std::string& folder) {
    allowKeys(item, {"instrument", "preset", "program"}, "an instrument");
    DraftItem made;
    made.source = DraftItemSource::Instrument;
    made.file = fileOf(textOf(item, "instrument"), folder);
    if (item.contains("preset")) made.preset = int(wholeNumberOf(item, "preset", 0, HighestPreset));
    if (item.contains("program")) {
        if (!item.at("program").is_boolean()) mistake("\"program\" must be true or false");
        made.program = item.at("program").get<bool>();
    }
    return made;
}

DraftItem itemOf(const Json& value, const std::string& folder) {
    if (!value.is_object()) mistake("an item must be a JSON object");
    const Json& item = value;
    const int kinds = int(item.contains("copy")) + int(item.contains("audio")) + int(item.contains("instrument"));
    if (kinds != 1) mistake("an item is one of \"copy\", \"audio\" or \"instrument\"");
    if (item.contains("copy")) return copyItem(item, folder);
    if (item.contains("audio")) return audioItem(item, folder);
    return instrumentItem(item, folder);
}

// Reads a manifest's parts, saying where each mistake lies.
class ManifestReader {
public:
    ManifestReader(std::string shownPath, std::string manifestFolder)
        : shown(std::move(shownPath)), folder(std::move(manifestFolder)) {}

    NewMediumDraft disk(const Json& document);
    NewMediumDraft floppy(const Json& document);

private:
    DraftPartition partitionOf(const Json& value, size_t number);
    DraftVolume volumeOf(const Json& value, const std::string& partitionPlace, size_t number);
    std::vector<DraftItem> itemsOf(const Json& object, const std::string& where);
    // Runs `read`; a mistake in it is said at `where`.
    template <class Read>
    auto at(const std::string& where, Read&& read) -> decltype(read());

    std::string shown;
    std::string folder;
    CopySources sources;  // every medium the manifest copies from, opened once
};

template <class Read>
auto ManifestReader::at(const std::string& where, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const ManifestMistake& wrong) {
        // A sentence that has its place already came from further in.
        if (wrong.sentence.compare(0, 10, "Manifest '") == 0) throw;
        mistake("Manifest '" + shown + "'" + where + ": " + wrong.sentence);
    }
}

std::vector<DraftItem> ManifestReader::itemsOf(const Json& object, const std::string& where) {
    std::vector<DraftItem> items;
    const Json& listed = object.contains("items") ? object.at("items") : Json::array();
    at(where, [&] {
        if (!listed.is_array()) mistake("\"items\" must be a list");
    });
    for (size_t i = 0; i < listed.size(); ++i) {
        const std::string place = where + ", item " + std::to_string(i + 1);
        DraftItem item = at(place, [&] { return itemOf(listed[i], folder); });
        const BrowseResult loaded = loadDraftItemWith(item, sources);
        if (!loaded.ok()) at(place, [&] { mistake(loaded.message); });
        items.push_back(std::move(item));
    }
    return items;
}

DraftVolume ManifestReader::volumeOf(const Json& value, const std::string& partitionPlace, size_t number) {
    DraftVolume volume;
    at(partitionPlace + ", volume " + std::to_string(number), [&] {
        objectWith(value, "a volume", {"name", "items"});
        volume.name = value.contains("name") ? textOf(value, "name") : DefaultVolumeName;
    });
    volume.items = itemsOf(value, partitionPlace + ", volume '" + volume.name + "'");
    return volume;
}

DraftPartition ManifestReader::partitionOf(const Json& value, size_t number) {
    DraftPartition partition;
    const std::string where = ", partition " + std::to_string(number);
    const Json* volumes = nullptr;
    at(where, [&] {
        objectWith(value, "a partition", {"name", "size", "volumes"});
        partition.name = value.contains("name") ? textOf(value, "name") : DefaultPartitionName;
        partition.sizeBytes = optionalSize(value);
        if (!value.contains("volumes") || !value.at("volumes").is_array() || value.at("volumes").empty())
            mistake("a partition needs a list of \"volumes\", at least one");
        volumes = &value.at("volumes");
    });
    for (size_t i = 0; i < volumes->size(); ++i) partition.volumes.push_back(volumeOf((*volumes)[i], where, i + 1));
    return partition;
}

NewMediumDraft ManifestReader::disk(const Json& document) {
    NewMediumDraft draft;
    draft.kind = DraftKind::Disk;
    at("", [&] {
        objectWith(document, "a disk's manifest", {"size", "partitions"});
        draft.sizeBytes = optionalSize(document);
        if (!document.contains("partitions") || !document.at("partitions").is_array())
            mistake("a disk's manifest needs a list of \"partitions\"");
        const size_t count = document.at("partitions").size();
        if (count < 1 || count > MaxPartitions)
            mistake("a disk holds 1 to " + std::to_string(MaxPartitions) + " partitions, not " + std::to_string(count));
    });
    const Json& partitions = document.at("partitions");
    for (size_t i = 0; i < partitions.size(); ++i) draft.partitions.push_back(partitionOf(partitions[i], i + 1));
    return draft;
}

NewMediumDraft ManifestReader::floppy(const Json& document) {
    NewMediumDraft draft;
    draft.kind = DraftKind::Floppy;
    at("", [&] {
        objectWith(document, "a floppy's manifest", {"name", "items"});
        if (document.contains("name")) draft.label = textOf(document, "name");
    });
    DraftVolume volume;
    volume.name = draft.label;
    volume.items = itemsOf(document, "");
    draft.partitions.push_back(DraftPartition{draft.label, std::nullopt, {std::move(volume)}});
    return draft;
}

// The manifest's text, read through the descriptor that lists it as an input of the draft.
Outcome<std::string> manifestText(const std::string& path, std::shared_ptr<const MediumFileRegistration>& listed) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return BrowseResult::failed(couldNotOpenMessage(path));
    listed = std::make_shared<MediumFileRegistration>(
        MediumFileRegistration::ofDescriptor(fd, MediumFileRole::Input, absolutePath(path)));
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() <= LargestManifest) text.append(buffer, size_t(got));
    const int error = errno;
    ::close(fd);
    if (got < 0) return BrowseResult::failed("Could not read '" + path + "': " + std::strerror(error));
    if (text.size() > LargestManifest) return BrowseResult::failed("Manifest '" + path + "' is too long to be a manifest");
    return Outcome<std::string>(std::move(text));
}

// What the JSON reader said, without its own codes.
std::string parserWords(const std::string& what) {
    const size_t close = what.find("] ");
    return close == std::string::npos ? what : what.substr(close + 2);
}

// ---- writing ----

std::string manifestSizeOf(uint64_t bytes) {
    const char* units[] = {"G", "M", "K"};
    for (int i = 0; i < 3; ++i) {
        const uint64_t unit = uint64_t(1) << (10 * (3 - i));
        if (bytes != 0 && bytes % unit == 0) return std::to_string(bytes / unit) + units[i];
    }
    return std::to_string(bytes);
}

std::string relativeName(const std::string& file, const std::string& folder) {
    const std::filesystem::path relative =
        std::filesystem::path(file).lexically_normal().lexically_relative(std::filesystem::path(folder).lexically_normal());
    return relative.empty() ? file : relative.generic_string();
}

Json itemJson(const DraftItem& item, const std::string& folder) {
    Json made = Json::object();
    const std::string file = relativeName(item.file, folder);
    switch (item.source) {
    case DraftItemSource::Copy:
        made["copy"] = file;
        made["path"] = item.path;
        break;
    case DraftItemSource::Audio:
        made["audio"] = file;
        if (item.name) made["name"] = *item.name;
        if (item.key) made["key"] = *item.key;
        if (item.fine) made["fine"] = *item.fine;
        if (item.loop) made["loop"] = {{"start", item.loop->start}, {"length", item.loop->length}, {"mode", int(item.loop->mode)}};
        break;
    case DraftItemSource::Instrument:
        made["instrument"] = file;
        if (item.preset) made["preset"] = *item.preset;
        if (item.program) made["program"] = true;
        break;
    }
    return made;
}

Json itemsJson(const std::vector<DraftItem>& items, const std::string& folder) {
    Json listed = Json::array();
    for (const DraftItem& item : items) listed.push_back(itemJson(item, folder));
    return listed;
}

Json draftJson(const NewMediumDraft& draft, const std::string& folder) {
    if (draft.kind == DraftKind::Floppy) {
        std::vector<DraftItem> items;
        for (const DraftPartition& partition : draft.partitions)
            for (const DraftVolume& volume : partition.volumes) items.insert(items.end(), volume.items.begin(), volume.items.end());
        return {{"name", draft.label}, {"items", itemsJson(items, folder)}};
    }
    Json document = Json::object();
    if (draft.sizeBytes) document["size"] = manifestSizeOf(*draft.sizeBytes);
    Json partitions = Json::array();
    for (const DraftPartition& partition : draft.partitions) {
        Json made = {{"name", partition.name}};
        if (partition.sizeBytes) made["size"] = manifestSizeOf(*partition.sizeBytes);
        Json volumes = Json::array();
        for (const DraftVolume& volume : partition.volumes)
            volumes.push_back({{"name", volume.name}, {"items", itemsJson(volume.items, folder)}});
        made["volumes"] = std::move(volumes);
        partitions.push_back(std::move(made));
    }
    document["partitions"] = std::move(partitions);
    return document;
}

}  // namespace

Outcome<NewMediumDraft> readManifest(const std::string& path, DraftKind kind) {
    std::shared_ptr<const MediumFileRegistration> listed;
    Outcome<std::string> text = manifestText(path, listed);
    if (!text.ok()) return text.result();
    Json document;
    try {
        document = Json::parse(text.value);
    } catch (const Json::parse_error& error) {
        return BrowseResult::failed("Manifest '" + path + "' is not JSON: " + parserWords(error.what()));
    }
    ManifestReader reader(path, folderOf(path));
    try {
        NewMediumDraft draft = kind == DraftKind::Floppy ? reader.floppy(document) : reader.disk(document);
        draft.manifest = std::move(listed);
        return Outcome<NewMediumDraft>(std::move(draft));
    } catch (const ManifestMistake& wrong) {
        return BrowseResult::failed(wrong.sentence);
    }
}

BrowseResult writeManifest(const NewMediumDraft& draft, const std::string& path) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) return output.result();
    const std::string text = draftJson(draft, folderOf(path)).dump(2) + "\n";
    std::FILE* stream = output.value->stream();
    if (!stream || std::fwrite(text.data(), 1, text.size(), stream) != text.size())
        return BrowseResult::failed(couldNotWriteMessage(path, errno));
    return commitOutput(*output.value);
}

}  // namespace zeth
