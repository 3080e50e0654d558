// SPDX-License-Identifier: MIT
#include "audio/sf2_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/file_output.h"
#include "audio/riff_sizes.h"
#include "audio/sf2_generators.h"
#include "audio/sf2_zone_sound.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "image/c_format.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

// Layout constants of the format.
constexpr uint32_t NameBytes = 20;
constexpr uint32_t SilentFramesAfterSample = 46;  // zero frames the format asks after each sample
constexpr uint16_t SampleTypeMono = 1, SampleTypeRight = 2, SampleTypeLeft = 4;
constexpr uint16_t SampleModeNoLoop = 0, SampleModeLoop = 1, SampleModeLoopUntilRelease = 3;

constexpr long PanHalfWidth = 500;  // 0.1% units: hard left is -500

// The tuning generators' ranges: whole semitones and the cents beyond them.
constexpr long CoarseTuneLimit = 120, FineTuneLimit = 99;
constexpr long TuningLimitCents = CoarseTuneLimit * 100 + FineTuneLimit;

// One channel of one sample, stored once however many zones use it.
struct StoredSample {
    YamahaAxkSample* sample;
    unsigned channel;  // 0 left (or only), 1 right
    uint64_t firstFrame;  // in the smpl chunk
    const InstrumentRegion* region;  // the first region that uses it: frames, loop, rate
};

void putName(LittleEndianBytes& out, const std::string& name) {
    std::string field = name.substr(0, NameBytes);
    field.resize(NameBytes, '\0');
    out.bytesOf(field);
}

class Chunks {
public:
    // A chunk "id" holding `body`, padded to an even length.
    static LittleEndianBytes chunk(const char* id, const LittleEndianBytes& body) {
        LittleEndianBytes out;
        out.text(id);
        out.u32(uint32_t(body.size()));
        out.append(body);
        if (body.size() % 2) out.bytesOf(std::string(1, '\0'));
        return out;
    }
    static LittleEndianBytes list(const char* type, const LittleEndianBytes& body) {
        LittleEndianBytes inner;
        inner.text(type);
        inner.append(body);
        return chunk("LIST", inner);
    }
};

// A text of the INFO list: NUL-terminated, and its size (with the padding) even.
LittleEndianBytes infoText(const char* id, const std::string& text) {
    std::string terminated = text.substr(0, 254) + '\0';
    if (terminated.size() % 2) terminated += '\0';
    LittleEndianBytes body;
    body.bytesOf(terminated);
    return Chunks::chunk(id, body);
}

LittleEndianBytes infoList(const std::string& name) {
    LittleEndianBytes version;
    version.u16(2);
    version.u16(1);
    LittleEndianBytes body = Chunks::chunk("ifil", version);
    body.append(infoText("isng", "EMU8000"));
    body.append(infoText("INAM", name));
    body.append(infoText("ISFT", "A5000 Delvane"));
    return Chunks::list("INFO", body);
}

// Zones of the instrument, each a list of generators in the order the format asks
// (key range first, velocity range second, sample last).
class ZoneList {
public:
    void add(uint16_t generator, uint16_t amount) {
        generators.u16(generator);
        generators.u16(amount);
        ++generatorCount;
    }
    void addRange(uint16_t generator, uint8_t low, uint8_t high) { add(generator, uint16_t(low | high << 8)); }
    void addModulator(const SoundFontModulator& modulator) {
        modulators.u16(modulator.source);
        modulators.u16(modulator.destination);
        modulators.u16(uint16_t(modulator.amount));
        modulators.u16(modulator.amountSource);
        modulators.u16(modulator.transform);
        ++modulatorCount;
    }
    void endZone() {
        bags.u16(uint16_t(generatorStart));
        bags.u16(uint16_t(modulatorStart));
        generatorStart = generatorCount;
        modulatorStart = modulatorCount;
        ++zoneCount;
    }
    // Terminal records.
    void finish() {
        bags.u16(uint16_t(generatorCount));
        bags.u16(uint16_t(modulatorCount));
        generators.u32(0);
        for (int i = 0; i < 5; ++i) modulators.u16(0);
    }
    LittleEndianBytes bags, generators, modulators;
    uint32_t zoneCount = 0;
    uint32_t generatorTotal() const { return generatorCount; }
    uint32_t modulatorTotal() const { return modulatorCount; }

private:
    uint32_t generatorCount = 0, generatorStart = 0;
    uint32_t modulatorCount = 0, modulatorStart = 0;
};

