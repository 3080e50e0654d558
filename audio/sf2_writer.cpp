// SPDX-License-Identifier: MIT
#include "audio/sf2_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "audio/file_output.h"
#include "content/sample.h"
#include "content/pcm.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

// Layout constants of the format.
constexpr uint32_t NameBytes = 20;
constexpr uint32_t SilentFramesAfterSample = 46;  // zero frames the format asks after each sample
constexpr uint16_t SampleTypeMono = 1, SampleTypeRight = 2, SampleTypeLeft = 4;
constexpr uint16_t SampleModeNoLoop = 0, SampleModeLoop = 1, SampleModeLoopUntilRelease = 3;
enum Generator : uint16_t {
    GenPan = 17,
    GenInstrument = 41,
    GenKeyRange = 43,
    GenVelocityRange = 44,
    GenInitialAttenuation = 48,
    GenCoarseTune = 51,
    GenFineTune = 52,
    GenSampleId = 53,
    GenSampleModes = 54,
    GenOverridingRootKey = 58,
};

// One channel of one sample, stored once however many zones use it.
struct StoredSample {
    YamahaAxkSample* sample;
    unsigned channel;  // 0 left (or only), 1 right
    uint32_t firstFrame;  // in the smpl chunk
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
    void endZone() {
        bags.u16(uint16_t(generatorStart));
        bags.u16(0);
        generatorStart = generatorCount;
        ++zoneCount;
    }
    // Terminal records.
    void finish() {
        bags.u16(uint16_t(generatorCount));
        bags.u16(0);
        generators.u32(0);
    }
    LittleEndianBytes bags, generators;
    uint32_t zoneCount = 0;

private:
    uint32_t generatorCount = 0, generatorStart = 0;
};

uint16_t signedAmount(long value) { return uint16_t(int16_t(value)); }

void addRegionZone(const InstrumentRegion& region, uint16_t sampleId, long pan, ZoneList& zones) {
    zones.addRange(GenKeyRange, region.keyLow, region.keyHigh);
    zones.addRange(GenVelocityRange, region.velocityLow, region.velocityHigh);
    const long attenuation = std::lround(std::min(std::max(-region.gainDb * 10.0, 0.0), 1440.0));
    if (attenuation) zones.add(GenInitialAttenuation, uint16_t(attenuation));
    zones.add(GenPan, signedAmount(pan));
    // Coarse and fine tune as the format wants them: whole semitones and the rest in cents.
    const double cents = region.coarseTune * 100.0 + region.fineTuneCents;
    const long coarse = std::lround(std::trunc(cents / 100.0));
    const long fine = std::lround(cents - coarse * 100.0);
    if (coarse) zones.add(GenCoarseTune, signedAmount(coarse));
    if (fine) zones.add(GenFineTune, signedAmount(fine));
    uint16_t mode = SampleModeNoLoop;
    if (region.loopFrames && region.loop == RegionLoop::Continuous) mode = SampleModeLoop;
    if (region.loopFrames && region.loop == RegionLoop::Sustain) mode = SampleModeLoopUntilRelease;
    zones.add(GenSampleModes, mode);
    zones.add(GenOverridingRootKey, region.rootKey);
    zones.add(GenSampleId, sampleId);
    zones.endZone();
}

