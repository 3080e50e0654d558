// SPDX-License-Identifier: MIT
#include "image/cd_sheet.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <vector>

namespace zeth {

namespace {

constexpr uint32_t RawSectorBytes = 2352;
constexpr uint32_t Mode2CookedSectorBytes = 2336;
constexpr uint32_t UserDataBytes = 2048;
constexpr uint32_t SyncAndHeaderBytes = 16;
constexpr uint32_t SubheaderBytes = 8;
constexpr uint64_t SectorsPerSecond = 75;
constexpr size_t MostDigits = 12;  // keeps every number far from overflowing 64 bits

std::string upper(std::string text) {
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t first = 0, last = text.size();
    while (first < last && isSpace(text[first])) ++first;
    while (last > first && isSpace(text[last - 1])) --last;
    return text.substr(first, last - first);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // A sheet written on Windows may begin with a UTF-8 byte-order mark.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// A line's words; a double-quoted word may hold spaces.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[at]))) {
            ++at;
        } else if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            const size_t end = close == std::string::npos ? line.size() : close;
            out.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
        } else {
            size_t end = at;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
            out.push_back(line.substr(at, end - at));
            at = end;
        }
    }
    return out;
}

std::optional<uint64_t> decimal(const std::string& text) {
    if (text.empty() || text.size() > MostDigits) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
    }
    return value;
}

// "mm:ss:ff", minutes, seconds and sectors (75 to the second), as a count of sectors.
std::optional<uint64_t> cueTime(const std::string& text) {
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    const auto minutes = decimal(text.substr(0, first));
    const auto seconds = decimal(text.substr(first + 1, second - first - 1));
    const auto sectors = decimal(text.substr(second + 1));
    if (!minutes || !seconds || !sectors || *seconds >= 60 || *sectors >= SectorsPerSecond) return std::nullopt;
    return (*minutes * 60 + *seconds) * SectorsPerSecond + *sectors;
}

enum class ModeWord { Data, Audio, Unknown };

ModeWord cueMode(const std::string& word, CdTrackMode& mode) {
    const std::string name = upper(word);
    if (name == "AUDIO" || name == "CDG") return ModeWord::Audio;
    if (name == "MODE1/2048" || name == "MODE2/2048") {
        mode = CdTrackMode::Mode1Cooked;  // both store the user data alone
    } else if (name == "MODE1/2352") {
        mode = CdTrackMode::Mode1Raw;
    } else if (name == "MODE2/2352") {
        mode = CdTrackMode::Mode2Form1Raw;
    } else if (name == "MODE2/2336") {
        mode = CdTrackMode::Mode2Form1Cooked;
    } else {
        return ModeWord::Unknown;
    }
    return ModeWord::Data;
}

struct SheetTrack {
    unsigned number = 0;
    bool data = false;
    CdTrackMode mode = CdTrackMode::Mode1Raw;
    size_t file = 0;  // which data file: the count of FILE commands before it, or 0
    std::string fileName;
    std::string fileType;
    std::optional<uint64_t> index0, index1;

    // Where the track's stored sectors begin: a track that follows ends there.
    uint64_t storedStart() const { return index0 ? *index0 : index1.value_or(0); }
};

std::string trackText(unsigned number) { return "track " + std::to_string(number); }

// The first data track of `tracks` with its extent up to the next track in the same file.
bool firstDataTrack(const std::vector<SheetTrack>& tracks, CdDataTrack& track, std::string& problem) {
    const auto data = std::find_if(tracks.begin(), tracks.end(), [](const SheetTrack& t) { return t.data; });
    if (data == tracks.end()) {
        problem = "has no data track";
        return false;
    }
    if (!data->index1) {
        problem = "gives " + trackText(data->number) + " no INDEX 01";
        return false;
    }
    track.dataFile = data->fileName;
    track.number = data->number;
    track.mode = data->mode;
    track.firstSector = *data->index1;
    track.sectorCount = 0;
    const auto next = data + 1;
    if (next != tracks.end() && next->file == data->file) {
        const uint64_t end = next->storedStart();
        if (end <= track.firstSector) {
            problem = "gives " + trackText(data->number) + " no sectors before " + trackText(next->number);
            return false;
        }
        track.sectorCount = end - track.firstSector;
    }
    return true;
}