uint16_t signedAmount(long value) { return uint16_t(int16_t(value)); }

struct ZoneTuning {
    long coarse = 0, fine = 0;
};

// What a region's zones hold besides ranges, tuning, pan and sample.
struct ZoneSound {
    uint16_t attenuation = 0;
    SoundFontZoneSound shaping;
};

// The region's tuning as the format holds it: rounded to whole cents, then split into whole
// semitones and the rest; a tuning past the generators' ranges is clamped, and said.
ZoneTuning zoneTuningOf(const InstrumentRegion& region, std::vector<std::string>& notes) {
    const long cents = std::lround(region.coarseTune * 100.0 + region.fineTuneCents);
    const long held = std::min(std::max(cents, -TuningLimitCents), TuningLimitCents);
    if (held != cents)
        notes.push_back(formattedC("Sample '%s': tuning %+ld cents clamped to %+ld, the most SoundFont holds",
                                   region.sampleName.c_str(), cents, held));
    return {held / 100, held % 100};
}

// The region's level, envelopes, filter, velocity response and LFO.
void addZoneSound(const ZoneSound& sound, ZoneList& zones) {
    if (sound.attenuation) zones.add(GenInitialAttenuation, sound.attenuation);
    for (const SoundFontGenerator& generator : sound.shaping.generators) zones.add(generator.generator, generator.amount);
    for (const SoundFontModulator& modulator : sound.shaping.modulators) zones.addModulator(modulator);
}

void addRegionZone(const InstrumentRegion& region, const ZoneTuning& tuning, const ZoneSound& sound,
                   uint16_t sampleId, long pan, ZoneList& zones) {
    zones.addRange(GenKeyRange, region.keyLow, region.keyHigh);
    zones.addRange(GenVelocityRange, region.velocityLow, region.velocityHigh);
    addZoneSound(sound, zones);
    zones.add(GenPan, signedAmount(pan));
    if (tuning.coarse) zones.add(GenCoarseTune, signedAmount(tuning.coarse));
    if (tuning.fine) zones.add(GenFineTune, signedAmount(tuning.fine));
    uint16_t mode = SampleModeNoLoop;
    if (region.loopFrames && region.loop == RegionLoop::Continuous) mode = SampleModeLoop;
    if (region.loopFrames && region.loop == RegionLoop::Sustain) mode = SampleModeLoopUntilRelease;
    zones.add(GenSampleModes, mode);
    zones.add(GenOverridingRootKey, region.rootKey);
    zones.add(GenSampleId, sampleId);
    zones.endZone();
}

// The loop a sample header names: the region's, or for a region without one (whose zones do not
// loop) its whole played wave, so that the points still lie inside the sample as readers ask.
LoopFrames soundFontLoopOf(const InstrumentRegion& region) {
    if (region.loopFrames) return *region.loopFrames;
    const uint32_t last = region.playable.end > region.playable.start ? region.playable.end - 1 : region.playable.start;
    return {region.playable.start, last};
}

LittleEndianBytes sampleHeaders(const std::vector<StoredSample>& stored) {
    LittleEndianBytes headers;
    for (size_t i = 0; i < stored.size(); ++i) {
        const StoredSample& s = stored[i];
        const InstrumentRegion& region = *s.region;
        const uint64_t base = s.firstFrame;  // below 2^31 in a file that is written
        const std::string suffix = region.channels == 2 ? (s.channel ? "-R" : "-L") : "";
        putName(headers, region.sampleName.substr(0, NameBytes - suffix.size()) + suffix);
        headers.u32(uint32_t(base + region.playable.start));
        headers.u32(uint32_t(base + region.playable.end));
        const LoopFrames loop = soundFontLoopOf(region);
        headers.u32(uint32_t(base + loop.start));
        headers.u32(uint32_t(base + loop.end + 1));
        headers.u32(region.sampleRate);
        headers.bytesOf(std::string(1, char(region.rootKey)));
        headers.bytesOf(std::string(1, '\0'));  // pitch correction: the zones tune
        const bool stereo = region.channels == 2;
        headers.u16(uint16_t(stereo ? (s.channel ? i - 1 : i + 1) : 0));
        headers.u16(stereo ? (s.channel ? SampleTypeRight : SampleTypeLeft) : SampleTypeMono);
    }
    putName(headers, "EOS");
    for (int i = 0; i < 5; ++i) headers.u32(0);
    for (int i = 0; i < 3; ++i) headers.u16(0);
    return headers;
}

