// SPDX-License-Identifier: MIT
#include "writer/sf2_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include "audio/sf2_generators.h"
#include "image/c_format.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

// Layout constants of the format.
constexpr uint64_t ChunkHeaderBytes = 8;
// The letters 'RIFF', a 4-byte size and the form type 'sfbk'. The size field counts what follows
// its own 8 bytes, so it includes the form type.
constexpr uint64_t RiffHeaderBytes = 12;
constexpr size_t NameBytes = 20;
// These sizes include bytes that are not decoded here: of a preset header's 38, the name and three
// 16-bit numbers take 26, and the last 12 are skipped.
constexpr size_t PresetHeaderBytes = 38, BagBytes = 4, ModulatorBytes = 10, GeneratorBytes = 4;
constexpr size_t InstrumentHeaderBytes = 22, SampleHeaderBytes = 46;
// The whole 'pdta' list is read into memory at once, so its size is bounded before the buffer is
// made.
constexpr uint64_t MostPresetDataBytes = 64ull * 1024 * 1024;
constexpr uint16_t RomSampleBit = 0x8000, RightSampleBit = 2, LeftSampleBit = 4;
constexpr int64_t CoarseOffsetFrames = 32768;
// An int, so that std::min in rangeOf compares two values of the same type.
constexpr int HighestKey = 127;
// A preset's zones: each of its zones may play an instrument of many; more than this are refused.
constexpr size_t MostPresetZones = 65536;

// Generators that only an instrument zone may hold (a preset zone's are ignored, as the format says).
bool instrumentOnly(uint16_t number) {
    // markUncarried uses this to leave such a generator unreported when it stands in a preset
    // zone.
    switch (number) {
    case GenStartOffset: case GenEndOffset: case GenLoopStartOffset: case GenLoopEndOffset: case GenStartCoarseOffset:
    case GenEndCoarseOffset: case GenLoopStartCoarseOffset: case GenLoopEndCoarseOffset: case GenSampleId: case GenSampleModes:
    case GenOverridingRootKey: case GenKeynum: case GenVelocity: case GenExclusiveClass:
        return true;
    default: return false;
    }
}

// Generators this reader carries into a sound, and the unused and reserved numbers.
bool carriedOrUnused(uint16_t number) {
    switch (number) {
    case GenStartOffset: case GenEndOffset: case GenLoopStartOffset: case GenLoopEndOffset: case GenStartCoarseOffset:
    case GenEndCoarseOffset: case GenInstrument: case GenKeyRange: case GenVelocityRange: case GenLoopStartCoarseOffset:
    case GenLoopEndCoarseOffset: case GenCoarseTune: case GenFineTune: case GenSampleId: case GenSampleModes:
    case GenOverridingRootKey: case 14: case 18: case 19: case 20: case 42: case 49: case 55: case 59: case 60:
        return true;
    default: return false;
    }
}