bool readCueTrackLine(const std::vector<std::string>& word, size_t files, const std::string& fileName,
                      const std::string& fileType, std::vector<SheetTrack>& tracks, std::string& problem) {
    const auto number = word.size() >= 3 ? decimal(word[1]) : std::nullopt;
    if (!number || *number > 99) {
        problem = "has a TRACK line without a track number and mode";
        return false;
    }
    if (files == 0) {
        problem = "names no FILE before " + trackText(unsigned(*number));
        return false;
    }
    SheetTrack track;
    track.number = unsigned(*number);
    const ModeWord kind = cueMode(word[2], track.mode);
    if (kind == ModeWord::Unknown) {
        problem = "gives " + trackText(track.number) + " the mode '" + word[2] + "', which is not a CD data or audio mode";
        return false;
    }
    track.data = kind == ModeWord::Data;
    track.file = files;
    track.fileName = fileName;
    track.fileType = fileType;
    tracks.push_back(track);
    return true;
}

bool readCueIndexLine(const std::vector<std::string>& word, std::vector<SheetTrack>& tracks, std::string& problem) {
    const auto number = word.size() >= 3 ? decimal(word[1]) : std::nullopt;
    const auto at = word.size() >= 3 ? cueTime(word[2]) : std::nullopt;
    if (!number || !at) {
        problem = "has an INDEX line without an index number and a time mm:ss:ff";
        return false;
    }
    if (tracks.empty()) {
        problem = "has an INDEX line before any TRACK";
        return false;
    }
    if (*number == 0) tracks.back().index0 = at;
    if (*number == 1) tracks.back().index1 = at;
    return true;
}

std::vector<std::pair<std::string, std::string>> keyValues(const std::vector<std::string>& section) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& line : section) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        out.emplace_back(upper(trimmed(line.substr(0, equals))), trimmed(line.substr(equals + 1)));
    }
    return out;
}

// The sections of an INI-style text by their upper-case names, each with its lines.
std::map<std::string, std::vector<std::string>> sections(const std::string& text) {
    std::map<std::string, std::vector<std::string>> out;
    std::vector<std::string>* current = nullptr;
    for (const std::string& raw : lines(text)) {
        const std::string line = trimmed(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &out[upper(trimmed(line.substr(1, line.size() - 2)))];
        } else if (current && !line.empty()) {
            current->push_back(line);
        }
    }
    return out;
}

}  // namespace

CdSectorLayout sectorLayoutOf(CdTrackMode mode) {
    switch (mode) {
    case CdTrackMode::Mode1Cooked: return {UserDataBytes, 0, 0};
    case CdTrackMode::Mode1Raw: return {RawSectorBytes, SyncAndHeaderBytes, 1};
    case CdTrackMode::Mode2Form1Raw: return {RawSectorBytes, SyncAndHeaderBytes + SubheaderBytes, 2};
    case CdTrackMode::Mode2Form1Cooked: return {Mode2CookedSectorBytes, SubheaderBytes, 0};
    }
    return {UserDataBytes, 0, 0};
}

const char* cdTrackModeName(CdTrackMode mode) {
    switch (mode) {
    case CdTrackMode::Mode1Cooked: return "MODE1/2048";
    case CdTrackMode::Mode1Raw: return "MODE1/2352";
    case CdTrackMode::Mode2Form1Raw: return "MODE2/2352";
    case CdTrackMode::Mode2Form1Cooked: return "MODE2/2336";
    }
    return "";
}