// The phdr, pbag, pmod and pgen records: each preset one zone naming its own instrument.
LittleEndianBytes presetRecords(const SoundFontBank& bank) {
    LittleEndianBytes presets, presetBags, presetModulators, presetGenerators;
    const uint16_t count = uint16_t(bank.presets.size());
    for (uint16_t i = 0; i < count; ++i) {
        putName(presets, bank.presets[i].instrument.name);
        presets.u16(bank.presets[i].number);
        presets.u16(bank.presets[i].bank);
        presets.u16(i);  // first bag
        for (int field = 0; field < 3; ++field) presets.u32(0);  // library, genre, morphology
        presetBags.u16(i);
        presetBags.u16(0);
        presetGenerators.u16(GenInstrument);
        presetGenerators.u16(i);
    }
    putName(presets, "EOP");
    presets.u16(0);
    presets.u16(0);
    presets.u16(count);
    for (int field = 0; field < 3; ++field) presets.u32(0);
    presetBags.u16(count);
    presetBags.u16(0);
    for (int i = 0; i < 5; ++i) presetModulators.u16(0);
    presetGenerators.u32(0);

    LittleEndianBytes body = Chunks::chunk("phdr", presets);
    body.append(Chunks::chunk("pbag", presetBags));
    body.append(Chunks::chunk("pmod", presetModulators));
    body.append(Chunks::chunk("pgen", presetGenerators));
    return body;
}

// The inst records: each instrument's first zone in the zone list all of them share.
LittleEndianBytes instrumentRecords(const SoundFontBank& bank, const std::vector<uint32_t>& firstZones,
                                    const ZoneList& zones) {
    LittleEndianBytes instruments;
    for (size_t i = 0; i < bank.presets.size(); ++i) {
        putName(instruments, bank.presets[i].instrument.name);
        instruments.u16(uint16_t(firstZones[i]));
    }
    putName(instruments, "EOI");
    instruments.u16(uint16_t(zones.zoneCount));
    return instruments;
}

LittleEndianBytes presetData(const SoundFontBank& bank, const std::vector<uint32_t>& firstZones, const ZoneList& zones,
                             const std::vector<StoredSample>& stored) {
    LittleEndianBytes body = presetRecords(bank);
    body.append(Chunks::chunk("inst", instrumentRecords(bank, firstZones, zones)));
    body.append(Chunks::chunk("ibag", zones.bags));
    body.append(Chunks::chunk("imod", zones.modulators));
    body.append(Chunks::chunk("igen", zones.generators));
    body.append(Chunks::chunk("shdr", sampleHeaders(stored)));
    return Chunks::list("pdta", body);
}