LittleEndianBytes sampleHeaders(const std::vector<StoredSample>& stored) {
    LittleEndianBytes headers;
    for (size_t i = 0; i < stored.size(); ++i) {
        const StoredSample& s = stored[i];
        const InstrumentRegion& region = *s.region;
        const uint32_t base = s.firstFrame;
        const std::string suffix = region.channels == 2 ? (s.channel ? "-R" : "-L") : "";
        putName(headers, region.sampleName.substr(0, NameBytes - suffix.size()) + suffix);
        headers.u32(base + region.playable.start);
        headers.u32(base + region.playable.end);
        const LoopFrames loop = region.loopFrames.value_or(LoopFrames{region.playable.start, region.playable.start});
        headers.u32(base + loop.start);
        headers.u32(base + (region.loopFrames ? loop.end + 1 : loop.end));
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

LittleEndianBytes presetData(const std::string& name, const ZoneList& zones, const std::vector<StoredSample>& stored) {
    LittleEndianBytes presets, presetBags, presetModulators, presetGenerators;
    putName(presets, name);
    presets.u16(0);  // preset number
    presets.u16(0);  // bank
    presets.u16(0);  // first bag
    presets.u32(0);
    presets.u32(0);
    presets.u32(0);
    putName(presets, "EOP");
    presets.u16(0);
    presets.u16(0);
    presets.u16(1);
    presets.u32(0);
    presets.u32(0);
    presets.u32(0);
    presetBags.u16(0);
    presetBags.u16(0);
    presetBags.u16(1);
    presetBags.u16(0);
    for (int i = 0; i < 5; ++i) presetModulators.u16(0);
    presetGenerators.u16(GenInstrument);
    presetGenerators.u16(0);
    presetGenerators.u32(0);

    LittleEndianBytes instruments, instrumentModulators;
    putName(instruments, name);
    instruments.u16(0);
    putName(instruments, "EOI");
    instruments.u16(uint16_t(zones.zoneCount));
    for (int i = 0; i < 5; ++i) instrumentModulators.u16(0);

    LittleEndianBytes body = Chunks::chunk("phdr", presets);
    body.append(Chunks::chunk("pbag", presetBags));
    body.append(Chunks::chunk("pmod", presetModulators));
    body.append(Chunks::chunk("pgen", presetGenerators));
    body.append(Chunks::chunk("inst", instruments));
    body.append(Chunks::chunk("ibag", zones.bags));
    body.append(Chunks::chunk("imod", instrumentModulators));
    body.append(Chunks::chunk("igen", zones.generators));
    body.append(Chunks::chunk("shdr", sampleHeaders(stored)));
    return Chunks::list("pdta", body);
}

bool writeSampleFrames(FILE* file, const StoredSample& s) {
    const ChannelFrames channel = s.sample->channelFrames().at(s.channel);
    constexpr uint32_t BlockFrames = 64 * 1024;
    const uint32_t frames = s.region->frameCount;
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

void addFormatNotes(const Instrument& instrument, std::vector<std::string>& notes) {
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
    if (channels) notes.push_back("SoundFont keeps no MIDI channels: every group answers every channel");
}

}  // namespace

int writeSoundFont(const Instrument& instrument, const std::string& path, std::vector<std::string>& notes) {
    StagedOutput output(path);
    if (!output.open()) return 1;
    if (writeSoundFont(instrument, output, notes) != 0) return 1;
    return output.commit() ? 0 : 1;
}

int writeSoundFont(const Instrument& instrument, StagedOutput& output, std::vector<std::string>& notes) {
    std::vector<StoredSample> stored;
    ZoneList zones;
    uint32_t frames = 0;
    for (const InstrumentGroup& group : instrument.groups) {
        for (const InstrumentRegion& region : group.regions) {
            auto found = std::find_if(stored.begin(), stored.end(),
                                      [&](const StoredSample& s) { return s.sample == region.sample; });
            const size_t first = size_t(found - stored.begin());
            if (found == stored.end()) {
                for (unsigned channel = 0; channel < region.channels; ++channel) {
                    stored.push_back({region.sample, channel, frames, &region});
                    frames += region.frameCount + SilentFramesAfterSample;
                }
            }
            if (region.channels == 1) {
                addRegionZone(region, uint16_t(first), std::lround(region.pan * 500), zones);
            } else {
                addRegionZone(region, uint16_t(first), -500, zones);
                addRegionZone(region, uint16_t(first + 1), 500, zones);
            }
        }
    }
    zones.finish();
    addFormatNotes(instrument, notes);

    FILE* const file = output.stream();
    if (!file) return 1;
    const LittleEndianBytes info = infoList(instrument.name);
    const LittleEndianBytes pdta = presetData(instrument.name, zones, stored);
    const uint32_t sampleBytes = 2 * frames;
    LittleEndianBytes head;
    head.text("RIFF");
    head.u32(uint32_t(4 + info.size() + 12 + 8 + sampleBytes + pdta.size()));
    head.text("sfbk");
    head.append(info);
    head.text("LIST");
    head.u32(4 + 8 + sampleBytes);
    head.text("sdta");
    head.text("smpl");
    head.u32(sampleBytes);
    bool written = head.writeTo(file);
    for (const StoredSample& s : stored) written = written && writeSampleFrames(file, s);
    written = written && pdta.writeTo(file);
    return written && std::fflush(file) == 0 ? 0 : 1;
}

}  // namespace zeth
