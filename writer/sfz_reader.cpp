// SPDX-License-Identifier: MIT
#include "writer/sfz_reader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <utility>

#include "image/c_format.h"
#include "image/unexpected_error.h"
#include "writer/input_file.h"

namespace zeth {

namespace {

// Turns SFZ text into a flat list of regions, each with its inherited settings already merged in.
// SfzSource first splices included files into one run of lines, strips comments and applies
// defines; SfzParser then walks those lines and stores opcodes per header level. A region is built
// only when the next header or the end of the lines closes it, because its opcodes follow its
// header. RegionValues hands out the merged opcodes by name, and what remains, apart from neutral
// values, is named in a note. Lines and settings carry their file and line number throughout,
// since errors must name both.
constexpr uint64_t MostSfzBytes = 16 * 1024 * 1024;
constexpr int MostIncludeDepth = 16;
constexpr size_t MostIncludedFiles = 256;  // a file that includes itself twice would double at each level
constexpr int HighestKey = 127, HighestVelocity = 127;
constexpr int SemitonesPerOctave = 12;

// One line of the instrument's text after comments, #define and #include: where it stands.
struct SourceLine {
    // For included text this is the included file and `number` counts within it, so errors point
    // to where the line was written rather than to the #include.
    std::string file;
    unsigned number = 0;
    std::string text;
};

// `why` is appended after the formatting, so a '%' in text quoted from the instrument is not read
// as a format directive.
[[noreturn]] void refuseAt(const std::string& file, unsigned line, const std::string& why) {
    raiseUnexpectedError(formattedC("'%s' line %u: ", file.c_str(), line) + why);
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must return here, as substr from npos would throw.
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// --- comments, #define and #include -----------------------------------------------------

// The text of the files an instrument is made of, line by line, with its defines applied.
class SfzSource {
public:
    explicit SfzSource(std::string folder) : folder(std::move(folder)) {}

    // Recurses through addText, addLine and addInclude, so the InputFile of a parent still exists
    // while its includes are read.
    void addFile(const std::string& path, int depth) {
        const InputFile file(path);
        // Listed before the text is processed, so the limit in addInclude also counts the files
        // still being read, and parents come before their includes.
        files.push_back(path);
        addText(file.readAll(MostSfzBytes, "SFZ file"), path, depth);
    }

    void addText(const std::string& text, const std::string& file, int depth) {
        bool inComment = false;
        unsigned number = 0;
        size_t start = 0;
        // With `<=`, a text ending in a newline gives one more, empty line, which holds no
        // opcodes. The loop still ends, because after the last line `start` is one past the size.
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            ++number;
            addLine(withoutComments(text.substr(start, end - start), inComment), file, number, depth);
            start = end + 1;
        }
    }

    // Included lines stand where their #include stood, since addInclude adds them before the next
    // line is looked at.
    std::vector<SourceLine> lines;
    // One entry per read, so a file included twice is listed twice. Text given to parseSfz is not
    // listed itself, only what it includes.
    std::vector<std::string> files;

private:
    // `line` without its comments; `inComment` carries a /* */ comment on to the next line.
    static std::string withoutComments(const std::string& line, bool& inComment) {
        std::string kept;
        for (size_t i = 0; i < line.size(); ++i) {
            if (inComment) {
                if (line.compare(i, 2, "*/") == 0) inComment = false, ++i;
            } else if (line.compare(i, 2, "//") == 0) {
                break;
            } else if (line.compare(i, 2, "/*") == 0) {
                inComment = true, ++i;
            } else {
                kept += line[i];
            }
        }
        return kept;
    }

    std::string withDefines(std::string text) const {
        for (const auto& [name, value] : defines) {
            // The search resumes behind the inserted value, so a value that contains its own name
            // is not expanded without end. As longer names go first, a value may itself use a
            // shorter name, which is replaced on a later turn.
            for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
                text.replace(at, name.size(), value);
        }
        return text;
    }

    void addLine(const std::string& raw, const std::string& file, unsigned number, int depth) {
        const std::string text = trimmed(raw);
        // Tested before defines are applied. With $KEY defined as 60, "#define $KEYLOW 36" would
        // otherwise become "#define 60LOW 36" and be refused.
        if (text.rfind("#define", 0) == 0) return addDefine(text, file, number);
        const std::string line = withDefines(raw);
        // Tested after defines are applied, so the quoted file name may contain them.
        if (trimmed(line).rfind("#include", 0) == 0) return addInclude(trimmed(line), file, number, depth);
        if (!text.empty() && text[0] == '#')
            refuseAt(file, number, "'" + text.substr(0, text.find_first_of(" \t")) + "' is not a directive SFZ files hold "
                                   "(#define and #include are).");
        lines.push_back({file, number, line});
    }

    void addDefine(const std::string& text, const std::string& file, unsigned number) {
        const std::string rest = trimmed(text.substr(7));
        const size_t space = rest.find_first_of(" \t");
        const std::string name = rest.substr(0, space);
        // The name must not be empty: withDefines would find an empty name at every position and
        // keep inserting. A lone "$" is refused too.
        if (name.size() < 2 || name[0] != '$' || space == std::string::npos)
            refuseAt(file, number, "#define takes a name starting with '$' and a value.");
        // The value is never empty: `rest` is trimmed, so something other than a blank follows the
        // blank found in it.
        defines.emplace_back(name, trimmed(rest.substr(space)));
        // The longest name first, so that "$VEL" never takes the start of "$VELHIGH".
        std::stable_sort(defines.begin(), defines.end(),
                         [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    }

    void addInclude(const std::string& text, const std::string& file, unsigned number, int depth) {
        const size_t open = text.find('"');
        // A missing opening quote passes npos on, so the one test below catches both a missing
        // opening and a missing closing quote.
        const size_t close = open == std::string::npos ? open : text.find('"', open + 1);
        if (close == std::string::npos) refuseAt(file, number, "#include takes a file name in double quotes.");
        // The instrument itself is at depth 0. A file at depth 15 may still include one at depth
        // 16, but an #include in that one is refused.
        if (depth >= MostIncludeDepth)
            refuseAt(file, number, formattedC("#include goes deeper than %d files; do the files include each other?",
                                              MostIncludeDepth));
        if (files.size() >= MostIncludedFiles)
            refuseAt(file, number, formattedC("#include reads more than %zu files; do the files include each other?",
                                              MostIncludedFiles));
        std::string name = text.substr(open + 1, close - open - 1);
        std::replace(name.begin(), name.end(), '\\', '/');
        // Joined to the instrument's folder even when the #include stands in a file of another
        // folder. The normal form is worked out from the text alone: "keys/../a.sfz" becomes
        // "a.sfz".
        addFile((std::filesystem::path(folder) / name).lexically_normal().string(), depth + 1);
    }

    std::string folder;  // includes are found from the instrument's own folder
    std::vector<std::pair<std::string, std::string>> defines;
};

// --- headers and opcodes ------------------------------------------------------------------

enum class Level { Control, Global, Master, Group, Region, Other };

// Tells two cases apart: a known header whose content is ignored gives Level::Other, while an
// unknown name gives nullopt, which openHeader refuses. Names must match in lower case.
std::optional<Level> levelOf(const std::string& header) {
    static const std::map<std::string, Level> levels = {
        {"control", Level::Control}, {"global", Level::Global}, {"master", Level::Master}, {"group", Level::Group},
        {"region", Level::Region},   {"curve", Level::Other},   {"effect", Level::Other},  {"midi", Level::Other},
        {"sample", Level::Other}};
    const auto found = levels.find(header);
    if (found == levels.end()) return std::nullopt;
    return found->second;
}

// An opcode's value where it was set.
struct Setting {
    // The place is kept with each value because a bad one is noticed only when a region closes,
    // perhaps many lines later and in another file.
    std::string value;
    unsigned line = 0;
    std::string file;
};
using Opcodes = std::map<std::string, Setting>;

// The names some players read for the same opcode.
std::string canonicalName(const std::string& name) {
    // Applied before an opcode is stored, so "loopend" in a region replaces "loop_end" inherited
    // from its group instead of standing beside it.
    if (name == "loopstart") return "loop_start";
    if (name == "loopend") return "loop_end";
    if (name == "loopmode") return "loop_mode";
    return name;
}

// Opcodes whose value may hold spaces: it runs to the next opcode or header, or the line's end.
bool takesSpaces(const std::string& name) { return name == "sample" || name == "default_path"; }

// Where a value with spaces ends: before " name=" or "<".
size_t spacedValueEnd(const std::string& text, size_t from) {
    // In "sample=Grand C4.wav lokey=60" the search starts at 7. The blank at 12 is followed by
    // "C4", which ends at '.' and not '=', so it belongs to the value. The blank at 19 is followed
    // by "lokey=", so 19 is returned and the value is "Grand C4.wav".
    for (size_t i = from; i < text.size(); ++i) {
        if (text[i] == '<') return i;
        if (!std::isspace(static_cast<unsigned char>(text[i]))) continue;
        size_t j = i;
        while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        size_t k = j;
        while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_')) ++k;
        if (k > j && k < text.size() && text[k] == '=') return i;
    }
    return text.size();
}

// What the parser gathers before instrumentOf gives it its final form. `leftOut` is a set, so an
// opcode used by many regions is named once, and the names come out sorted.
struct Interpreted {
    std::vector<SfzRegion> regions;
    std::set<std::string> leftOut;  // opcodes the sounds have no place for
    std::vector<std::string> notes;
};

// Keeps one set of opcodes per header level plus at most one open region. An object serves for a
// single parse, which moves the results out.
class SfzParser {
public:
    explicit SfzParser(std::string folder) : folder(std::move(folder)) {}

    Interpreted parse(const std::vector<SourceLine>& lines) {
        for (const SourceLine& line : lines) parseLine(line);
        // The last region has no header after it to close it; without this call it would be lost.
        closeRegion();
        return std::move(interpreted);
    }

private:
    // Headers and opcodes may share a line in any number, as in "<group>lovel=20 <region>key=60".
    // State lives in the members, so a region's opcodes may spread over many lines.
    void parseLine(const SourceLine& line) {
        const std::string& text = line.text;
        size_t at = 0;
        while (at < text.size()) {
            if (std::isspace(static_cast<unsigned char>(text[at]))) {
                ++at;
            } else if (text[at] == '<') {
                const size_t close = text.find('>', at);
                if (close == std::string::npos) refuseAt(line.file, line.number, "a header's '<' has no '>'.");
                openHeader(text.substr(at + 1, close - at - 1), line);
                at = close + 1;
            } else {
                at = parseOpcode(line, at);
            }
        }
    }

    size_t parseOpcode(const SourceLine& line, size_t at) {
        const std::string& text = line.text;
        const size_t equals = text.find('=', at);
        const size_t space = text.find_first_of(" \t\r", at);
        // A blank before the '=' means the word at `at` has no '=' of its own: in "loud key=60"
        // the word "loud" is refused, not joined with "key".
        if (equals == std::string::npos || (space != std::string::npos && space < equals))
            refuseAt(line.file, line.number,
                     "'" + text.substr(at, space == std::string::npos ? std::string::npos : space - at) +
                         "' is no opcode (name=value).");
        const std::string name = canonicalName(text.substr(at, equals - at));
        const size_t valueStart = equals + 1;
        // Other values end at a blank or at '<', so "key=60<region>" still starts a header.
        size_t valueEnd = takesSpaces(name) ? spacedValueEnd(text, valueStart) : text.find_first_of(" \t\r<", valueStart);
        if (valueEnd == std::string::npos) valueEnd = text.size();
        setOpcode(name, trimmed(text.substr(valueStart, valueEnd - valueStart)), line);
        // The blank or '<' that ended the value is not consumed; parseLine deals with it next.
        return valueEnd;
    }

    void openHeader(const std::string& header, const SourceLine& line) {
        const std::optional<Level> level = levelOf(header);
        if (!level) refuseAt(line.file, line.number, "<" + header + "> is not an SFZ header.");
        // Must come before `current` changes and any level is cleared: the region being closed
        // still needs the opcodes of the levels that stood above it.
        closeRegion();
        current = *level;
        switch (current) {
        // A new header drops the opcodes of its own level and of the levels below it, so nothing
        // of an earlier group reaches regions under a new <global> or <master>.
        case Level::Global: global.clear(), master.clear(), group.clear(); break;
        case Level::Master: master.clear(), group.clear(); break;
        case Level::Group: group.clear(); break;
        case Level::Region:
            region.clear();
            regionOpen = true;
            // Kept because the region is built later, when the parser stands on another line, yet
            // its errors and notes must name its header.
            regionLine = line;
            break;
        case Level::Control:
        case Level::Other: break;
        }
        if (current == Level::Other) interpreted.notes.push_back(formattedC("'%s' line %u: <%s> and its opcodes were left out.",
                                                                     line.file.c_str(), line.number, header.c_str()));
    }

    void setOpcode(const std::string& name, const std::string& value, const SourceLine& line) {
        const Setting setting{value, line.number, line.file};
        switch (current) {
        case Level::Control:
            // Held outside the levels, so <global> or <group> does not reset it. A region uses the
            // value that stands when it closes, so a later <control> does not affect it.
            if (name == "default_path") defaultPath = value;
            else interpreted.leftOut.insert(name);
            return;
        case Level::Global: global[name] = setting; return;
        case Level::Master: master[name] = setting; return;
        case Level::Group: group[name] = setting; return;
        case Level::Region: region[name] = setting; return;
        case Level::Other: return;
        }
    }

    // The region's opcodes over its group's, master's and global's.
    Opcodes merged() const {
        // Starts from the widest level and lets narrower ones overwrite it: with lovel=1 in
        // <global>, lovel=20 in <group> and none in the region, the region gets 20.
        Opcodes all = global;
        for (const Opcodes* level : {&master, &group, &region})
            for (const auto& [name, setting] : *level) all[name] = setting;
        return all;
    }

    // Defined further down, after RegionValues and the readers it uses.
    void closeRegion();

    std::string folder;
    Interpreted interpreted;
    // Opcodes that stand before any header count as global.
    Level current = Level::Global;
    Opcodes global, master, group, region;
    std::string defaultPath;
    bool regionOpen = false;
    SourceLine regionLine;
};

// --- values -----------------------------------------------------------------------------

std::optional<long long> integerOf(const std::string& text) {
    long long value = 0;
    const char* first = text.data();
    // from_chars does not accept a leading '+', so it is stepped over here.
    if (!text.empty() && text[0] == '+') ++first;
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    // The whole text must be the number: "60x" gives none, as do empty text and a number too large
    // for long long.
    if (error != std::errc() || end != text.data() + text.size() || first == end) return std::nullopt;
    return value;
}

std::optional<double> numberOf(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Trailing characters make the text no number, so "3dB" is refused and not read as 3.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

[[noreturn]] void refuseValue(const std::string& name, const Setting& setting, const char* expected) {
    refuseAt(setting.file, setting.line, name + "=" + setting.value + " is not " + expected + ".");
}

// Reads the opcodes of one region, taking each it knows out of the set.
class RegionValues {
public:
    explicit RegionValues(Opcodes opcodes) : opcodes(std::move(opcodes)) {}

    // Moves the opcode from `opcodes` to `taken`, so left() no longer reports it. A second call
    // for the same name returns null. The pointer stays good for the life of this object, as map
    // entries do not move when others are added.
    const Setting* take(const std::string& name) {
        const auto found = opcodes.find(name);
        if (found == opcodes.end()) return nullptr;
        taken[name] = found->second;
        opcodes.erase(found);
        return &taken[name];
    }

    std::optional<int> key(const std::string& name) {
        const Setting* setting = take(name);
        if (!setting) return std::nullopt;
        // Handled before sfzKeyOf, which accepts no negative number; callers must deal with -1
        // themselves.
        if (setting->value == "-1") return -1;  // plays no key
        const std::optional<int> key = sfzKeyOf(setting->value);
        if (!key) refuseValue(name, *setting, "a key (a number 0-127 or a note name such as c4 or f#3)");
        return key;
    }

    // Both bounds are allowed values. Callers rely on them when they narrow the result to a
    // smaller type.
    std::optional<long long> integer(const std::string& name, long long lowest, long long highest) {
        const Setting* setting = take(name);
        if (!setting) return std::nullopt;
        const std::optional<long long> value = integerOf(setting->value);
        if (!value || *value < lowest || *value > highest)
            refuseValue(name, *setting, formattedC("a whole number from %lld to %lld", lowest, highest).c_str());
        return value;
    }

    std::optional<double> number(const std::string& name) {
        const Setting* setting = take(name);
        if (!setting) return std::nullopt;
        const std::optional<double> value = numberOf(setting->value);
        if (!value) refuseValue(name, *setting, "a number");
        return value;
    }

    // The names left, each set to something other than its neutral value.
    std::vector<std::string> left() const {
        // Meaningful only after every reader has taken its opcodes; one not yet taken would be
        // reported as left out.
        std::vector<std::string> names;
        for (const auto& [name, setting] : opcodes)
            if (!isNeutral(name, setting.value)) names.push_back(name);
        return names;
    }

private:
    // Values that ask nothing of a player, as this program's own exports write them.
    static bool isNeutral(const std::string& name, const std::string& value) {
        const std::optional<double> number = numberOf(value);
        // An opcode at its neutral value loses nothing by being dropped, so "volume=0" or
        // "pan=0.0" gives no note, whereas "volume=-6" does.
        if (name == "volume" || name == "pan") return number && *number == 0;
        return false;
    }

    Opcodes opcodes;
    std::map<std::string, Setting> taken;
};

std::optional<SfzLoopMode> loopModeOf(const std::string& text) {
    if (text == "no_loop") return SfzLoopMode::NoLoop;
    if (text == "one_shot") return SfzLoopMode::OneShot;
    if (text == "loop_continuous") return SfzLoopMode::Continuous;
    if (text == "loop_sustain") return SfzLoopMode::Sustain;
    return std::nullopt;
}

// The sample's file: a path relative to the instrument's folder (or an absolute one), '\' as '/'.
std::string samplePathOf(const std::string& folder, const std::string& defaultPath, const std::string& sample) {
    // The default path is put in front as plain text, not as a folder: "Piano_" and "C4.wav" give
    // "Piano_C4.wav". A folder therefore needs its own closing slash.
    std::string joined = defaultPath + sample;
    std::replace(joined.begin(), joined.end(), '\\', '/');
    if (!joined.empty() && joined[0] == '/') return std::filesystem::path(joined).lexically_normal().string();
    return (std::filesystem::path(folder) / joined).lexically_normal().string();
}

void readKeys(RegionValues& values, SfzRegion& made) {
    // "key" sets the range and the root together and is read first, so that lokey, hikey and
    // pitch_keycenter can then override their part of it.
    if (const std::optional<int> key = values.key("key")) {
        made.keyLow = made.keyHigh = uint8_t(std::max(*key, 0));
        made.rootKey = uint8_t(std::max(*key, 0));
        // The fields are unsigned and cannot hold -1, so "no key" is written as a low key above
        // the high one (1 and 0), which closeRegion looks for.
        if (*key < 0) made.keyHigh = 0, made.keyLow = 1;  // plays no key
    }
    const std::optional<int> low = values.key("lokey"), high = values.key("hikey");
    if (low) made.keyLow = uint8_t(std::max(*low, 0));
    if (high) made.keyHigh = *high < 0 ? 0 : uint8_t(*high);
    // A -1 at either end empties the range, whatever the other end says.
    if ((low && *low < 0) || (high && *high < 0)) made.keyHigh = 0, made.keyLow = 1;
    // Not read through key(), because "sample" is allowed here and -1 is not. "sample" clears the
    // root, including one set by "key".
    if (const Setting* center = values.take("pitch_keycenter")) {
        if (center->value == "sample") {
            made.rootKey = std::nullopt;
        } else {
            const std::optional<int> key = sfzKeyOf(center->value);
            if (!key) refuseValue("pitch_keycenter", *center, "a key (a number 0-127, a note name or 'sample')");
            made.rootKey = uint8_t(*key);
        }
    }
}

void readLoop(RegionValues& values, SfzRegion& made) {
    if (const Setting* mode = values.take("loop_mode")) {
        made.loopMode = loopModeOf(mode->value);
        if (!made.loopMode) refuseValue("loop_mode", *mode, "no_loop, one_shot, loop_continuous or loop_sustain");
    }
    // The largest 32-bit frame number, 4294967295. The lower bound of 0 makes the casts to
    // uint64_t below keep the value.
    constexpr long long MostFrame = (1ll << 32) - 1;
    if (const auto start = values.integer("loop_start", 0, MostFrame)) made.loopStart = uint64_t(*start);
    if (const auto end = values.integer("loop_end", 0, MostFrame)) made.loopEnd = uint64_t(*end);
    if (const auto offset = values.integer("offset", 0, MostFrame)) made.offset = uint64_t(*offset);
    if (const auto end = values.integer("end", 0, MostFrame)) made.end = uint64_t(*end);
    if (const Setting* direction = values.take("direction")) {
        if (direction->value != "forward" && direction->value != "reverse")
            refuseValue("direction", *direction, "forward or reverse");
        made.reverse = direction->value == "reverse";
    }
}

// Builds the open region from its merged opcodes, or does nothing when none is open, which lets
// openHeader call it at every header. The region is then added, left out with a note, or refused
// with an error.
void SfzParser::closeRegion() {
    if (!regionOpen) return;
    regionOpen = false;
    RegionValues values(merged());
    SfzRegion made;
    made.file = regionLine.file;
    made.line = regionLine.number;
    const Setting* sample = values.take("sample");
    if (!sample || sample->value.empty())
        refuseAt(regionLine.file, regionLine.number, "the region names no sample.");
    // Returns before other opcodes are read, so their values are not checked and none of them is
    // named as left out. The value is known not to be empty here.
    if (sample->value[0] == '*') {
        interpreted.notes.push_back(formattedC("'%s' line %u: the region plays the player's own '%s', no sample file; "
                                              "it was left out.",
                                              regionLine.file.c_str(), regionLine.number, sample->value.c_str()));
        return;
    }
    made.sample = samplePathOf(folder, defaultPath, sample->value);
    readKeys(values, made);
    if (const auto low = values.integer("lovel", 0, HighestVelocity)) made.velocityLow = uint8_t(*low);
    if (const auto high = values.integer("hivel", 0, HighestVelocity)) made.velocityHigh = uint8_t(*high);
    if (const auto transpose = values.integer("transpose", -HighestKey, HighestKey)) made.transpose = int(*transpose);
    if (const auto tune = values.number("tune")) made.tuneCents = *tune;
    readLoop(values, made);
    // Must follow all the readers above. It runs before the range test, so opcodes of a region
    // that plays nothing are named as well.
    for (const std::string& name : values.left()) interpreted.leftOut.insert(name);
    // Catches the 1 and 0 that readKeys sets for "no key" as well as ranges given the wrong way
    // round, such as lovel=100 with hivel=50.
    if (made.keyLow > made.keyHigh || made.velocityLow > made.velocityHigh) {
        interpreted.notes.push_back(formattedC("'%s' line %u: the region plays no key or no velocity; it was left out.",
                                              regionLine.file.c_str(), regionLine.number));
        return;
    }
    interpreted.regions.push_back(std::move(made));
}

// Expects at least one name; the caller tests for that. The wording follows whether there is one
// or several.
std::string leftOutNote(const std::string& path, const std::set<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return "'" + path + "': the sampler's sounds keep no " + (names.size() == 1 ? "value of the opcode " : "values of the opcodes ") +
           list + "; " + (names.size() == 1 ? "it was" : "they were") + " left out.";
}

SfzInstrument instrumentOf(Interpreted interpreted, const std::string& path, std::vector<std::string> files) {
    SfzInstrument instrument;
    instrument.files = std::move(files);
    // Only the last extension goes: "Piano.v2.sfz" gives "Piano.v2".
    instrument.name = std::filesystem::path(path).stem().string();
    instrument.regions = std::move(interpreted.regions);
    instrument.notes = std::move(interpreted.notes);
    if (!interpreted.leftOut.empty()) instrument.notes.push_back(leftOutNote(path, interpreted.leftOut));
    return instrument;
}

// Empty for a bare file name; joining a relative name to an empty folder leaves that name as it
// is.
std::string folderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

std::optional<int> sfzKeyOf(const std::string& text) {
    // Plain numbers come first. A number out of range is refused at once and not tried as a note
    // name.
    if (const std::optional<long long> number = integerOf(text)) {
        if (*number < 0 || *number > HighestKey) return std::nullopt;
        return int(*number);
    }
    // Semitones above C within one octave, listed from a because the letter is the index.
    static const int pitches[] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (text.size() < 2) return std::nullopt;
    const char letter = char(std::tolower(static_cast<unsigned char>(text[0])));
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int pitch = pitches[letter - 'a'];
    size_t at = 1;
    if (text[at] == '#') ++pitch, ++at;
    else if (text[at] == 'b' && at + 1 < text.size()) --pitch, ++at;
    const std::optional<long long> octave = integerOf(text.substr(at));
    if (!octave || *octave < -1 || *octave > 9) return std::nullopt;
    // Octave -1 starts at key 0, hence the + 1: "f#3" is 4 * 12 + 6 = 54 and "g9" is 10 * 12 + 7 =
    // 127.
    const long long key = (*octave + 1) * SemitonesPerOctave + pitch;
    // Needed although the octave was checked: "g#9" comes to 128 and "cb-1" to -1.
    if (key < 0 || key > HighestKey) return std::nullopt;
    return int(key);
}

// Starts at depth 0 like readSfz, but `path` itself is not read; it only gives the folder, the
// instrument's name and the file named in messages.
SfzInstrument parseSfz(const std::string& text, const std::string& path) {
    SfzSource source(folderOf(path));
    source.addText(text, path, 0);
    return instrumentOf(SfzParser(folderOf(path)).parse(source.lines), path, std::move(source.files));
}

SfzInstrument readSfz(const std::string& path) {
    SfzSource source(folderOf(path));
    // Must finish before parsing starts, since it fills both the lines and the list of files used
    // below.
    source.addFile(path, 0);
    return instrumentOf(SfzParser(folderOf(path)).parse(source.lines), path, std::move(source.files));
}

}  // namespace zeth