// Writes one channel's frames and the silence after them.
bool writeChannelFrames(FILE* file, const ChannelFrames& channel, uint32_t frames) {
    constexpr uint32_t BlockFrames = 64 * 1024;
    std::vector<int16_t> block(std::min(frames, BlockFrames));
    std::vector<uint8_t> bytes(2 * block.size());
    for (uint32_t first = 0; first < frames; first += BlockFrames) {
        const uint32_t count = std::min(BlockFrames, frames - first);
        channel.read(first, count, block.data());
        for (uint32_t i = 0; i < count; ++i) {
            bytes[2 * i] = uint8_t(uint16_t(block[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(block[i]) >> 8);
        }
        if (std::fwrite(bytes.data(), 1, 2 * count, file) != 2 * count) return false;
    }
    const std::vector<uint8_t> silence(2 * SilentFramesAfterSample, 0);
    return std::fwrite(silence.data(), 1, silence.size(), file) == silence.size();
}

// The smpl chunk's data, one sample's audio at a time: each is asked for once, its channels
// written, and let go before the next is asked for. False once the audio is refused (a stop).
bool writeSampleData(FILE* file, const std::vector<StoredSample>& stored, const SoundFontAudio& audioOf) {
    for (size_t i = 0; i < stored.size();) {
        YamahaAxkSample* sample = stored[i].sample;
        std::optional<std::vector<ChannelFrames>> channels = audioOf(*sample);
        if (!channels) return false;
        for (; i < stored.size() && stored[i].sample == sample; ++i)
            if (!writeChannelFrames(file, channels->at(stored[i].channel), stored[i].region->frameCount)) return false;
    }
    return true;
}

// `channelsKept`: the preset's bank says its channel (a kit in the percussion bank).
void addFormatNotes(const Instrument& instrument, std::vector<std::string>& notes, bool channelsKept = false) {
    bool channels = false;
    for (const InstrumentGroup& group : instrument.groups) {
        channels = channels || group.channel;
        for (const InstrumentRegion& region : group.regions) {
            if (region.loop == RegionLoop::OneShot)
                notes.push_back("Sample '" + region.sampleName + "': SoundFont has no one-shot play; it stops when the key is released");
            if (region.reverse)
                notes.push_back("Sample '" + region.sampleName + "': SoundFont cannot play backwards; it plays forwards");
        }
    }
    if (channels && !channelsKept) notes.push_back("SoundFont keeps no MIDI channels: every group answers every channel");
}

// What the file holds, worked out before a byte of it is written.
struct SoundFontPlan {
    std::vector<StoredSample> stored;
    ZoneList zones;
    std::vector<uint32_t> firstZones;  // of each preset's instrument
    uint64_t frames = 0;  // of the smpl chunk
    LittleEndianBytes info, pdta;

    uint64_t sampleBytes() const { return 2 * frames; }
    // The file's size less its first 8 bytes: "sfbk", INFO, the sdta list around smpl, pdta.
    uint64_t riffBytes() const { return 4 + info.size() + 12 + 8 + paddedChunkBytes(sampleBytes()) + pdta.size(); }
};

void storeRegion(const InstrumentRegion& region, std::vector<std::string>& notes, SoundFontPlan& plan) {
    auto found = std::find_if(plan.stored.begin(), plan.stored.end(),
                              [&](const StoredSample& s) { return s.sample == region.sample; });
    const size_t first = size_t(found - plan.stored.begin());
    if (found == plan.stored.end()) {
        for (unsigned channel = 0; channel < region.channels; ++channel) {
            plan.stored.push_back({region.sample, channel, plan.frames, &region});
            plan.frames += region.frameCount + SilentFramesAfterSample;
        }
    }
    const ZoneTuning tuning = zoneTuningOf(region, notes);
    const ZoneSound sound{soundFontAttenuation(region, notes), soundFontZoneSound(region, notes)};
    const long pan = std::lround(region.pan * PanHalfWidth);
    if (region.channels == 1) {
        addRegionZone(region, tuning, sound, uint16_t(first), pan, plan.zones);
    } else {
        // The channels keep their sides; the sample's pan moves both, as a balance.
        addRegionZone(region, tuning, sound, uint16_t(first), std::max(-PanHalfWidth + pan, -PanHalfWidth), plan.zones);
        addRegionZone(region, tuning, sound, uint16_t(first + 1), std::min(PanHalfWidth + pan, PanHalfWidth), plan.zones);
    }
}

SoundFontPlan planOf(const SoundFontBank& bank, std::vector<std::string>& notes) {
    SoundFontPlan plan;
    for (const SoundFontPreset& preset : bank.presets) {
        plan.firstZones.push_back(plan.zones.zoneCount);
        for (const InstrumentGroup& group : preset.instrument.groups)
            for (const InstrumentRegion& region : group.regions) storeRegion(region, notes, plan);
    }
    plan.zones.finish();
    plan.info = infoList(bank.name);
    plan.pdta = presetData(bank, plan.firstZones, plan.zones, plan.stored);
    return plan;
}

SoundFontBank bankOfOne(const Instrument& instrument) { return {instrument.name, {{instrument, 0, 0}}, {}}; }

std::string tooLargeProblem(const std::string& name, uint64_t fileBytes) {
    return formattedC("'%s' would make a SoundFont of %.2f GiB; the format holds at most 4 GiB: nothing was written",
                      name.c_str(), double(fileBytes) / (1u << 30));
}

// The records' indices are 16-bit.
constexpr uint32_t RecordIndexLimit = 65535;

std::string tooManyRecordsProblem(const SoundFontBank& bank, const SoundFontPlan& plan) {
    const bool fits = plan.zones.generatorTotal() < RecordIndexLimit && plan.zones.modulatorTotal() < RecordIndexLimit &&
                      plan.zones.zoneCount < RecordIndexLimit &&
                      plan.stored.size() < RecordIndexLimit && bank.presets.size() < RecordIndexLimit;
    if (fits) return "";
    return "'" + bank.name + "' would need " +
           formattedC("%u zones, %u generators, %u modulators and %zu sample headers", plan.zones.zoneCount,
                      plan.zones.generatorTotal(), plan.zones.modulatorTotal(), plan.stored.size()) +
           formattedC(" in one SoundFont; the format counts at most %u of each: nothing was written", RecordIndexLimit);
}

// Why the planned file cannot be written, or empty.
std::string refusalOf(const SoundFontBank& bank, const SoundFontPlan& plan) {
    if (bank.presets.empty()) return "'" + bank.name + "' has no program or samplebank to play: no SoundFont was written";
    for (const SoundFontPreset& preset : bank.presets) {
        const std::string rateProblem = unplayableRateOf(preset.instrument);
        if (!rateProblem.empty()) return rateProblem;
    }
    if (plan.riffBytes() >= RiffSizeFieldLimit) return tooLargeProblem(bank.name, plan.riffBytes() + 8);
    return tooManyRecordsProblem(bank, plan);
}

LittleEndianBytes headBytesOf(const SoundFontPlan& plan) {
    LittleEndianBytes head;
    head.text("RIFF");
    head.u32(uint32_t(plan.riffBytes()));
    head.text("sfbk");
    head.append(plan.info);
    head.text("LIST");
    head.u32(uint32_t(4 + 8 + paddedChunkBytes(plan.sampleBytes())));
    head.text("sdta");
    head.text("smpl");
    head.u32(uint32_t(plan.sampleBytes()));
    return head;
}

std::optional<std::vector<ChannelFrames>> framesOfSample(YamahaAxkSample& sample) { return sample.channelFrames(); }

}  // namespace

std::vector<YamahaAxkSample*> SoundFontBank::samples() const {
    std::vector<YamahaAxkSample*> found;
    for (const SoundFontPreset& preset : presets)
        for (YamahaAxkSample* sample : preset.instrument.samples())
            if (std::find(found.begin(), found.end(), sample) == found.end()) found.push_back(sample);
    return found;
}

std::string soundFontRefusal(const Instrument& instrument) { return soundFontBankRefusal(bankOfOne(instrument)); }

std::string soundFontBankRefusal(const SoundFontBank& bank) {
    std::vector<std::string> notes;
    return refusalOf(bank, planOf(bank, notes));
}

uint64_t soundFontBytes(const Instrument& instrument) {
    std::vector<std::string> notes;
    return planOf(bankOfOne(instrument), notes).riffBytes() + 8;
}

int writeSoundFont(const Instrument& instrument, const std::string& path, std::vector<std::string>& notes,
                   const SoundFontAudio& audioOf) {
    return writeSoundFontBank(bankOfOne(instrument), path, notes, audioOf);
}

int writeSoundFont(const Instrument& instrument, StagedOutput& output, std::vector<std::string>& notes,
                   const SoundFontAudio& audioOf) {
    return writeSoundFontBank(bankOfOne(instrument), output, notes, audioOf);
}

int writeSoundFontBank(const SoundFontBank& bank, const std::string& path, std::vector<std::string>& notes,
                       const SoundFontAudio& audioOf) {
    // Refused before the output is created: nothing of a file that cannot be written appears.
    if (!soundFontBankRefusal(bank).empty()) return 1;
    StagedOutput output(path);
    if (!output.open()) return 1;
    if (writeSoundFontBank(bank, output, notes, audioOf) != 0) return 1;
    return output.commit() ? 0 : 1;
}

int writeSoundFontBank(const SoundFontBank& bank, StagedOutput& output, std::vector<std::string>& notes,
                       const SoundFontAudio& audioOf) {
    const SoundFontPlan plan = planOf(bank, notes);
    for (const SoundFontPreset& preset : bank.presets)
        addFormatNotes(preset.instrument, notes, preset.bank == PercussionBank);
    if (!refusalOf(bank, plan).empty()) return 1;

    FILE* const file = output.stream();
    if (!file) return 1;
    bool written = headBytesOf(plan).writeTo(file);
    written = written && writeSampleData(file, plan.stored, audioOf ? audioOf : framesOfSample);
    written = written && plan.pdta.writeTo(file);
    return written && std::fflush(file) == 0 ? 0 : 1;
}

}  // namespace zeth