// Little-endian: bytes 34 12 (hex) give 0x1234. The casts to uint8_t matter where char is signed,
// since a byte of 0x80 or more would otherwise extend its sign over the upper bits. The caller
// must make sure that `at + 1` is inside `bytes`.
uint16_t u16At(const std::string& bytes, size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
uint32_t u32At(const std::string& bytes, size_t at) { return uint32_t(u16At(bytes, at)) | uint32_t(u16At(bytes, at + 2)) << 16; }

// The field has a fixed width and need not hold a null. The name is cut at the first null, if
// there is one, before trailing spaces are dropped, so "Piano  " followed by a null and leftover
// bytes gives "Piano".
std::string nameAt(const std::string& bytes, size_t at) {
    std::string name = bytes.substr(at, NameBytes);
    const size_t end = name.find('\0');
    if (end != std::string::npos) name.resize(end);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// A zone's generators: each given at most once (the last given counts).
using ZoneAmounts = std::array<std::optional<uint16_t>, Sf2GeneratorCount>;

// `local` over `global`.
ZoneAmounts overlaid(const ZoneAmounts& global, const ZoneAmounts& local) {
    // A local amount replaces the global one and is not added to it: global fine tune 10 with
    // local 5 gives 5. Adding happens only between the preset and instrument levels, in zoneOf.
    ZoneAmounts all = global;
    for (size_t i = 0; i < all.size(); ++i)
        if (local[i]) all[i] = local[i];
    return all;
}

// Amounts are stored unsigned and read as two's complement here: 0xFFFF gives -1. A generator that
// is not given counts as 0.
int signedOf(const ZoneAmounts& amounts, uint16_t number) { return amounts[number] ? int(int16_t(*amounts[number])) : 0; }

// Both ends are inclusive, and the default is the full range. A range whose low is above its high
// is empty.
struct Range {
    uint8_t low = 0, high = HighestKey;
};

// A key or velocity range, within 0-127 however the file gives it.
Range rangeOf(const ZoneAmounts& amounts, uint16_t number) {
    if (!amounts[number]) return {};
    // The low byte is the lowest key or velocity and the high byte the highest: 0x7F3C means 60 to
    // 127. Ends given the wrong way round are not swapped, so the range stays empty and
    // PresetZones::add leaves the zone out.
    const int low = *amounts[number] & 0xFF, high = *amounts[number] >> 8;
    return {uint8_t(std::min(low, HighestKey)), uint8_t(std::min(high, HighestKey))};
}

// Ranges that do not meet come out with low above high: 0-60 and 61-127 give low 61 and high 60,
// which is how PresetZones::add recognises a zone that cannot sound.
Range intersected(Range a, Range b) { return {std::max(a.low, b.low), std::min(a.high, b.high)}; }

// Only the two lowest bits count. A missing generator reads as 0, and both 0 and 2 mean no loop.
Sf2SampleMode sampleModeOf(const ZoneAmounts& amounts) {
    switch (amounts[GenSampleModes].value_or(0) & 3) {
    case 1: return Sf2SampleMode::Loop;
    case 3: return Sf2SampleMode::LoopUntilRelease;
    default: return Sf2SampleMode::NoLoop;
    }
}

// The coarse amount counts steps of 32768 frames and both parts are signed: fine -10 with coarse 1
// gives 32758 frames.
int64_t offsetOf(const ZoneAmounts& amounts, uint16_t fine, uint16_t coarse) {
    return signedOf(amounts, fine) + CoarseOffsetFrames * signedOf(amounts, coarse);
}

// One zone of a preset or an instrument: its generators, whether it names what it plays (an
// instrument or a sample), and whether it has modulators.
struct ZoneRecord {
    // An empty entry means "not given", which differs from a given 0: overlaid lets a local 0
    // replace a global amount, but an empty entry lets the global one through.
    ZoneAmounts amounts;
    bool plays = false;
    bool modulated = false;
};

}  // namespace

// Each test looks at one bit, so a ROM sample can also be a left or right one: type 0x8004 is both
// ROM and left.
bool Sf2SampleHeader::isRom() const { return (type & RomSampleBit) != 0; }
bool Sf2SampleHeader::isLeft() const { return (type & LeftSampleBit) != 0; }
bool Sf2SampleHeader::isRight() const { return (type & RightSampleBit) != 0; }

namespace {

// Callers carry on after their checks as if the condition held, so this must not return. The path
// is put in front of `why`, which therefore starts with a verb.
[[noreturn]] void refuse(const std::string& path, const std::string& why) { raiseUnexpectedError("'" + path + "' " + why); }

// The records of one pdta chunk, checked for a whole number of them and the least the format asks.
struct RecordChunk {
    std::string bytes;
    size_t count = 0;
};

// `where` is the chunk's offset and size within `pdta`, already checked by readPresetData to lie
// inside it. The bytes are copied, so the result does not depend on `pdta` staying alive.
RecordChunk recordsOf(const std::string& path, const std::string& pdta, const std::array<uint64_t, 2>& where,
                      const char* id, size_t recordBytes, size_t fewest) {
    RecordChunk chunk;
    chunk.bytes = pdta.substr(size_t(where[0]), size_t(where[1]));
    // For example, a 'phdr' chunk of 80 bytes is refused, as 80 leaves 4 over after two 38-byte
    // records.
    if (chunk.bytes.size() % recordBytes != 0)
        refuse(path, formattedC("is damaged: its '%s' chunk of %zu bytes holds no whole number of %zu-byte records.", id,
                                chunk.bytes.size(), recordBytes));
    chunk.count = chunk.bytes.size() / recordBytes;
    if (chunk.count < fewest)
        refuse(path, formattedC("is damaged: its '%s' chunk holds %zu records, fewer than the %zu it must.", id, chunk.count,
                                fewest));
    return chunk;
}

// The terminal record is kept as the last header, because a header's zones end where the next
// header's begin. The number of real presets or instruments is therefore one less than the size of
// the result.
std::vector<SoundFontFile::Header> headersOf(const RecordChunk& chunk, size_t recordBytes, bool preset) {
    std::vector<SoundFontFile::Header> headers;
    for (size_t i = 0; i < chunk.count; ++i) {
        const size_t at = i * recordBytes;
        SoundFontFile::Header header;
        header.name = nameAt(chunk.bytes, at);
        if (preset) {
            header.number = u16At(chunk.bytes, at + NameBytes);
            header.bank = u16At(chunk.bytes, at + NameBytes + 2);
            header.bag = u16At(chunk.bytes, at + NameBytes + 4);
        } else {
            header.bag = u16At(chunk.bytes, at + NameBytes);
        }
        headers.push_back(header);
    }
    return headers;
}

// The last bag is kept too: it gives the end of the generators and modulators of the bag before
// it.
std::vector<SoundFontFile::Bag> bagsOf(const RecordChunk& chunk) {
    std::vector<SoundFontFile::Bag> bags;
    for (size_t i = 0; i < chunk.count; ++i) bags.push_back({u16At(chunk.bytes, i * BagBytes), u16At(chunk.bytes, i * BagBytes + 2)});
    return bags;
}

std::vector<SoundFontFile::Generator> generatorsOf(const RecordChunk& chunk) {
    std::vector<SoundFontFile::Generator> generators;
    for (size_t i = 0; i < chunk.count; ++i)
        generators.push_back({u16At(chunk.bytes, i * GeneratorBytes), u16At(chunk.bytes, i * GeneratorBytes + 2)});
    return generators;
}

// Unlike headersOf, this drops the terminal record, so the size of the result is the number of
// samples and can be compared with a sample index directly.
std::vector<Sf2SampleHeader> sampleHeadersOf(const RecordChunk& chunk) {
    std::vector<Sf2SampleHeader> headers;
    // Written as `i + 1 < count` so that the bound cannot wrap below zero, even for an empty
    // chunk.
    for (size_t i = 0; i + 1 < chunk.count; ++i) {  // the last is the terminal record
        const size_t at = i * SampleHeaderBytes;
        Sf2SampleHeader header;
        header.name = nameAt(chunk.bytes, at);
        header.start = u32At(chunk.bytes, at + 20);
        header.end = u32At(chunk.bytes, at + 24);
        header.loopStart = u32At(chunk.bytes, at + 28);
        header.loopEnd = u32At(chunk.bytes, at + 32);
        header.rate = u32At(chunk.bytes, at + 36);
        // The pitch is an unsigned byte but the correction after it is signed: a stored 0xFF is a
        // correction of -1.
        header.originalPitch = uint8_t(chunk.bytes[at + 40]);
        header.pitchCorrection = int8_t(chunk.bytes[at + 41]);
        header.link = u16At(chunk.bytes, at + 42);
        header.type = u16At(chunk.bytes, at + 44);
        headers.push_back(header);
    }
    return headers;
}

// Each header's bags, and each bag's generators and modulators, run forwards within their lists.
void checkRuns(const std::string& path, const std::vector<SoundFontFile::Header>& headers, size_t bagCount,
               const std::vector<SoundFontFile::Bag>& bags, size_t generatorCount, size_t modulatorCount, const char* what) {
    // The next header's bag must be strictly below `bagCount`, because zonesOf also reads the bag
    // after a header's last zone. Headers starting at bags 0, 2 and 5 need at least 6 bags, the
    // sixth serving only as an end.
    for (size_t i = 0; i + 1 < headers.size(); ++i)
        if (headers[i].bag > headers[i + 1].bag || headers[i + 1].bag >= bagCount)
            refuse(path, formattedC("is damaged: %s %zu's zones run past the list of zones.", what, i));
    // Here an index equal to the count is allowed, since it is only used as the end of a run and
    // is not read. With a single bag nothing is compared, but then checkRuns has already held
    // every header to bag 0, so no header has zones.
    for (size_t i = 0; i + 1 < bags.size(); ++i)
        if (bags[i].generator > bags[i + 1].generator || bags[i + 1].generator > generatorCount ||
            bags[i].modulator > bags[i + 1].modulator || bags[i + 1].modulator > modulatorCount)
            refuse(path, formattedC("is damaged: zone %zu of its %ss runs past the list of generators or modulators.", i, what));
}

}  // namespace

// The order matters: checkIndices examines the lists that readChunks fills. Once construction
// succeeds, zonesOf can follow bag and generator indexes without checking them again.
SoundFontFile::SoundFontFile(const std::string& path) : file(path) {
    readChunks();
    checkIndices();
}

void SoundFontFile::readChunks() {
    std::string head(RiffHeaderBytes, '\0');
    if (file.size() < RiffHeaderBytes) refuse(path(), "is too short to be a SoundFont file.");
    file.read(0, head.data(), head.size());
    if (head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "sfbk") != 0) refuse(path(), "is not a SoundFont 2 file.");
    // A size field of 100 means a file of at least 108 bytes. Bytes beyond `riffEnd` are tolerated
    // and not looked at.
    const uint64_t riffEnd = ChunkHeaderBytes + u32At(head, 4);
    if (riffEnd > file.size())
        refuse(path(), formattedC("is cut short: it says it holds %llu bytes, but it holds %llu.", (unsigned long long)riffEnd,
                                  (unsigned long long)file.size()));
    for (uint64_t at = RiffHeaderBytes; at + ChunkHeaderBytes <= riffEnd;) {
        std::string chunk(ChunkHeaderBytes + 4, '\0');
        // The read is cut at `riffEnd`, as a last chunk with fewer than 4 bytes of content would
        // otherwise be read past the end.
        file.read(at, chunk.data(), std::min<uint64_t>(chunk.size(), riffEnd - at));
        const uint64_t size = u32At(chunk, 4);
        // The subtraction cannot wrap, because the loop condition has left room for a whole chunk
        // header.
        if (size > riffEnd - at - ChunkHeaderBytes)
            refuse(path(), formattedC("is damaged: its '%s' chunk at byte %llu runs past the end of the file.",
                                      chunk.substr(0, 4).c_str(), (unsigned long long)at));
        if (chunk.compare(0, 4, "LIST") == 0 && size >= 4) readList(at + ChunkHeaderBytes, size);
        // Chunks are padded to an even length and the padding is not counted in their size: a
        // chunk of 5 bytes takes 8 + 5 + 1 = 14.
        at += ChunkHeaderBytes + size + size % 2;
    }
    // Checked only after the walk, so that the lists may come in either order. A 'pdta' list that
    // was read leaves at least two preset headers, so an empty list here means there was none.
    if (!hasSampleData) refuse(path(), "holds no sample data (no 'smpl' chunk).");
    if (presetHeaders.empty()) refuse(path(), "holds no presets, instruments and samples (no 'pdta' list).");
}