CdSheetKind cdSheetKindOf(const std::string& text) {
    if (text.find('\0') != std::string::npos) return CdSheetKind::None;
    bool file = false, track = false, firstLine = true;
    for (const std::string& line : lines(text)) {
        const std::string content = trimmed(line);
        if (content.empty()) continue;
        if (firstLine && upper(content).rfind("[CLONECD]", 0) == 0) return CdSheetKind::CloneCd;
        firstLine = false;
        const std::vector<std::string> word = words(content);
        const std::string command = upper(word[0]);
        file = file || command == "FILE";
        track = track || command == "TRACK";
    }
    return file && track ? CdSheetKind::Cue : CdSheetKind::None;
}

bool parseCueSheet(const std::string& text, CdDataTrack& track, std::string& problem) {
    std::vector<SheetTrack> tracks;
    size_t files = 0;
    std::string fileName, fileType;
    for (const std::string& line : lines(text)) {
        const std::vector<std::string> word = words(line);
        if (word.empty()) continue;
        const std::string command = upper(word[0]);
        if (command == "FILE") {
            if (word.size() < 2 || word[1].empty()) {
                problem = "has a FILE line without a file name";
                return false;
            }
            ++files;
            fileName = word[1];
            fileType = word.size() >= 3 ? upper(word[2]) : "";
        } else if (command == "TRACK") {
            if (!readCueTrackLine(word, files, fileName, fileType, tracks, problem)) return false;
        } else if (command == "INDEX") {
            if (!readCueIndexLine(word, tracks, problem)) return false;
        }
    }
    if (!firstDataTrack(tracks, track, problem)) return false;
    const auto data = std::find_if(tracks.begin(), tracks.end(), [](const SheetTrack& t) { return t.data; });
    if (!data->fileType.empty() && data->fileType != "BINARY") {
        problem = "names '" + data->fileName + "' as a " + data->fileType + " file; a data track is stored as BINARY";
        return false;
    }
    return true;
}

bool parseCloneCdSheet(const std::string& text, const std::string& dataFile, CdDataTrack& track,
                       std::string& problem) {
    const auto all = sections(text);
    const auto disc = all.find("DISC");
    if (disc != all.end()) {
        for (const auto& [key, value] : keyValues(disc->second)) {
            if (key == "DATATRACKSSCRAMBLED" && value != "0") {
                problem = "describes scrambled data tracks, which this program does not read";
                return false;
            }
        }
    }
    std::map<unsigned, SheetTrack> byNumber;  // in track order
    for (const auto& [name, body] : all) {
        if (name.rfind("TRACK ", 0) != 0) continue;
        const auto number = decimal(trimmed(name.substr(6)));
        if (!number || *number > 99) continue;
        SheetTrack sheetTrack;
        sheetTrack.number = unsigned(*number);
        sheetTrack.fileName = dataFile;
        for (const auto& [key, value] : keyValues(body)) {
            if (key == "MODE") {
                if (value == "1" || value == "2") {
                    sheetTrack.data = true;
                    sheetTrack.mode = value == "1" ? CdTrackMode::Mode1Raw : CdTrackMode::Mode2Form1Raw;
                } else if (value != "0") {
                    problem = "gives " + trackText(sheetTrack.number) + " the mode '" + value +
                              "', which is not a CD data or audio mode";
                    return false;
                }
            } else if (key == "INDEX 0" || key == "INDEX 1") {
                const auto at = decimal(value);
                if (!at) {
                    problem = "gives " + trackText(sheetTrack.number) + " the index '" + value +
                              "', which is not a sector number";
                    return false;
                }
                (key == "INDEX 0" ? sheetTrack.index0 : sheetTrack.index1) = at;
            }
        }
        byNumber[sheetTrack.number] = sheetTrack;
    }
    std::vector<SheetTrack> tracks;
    for (auto& [number, sheetTrack] : byNumber) tracks.push_back(sheetTrack);
    return firstDataTrack(tracks, track, problem);
}

std::vector<std::string> cueSheetFileNames(const std::string& text) {
    std::vector<std::string> names;
    for (const std::string& line : lines(text)) {
        const std::vector<std::string> word = words(line);
        if (word.size() >= 2 && !word[1].empty() && upper(word[0]) == "FILE") names.push_back(word[1]);
    }
    return names;
}

}  // namespace zeth