// `at` is where the list's 4-letter type starts and `size` counts that type, so the caller must
// pass at least 4. Lists of other types are skipped without an error.
void SoundFontFile::readList(uint64_t at, uint64_t size) {
    std::string type(4, '\0');
    file.read(at, type.data(), type.size());
    if (type == "pdta") return readPresetData(at + 4, size - 4);
    if (type != "sdta" && type != "INFO") return;
    for (uint64_t sub = at + 4; sub + ChunkHeaderBytes <= at + size;) {
        std::string header(ChunkHeaderBytes, '\0');
        file.read(sub, header.data(), header.size());
        const uint64_t length = u32At(header, 4);
        if (length > at + size - sub - ChunkHeaderBytes)
            refuse(path(), formattedC("is damaged: its '%s' chunk runs past the end of its '%s' list.",
                                      header.substr(0, 4).c_str(), type.c_str()));
        const std::string id = header.substr(0, 4);
        if (id == "smpl") {
            // Only the position and length of the sample data are kept; frames() reads the parts
            // asked for later. If there are several 'smpl' chunks, the last one counts.
            sampleDataAt = sub + ChunkHeaderBytes;
            sampleFrames = uint32_t(length / 2);
            hasSampleData = true;
        } else if (id == "sm24") {
            fileNotes.push_back("'" + path() + "' holds 24-bit samples; they were read at 16 bits.");
        } else if (id == "INAM" && length > 0) {
            // At most 256 bytes of the name are read, whatever length the chunk claims. Without a
            // null, find gives npos and substr keeps them all.
            std::string name(size_t(std::min<uint64_t>(length, 256)), '\0');
            file.read(sub + ChunkHeaderBytes, name.data(), name.size());
            bankName = name.substr(0, name.find('\0'));
        }
        sub += ChunkHeaderBytes + length + length % 2;
    }
}

// First locates each chunk by its id, then decodes them, so their order within the list does not
// matter. Of two chunks with the same id the later one is used.
void SoundFontFile::readPresetData(uint64_t at, uint64_t size) {
    if (size > MostPresetDataBytes)
        refuse(path(), formattedC("holds %llu bytes of presets and instruments, more than this program reads (%llu).",
                                  (unsigned long long)size, (unsigned long long)MostPresetDataBytes));
    std::string pdta(size_t(size), '\0');
    file.read(at, pdta.data(), pdta.size());
    std::map<std::string, std::array<uint64_t, 2>> where;  // id: offset and size in `pdta`
    for (uint64_t sub = 0; sub + ChunkHeaderBytes <= size;) {
        const uint64_t length = u32At(pdta, size_t(sub + 4));
        if (length > size - sub - ChunkHeaderBytes)
            refuse(path(), "is damaged: its '" + pdta.substr(size_t(sub), 4) + "' chunk runs past the end of its 'pdta' list.");
        where[pdta.substr(size_t(sub), 4)] = {sub + ChunkHeaderBytes, length};
        sub += ChunkHeaderBytes + length + length % 2;
    }
    // Must come before the lookups below, because operator[] on a map would quietly add a missing
    // chunk as offset 0 and size 0.
    for (const char* id : {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"})
        if (!where.count(id)) refuse(path(), std::string("is damaged: its 'pdta' list has no '") + id + "' chunk.");
    // Two records are the least that can hold something: one preset and the terminal record that
    // ends its zones. The same goes for 'inst' below.
    const RecordChunk presets = recordsOf(path(), pdta, where["phdr"], "phdr", PresetHeaderBytes, 2);
    presetHeaders = headersOf(presets, PresetHeaderBytes, true);
    presetBags = bagsOf(recordsOf(path(), pdta, where["pbag"], "pbag", BagBytes, 1));
    // Modulators are not decoded. Their count bounds the bags' modulator indexes, and from those
    // indexes zonesOf tells whether a zone has any.
    presetModulatorCount = recordsOf(path(), pdta, where["pmod"], "pmod", ModulatorBytes, 0).count;
    presetGenerators = generatorsOf(recordsOf(path(), pdta, where["pgen"], "pgen", GeneratorBytes, 0));
    instrumentHeaders = headersOf(recordsOf(path(), pdta, where["inst"], "inst", InstrumentHeaderBytes, 2),
                                  InstrumentHeaderBytes, false);
    instrumentBags = bagsOf(recordsOf(path(), pdta, where["ibag"], "ibag", BagBytes, 1));
    instrumentModulatorCount = recordsOf(path(), pdta, where["imod"], "imod", ModulatorBytes, 0).count;
    instrumentGenerators = generatorsOf(recordsOf(path(), pdta, where["igen"], "igen", GeneratorBytes, 0));
    sampleHeaders = sampleHeadersOf(recordsOf(path(), pdta, where["shdr"], "shdr", SampleHeaderBytes, 1));
}

// Checks only the runs of zones, generators and modulators. Which instrument or sample a zone
// names is checked in PresetZones::add, so a wrong one is refused only when a preset that uses it
// is asked for.
void SoundFontFile::checkIndices() const {
    checkRuns(path(), presetHeaders, presetBags.size(), presetBags, presetGenerators.size(), presetModulatorCount, "preset");
    checkRuns(path(), instrumentHeaders, instrumentBags.size(), instrumentBags, instrumentGenerators.size(),
              instrumentModulatorCount, "instrument");
}

namespace {

// What reads the zones of one preset's or instrument's lists.
class PresetReading {
public:
    // Keeps references, so the three lists must outlive this object. `plays` is the generator that
    // names what a zone plays: GenInstrument for presets, GenSampleId for instruments.
    PresetReading(const std::vector<SoundFontFile::Header>& headers,
                  const std::vector<SoundFontFile::Bag>& bags, const std::vector<SoundFontFile::Generator>& generators,
                  uint16_t plays)
        : headers(headers), bags(bags), generators(generators), plays(plays) {}

    // The zones of header `index` (not the terminal): a global zone first when there is one.
    std::vector<ZoneRecord> zonesOf(size_t index) const {
        std::vector<ZoneRecord> zones;
        // Reads the header after `index`, which is why `index` may not be the terminal one. Starts
        // of 2 and 5 give the zones of bags 2, 3 and 4; equal starts give none.
        for (size_t bag = headers[index].bag; bag < headers[index + 1].bag; ++bag) {
            ZoneRecord zone;
            for (size_t g = bags[bag].generator; g < bags[bag + 1].generator; ++g) {
                const SoundFontFile::Generator& generator = generators[g];
                // Numbers beyond the format's generators are dropped, as they would index past the
                // array. A repeated generator overwrites the earlier amount.
                if (generator.number < Sf2GeneratorCount) zone.amounts[generator.number] = generator.amount;
                if (generator.number == plays) zone.plays = true;
            }
            // Equal modulator indexes in this bag and the next mean that the zone has no
            // modulators.
            zone.modulated = bags[bag + 1].modulator > bags[bag].modulator;
            zones.push_back(zone);
        }
        return zones;
    }

private:
    const std::vector<SoundFontFile::Header>& headers;
    const std::vector<SoundFontFile::Bag>& bags;
    const std::vector<SoundFontFile::Generator>& generators;
    uint16_t plays;
};

// The global zone of `zones` (the first, when it plays nothing), and the zones that play.
struct SplitZones {
    // Stays empty when there is no global zone, and laying a zone over it then changes nothing.
    ZoneRecord global;
    std::vector<ZoneRecord> playing;
    size_t ignored = 0;  // zones after the first that play nothing
};

// Zones that play nothing, play, play nothing and play give the first as global, two playing and
// one ignored. Every zone in `playing` has the generator that names its instrument or sample,
// which later code relies on when it reads that amount without a test.
SplitZones split(const std::vector<ZoneRecord>& zones) {
    SplitZones result;
    for (size_t i = 0; i < zones.size(); ++i) {
        if (zones[i].plays) result.playing.push_back(zones[i]);
        else if (i == 0) result.global = zones[i];
        else ++result.ignored;
    }
    return result;
}

// Whether `amount` is what generator `number` holds when it is not given: it asks nothing of a player.
bool isDefaultAmount(uint16_t number, uint16_t amount) {
    constexpr int16_t ShortestTime = -12000, OpenFilter = 13500, EqualTemperament = 100, NoKeyOrVelocity = -1;
    // Compared as signed: the stored 0xD120 is -12000, the shortest time.
    const int16_t value = int16_t(amount);
    switch (number) {
    case GenInitialFilterFc: return value == OpenFilter;
    case GenDelayModLfo: case GenDelayVibLfo: case 25: case GenAttackModEnv: case 27: case GenDecayModEnv:
    case GenReleaseModEnv: case 33: case GenAttackVolEnv: case 35: case GenDecayVolEnv: case GenReleaseVolEnv:
        return value == ShortestTime;
    case 56: return value == EqualTemperament;  // scale tuning, cents a key
    case GenKeynum: case GenVelocity: return value == NoKeyOrVelocity;
    default: return value == 0;
    }
}

// Records the generators whose effect is lost, leaving out those that would change nothing. The
// test depends on the level: a filter cutoff of 0 adds nothing in a preset zone, but in an
// instrument zone it differs from the default 13500 and is marked. Marks are only added, so the
// calls for the two levels accumulate in one zone.
void markUncarried(const ZoneAmounts& amounts, bool presetLevel, Sf2Zone& zone) {
    for (uint16_t number = 0; number < Sf2GeneratorCount; ++number)
        if (amounts[number] && !carriedOrUnused(number) && !(presetLevel && instrumentOnly(number)) &&
            // a preset zone's amounts are added to the instrument's: 0 adds nothing
            !(presetLevel ? *amounts[number] == 0 : isDefaultAmount(number, *amounts[number])))
            zone.uncarried.set(number);
}

// Joins the two levels, each already laid over its global zone. Ranges are intersected and tunings
// added, while the sample, root key, loop mode and offsets come from the instrument alone.
Sf2Zone zoneOf(const ZoneAmounts& preset, const ZoneAmounts& instrument) {
    Sf2Zone zone;
    // The instrument amounts must include a sample; they do, because split passes on only zones
    // that name one.
    zone.sample = *instrument[GenSampleId];
    const Range keys = intersected(rangeOf(preset, GenKeyRange), rangeOf(instrument, GenKeyRange));
    const Range velocities = intersected(rangeOf(preset, GenVelocityRange), rangeOf(instrument, GenVelocityRange));
    zone.keyLow = keys.low, zone.keyHigh = keys.high;
    zone.velocityLow = velocities.low, zone.velocityHigh = velocities.high;
    // An amount above 127, such as 0xFFFF for -1, is not a key, so the zone gets no root key of
    // its own.
    if (instrument[GenOverridingRootKey] && *instrument[GenOverridingRootKey] <= HighestKey)
        zone.overridingRootKey = uint8_t(*instrument[GenOverridingRootKey]);
    // A preset's +12 and an instrument's -5 give +7. The sum is not limited to any range here.
    zone.coarseTune = signedOf(preset, GenCoarseTune) + signedOf(instrument, GenCoarseTune);
    zone.fineTune = signedOf(preset, GenFineTune) + signedOf(instrument, GenFineTune);
    zone.mode = sampleModeOf(instrument);
    zone.startOffset = offsetOf(instrument, GenStartOffset, GenStartCoarseOffset);
    zone.endOffset = offsetOf(instrument, GenEndOffset, GenEndCoarseOffset);
    zone.loopStartOffset = offsetOf(instrument, GenLoopStartOffset, GenLoopStartCoarseOffset);
    zone.loopEndOffset = offsetOf(instrument, GenLoopEndOffset, GenLoopEndCoarseOffset);
    markUncarried(preset, true, zone);
    markUncarried(instrument, false, zone);
    return zone;
}

}  // namespace

namespace {

// Adds to a preset the zones of the instruments its zones play.
class PresetZones {
public:
    // `made` is filled in place and must already have its name, which the notes and errors of add
    // quote.
    PresetZones(const std::string& path, const std::vector<SoundFontFile::Header>& instrumentHeaders,
                const PresetReading& instruments, size_t sampleCount, Sf2Preset& made)
        : path(path), instrumentHeaders(instrumentHeaders), instruments(instruments), sampleCount(sampleCount), made(made) {}

    void add(const ZoneRecord& presetGlobal, const ZoneRecord& presetZone) {
        const ZoneAmounts presetAmounts = overlaid(presetGlobal.amounts, presetZone.amounts);
        const uint16_t instrument = *presetZone.amounts[GenInstrument];
        // The last header is the terminal one and cannot be played, hence the minus 1.
        // readPresetData has made sure that there are at least two.
        if (instrument >= instrumentHeaders.size() - 1)
            refuse(path, formattedC("is damaged: preset '%s' plays instrument %u of its %zu.", made.name.c_str(), instrument,
                                    instrumentHeaders.size() - 1));
        const std::string& name = instrumentHeaders[instrument].name;
        const SplitZones zones = split(instruments.zonesOf(instrument));
        for (const ZoneRecord& zone : zones.playing) {
            const ZoneAmounts amounts = overlaid(zones.global.amounts, zone.amounts);
            if (*amounts[GenSampleId] >= sampleCount)
                refuse(path, formattedC("is damaged: instrument '%s' plays sample %u of its %zu.", name.c_str(),
                                        *amounts[GenSampleId], sampleCount));
            Sf2Zone played = zoneOf(presetAmounts, amounts);
            // Tested before the limit below, so a zone that is left out does not count towards it.
            if (played.keyLow > played.keyHigh || played.velocityLow > played.velocityHigh) {
                made.notes.push_back(formattedC("A zone of instrument '%s' plays no key or velocity that preset '%s' "
                                                "plays; it was left out.",
                                                name.c_str(), made.name.c_str()));
                continue;
            }
            // Modulators at any of the four places mark the zone: the preset's zone or its global
            // zone, the instrument's zone or its global zone.
            played.modulated = presetZone.modulated || presetGlobal.modulated || zone.modulated || zones.global.modulated;
            // The number of zones multiplies: 1000 preset zones that each play an instrument of
            // 1000 zones would make a million. The limit stops this while the list is being built.
            if (made.zones.size() >= MostPresetZones)
                refuse(path, formattedC("gives preset '%s' more than %zu zones.", made.name.c_str(), MostPresetZones));
            made.zones.push_back(played);
        }
        if (zones.ignored > 0)
            made.notes.push_back(formattedC("Instrument '%s' of preset '%s' has %zu zones after its first that play no "
                                            "sample; they were left out.",
                                            name.c_str(), made.name.c_str(), zones.ignored));
    }

private:
    const std::string& path;
    const std::vector<SoundFontFile::Header>& instrumentHeaders;
    const PresetReading& instruments;
    size_t sampleCount;
    Sf2Preset& made;
};

}  // namespace

Sf2Preset SoundFontFile::preset(size_t index) const {
    // Valid indexes stop before the terminal header: with 3 headers, presets 0 and 1 exist.
    if (index >= presetHeaders.size() - 1)
        refuse(path(), formattedC("holds %zu presets; there is no preset %zu (they are counted from 0).",
                                  presetHeaders.size() - 1, index));
    const PresetReading presets(presetHeaders, presetBags, presetGenerators, GenInstrument);
    const PresetReading instruments(instrumentHeaders, instrumentBags, instrumentGenerators, GenSampleId);
    Sf2Preset made;
    made.name = presetHeaders[index].name;
    made.bank = presetHeaders[index].bank;
    made.number = presetHeaders[index].number;
    // Holds a reference to `made`, so the zones and notes it adds appear in the preset returned
    // below. A preset without playing zones is returned with no zones and is not an error.
    PresetZones zones(path(), instrumentHeaders, instruments, sampleHeaders.size(), made);
    const SplitZones presetZones = split(presets.zonesOf(index));
    for (const ZoneRecord& presetZone : presetZones.playing) zones.add(presetZones.global, presetZone);
    if (presetZones.ignored > 0)
        made.notes.push_back(formattedC("Preset '%s' has %zu zones after its first that play no instrument; they were "
                                        "left out.",
                                        made.name.c_str(), presetZones.ignored));
    return made;
}

const Sf2SampleHeader& SoundFontFile::sample(uint16_t index) const {
    if (index >= sampleHeaders.size())
        refuse(path(), formattedC("is damaged: it names sample %u of its %zu.", index, sampleHeaders.size()));
    return sampleHeaders[index];
}

// `end` is one past the last frame, so equal values ask for nothing. Frames 100 to 103 are the 6
// bytes that start 200 bytes into the sample data.
std::vector<int16_t> SoundFontFile::frames(uint32_t first, uint32_t end) const {
    if (first > end || end > sampleFrames)
        refuse(path(), formattedC("is damaged: it names frames %u to %u of its %u frames of sample data.", first, end,
                                  sampleFrames));
    std::string bytes(2 * size_t(end - first), '\0');
    file.read(sampleDataAt + 2 * uint64_t(first), bytes.data(), bytes.size());
    std::vector<int16_t> out(end - first);
    // Built byte by byte, so the result does not depend on the byte order of the machine.
    for (size_t i = 0; i < out.size(); ++i) out[i] = int16_t(u16At(bytes, 2 * i));
    return out;
}

}  // namespace zeth
