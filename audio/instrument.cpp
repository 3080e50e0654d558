// SPDX-License-Identifier: MIT
#include "audio/instrument.h"

#include <algorithm>
#include <cmath>

#include "audio/instrument_sound.h"
#include "audio/sample_rate.h"
#include "content/parameter_blocks.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/volume.h"
#include "image/c_format.h"

namespace zeth {

namespace {

constexpr int LevelFull = 127;

// What a program's easy-edit entry, and the program around it, change in the regions of its
// sample or samplebank; a plain sample or samplebank changes nothing.
struct EntryChanges {
    int levelOffset = 0, panOffset = 0, coarseOffset = 0, fineOffset = 0, keyShift = 0;
    int keyLimitLow = 0, keyLimitHigh = 127, velocityLimitLow = 0, velocityLimitHigh = 127;
    int velocitySensitivityOffset = 0;
    int programLevel = LevelFull, programTranspose = 0;
};

EntryChanges changesOf(const EasyEditFields& entry, const YamahaAxkProgramParameters& program) {
    EntryChanges changes{entry.levelOffset,    entry.panOffset,        entry.coarseTuneOffset,
                         entry.fineTuneOffset, entry.keyRangeShift,    entry.keyLimitLow,
                         entry.keyLimitHigh,   entry.velocityLimitLow, entry.velocityLimitHigh};
    changes.velocitySensitivityOffset = entry.velocitySensitivity;
    changes.programLevel = program.level();
    changes.programTranspose = program.transpose();
    return changes;
}

// Names on real media are padded with spaces.
std::string trimmed(const char* name) {
    std::string text = name;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}


// The value inside [low, high]; when it was not, a sentence in the notes.
int clampNoted(int value, int low, int high, const std::string& what, Instrument& instrument) {
    const int clamped = std::clamp(value, low, high);
    if (clamped != value) instrument.notes.push_back(formattedC("%s %d clamped to %d", what.c_str(), value, clamped));
    return clamped;
}

RegionLoop regionLoopOf(uint8_t loopMode) {
    switch (loopMode) {
        case 1: return RegionLoop::Continuous;
        case 2: return RegionLoop::Sustain;
        case 4:
        case 5: return RegionLoop::OneShot;
        default: return RegionLoop::None;
    }
}

void addKeysAndVelocities(const SampleParameterFields& f, const EntryChanges& changes, const std::string& label,
                          Instrument& instrument, InstrumentRegion& region, bool& audible) {
    int low = clampNoted(f.keyRangeLow, 0, 127, label + ": key range low", instrument);
    int high = clampNoted(f.keyRangeHigh, 0, 127, label + ": key range high", instrument);
    if (high < low) {
        instrument.notes.push_back(formattedC("%s: key range high %d below low %d, set to %d", label.c_str(), high,
                                              low, low));
        high = low;
    }
    // The shift moves the sample up or down the keyboard, its root key with it; the entry's
    // key limits then keep the keys it answers.
    low = std::max(std::clamp(low + changes.keyShift, 0, 127), changes.keyLimitLow);
    high = std::min(std::clamp(high + changes.keyShift, 0, 127), changes.keyLimitHigh);
    region.rootKey = uint8_t(clampNoted(f.keyLeft + changes.keyShift, 0, 127, label + ": root key", instrument));
    const int velocityLow = std::max<int>(f.velocityRangeLow, changes.velocityLimitLow);
    const int velocityHigh = std::min<int>(std::min<int>(f.velocityRangeHigh, 127), changes.velocityLimitHigh);
    audible = low <= high && velocityLow <= velocityHigh;
    if (!audible) {
        instrument.notes.push_back(label + ": no key or velocity left inside the entry's limits; left out");
        return;
    }
    if (velocityHigh == 0) instrument.notes.push_back(label + ": its top velocity is 0, so no note plays it");
    region.keyLow = uint8_t(low);
    region.keyHigh = uint8_t(high);
    region.velocityLow = uint8_t(velocityLow);
    region.velocityHigh = uint8_t(velocityHigh);
}

// A loop that starts before the wave would play frames the region does not: it starts with
// the wave instead, and one that ends before the wave starts is left out.
std::optional<LoopFrames> loopInsideWave(std::optional<LoopFrames> loop, const InstrumentRegion& region,
                                         Instrument& instrument) {
    if (!loop || loop->start >= region.playable.start) return loop;
    const char* name = region.sampleName.c_str();
    if (loop->end < region.playable.start) {
        instrument.notes.push_back(formattedC("The loop of sample '%s' (frames %u-%u) lies before its wave (from frame "
                                              "%u); written without it",
                                              name, loop->start, loop->end, region.playable.start));
        return std::nullopt;
    }
    instrument.notes.push_back(formattedC("The loop of sample '%s' starts at frame %u, before its wave; it starts "
                                          "with the wave at frame %u",
                                          name, loop->start, region.playable.start));
    loop->start = region.playable.start;
    return loop;
}

void addFrames(const SampleParameterFields& f, Instrument& instrument, InstrumentRegion& region) {
    std::string note;
    region.playable = playableWithin(f, region.frameCount, region.sampleName, note);
    if (!note.empty()) instrument.notes.push_back(note);
    region.loop = regionLoopOf(f.loopMode);
    region.reverse = loopModeReverse(f.loopMode);
    region.loopFrames = loopWithin(f, region.playable.end, region.sampleName, note);
    if (!note.empty()) instrument.notes.push_back(note);
    region.loopFrames = loopInsideWave(region.loopFrames, region, instrument);
    if (loopModeLoops(f.loopMode) && !region.loopFrames) region.loop = RegionLoop::None;
}

// A sample file that ends before its sound fields says nothing of them: they take the values
// the sampler gives a sample it records.
SampleParameterFields soundFieldsOf(YamahaAxkSample& sample) {
    const SampleParameterFields& fields = sample.parameters()->fields();
    if (sample.source()->size() >= YamahaAxkSampleParameters::SampleBase + SoundFieldsEnd) return fields;
    return withRecordedSound(fields);
}

// The envelopes, filter, velocity sensitivity and LFO.
void addSound(const SampleParameterFields& f, const EntryChanges& changes, const std::string& label,
              Instrument& instrument, InstrumentRegion& region) {
    const SoundLabel sound{label, instrument.notes};
    region.amplitude = amplitudeEnvelopeOf(f, sound);
    region.velocityTrack = velocityTrackOf(
        clampNoted(f.velocitySensitivity + changes.velocitySensitivityOffset, -127, 127,
                   label + ": velocity sensitivity", instrument));
    region.filter = filterOf(f, sound);
    if (region.filter) region.filterEnvelope = filterEnvelopeOf(f, sound);
    region.lfo = lfoOf(f, sound);
    if (region.lfo && !region.filter) region.lfo->cutoffCents = 0;  // it has no filter to move
    noteUncarriedFields(f, sound);
}

void addRegion(YamahaAxkSample& sample, const EntryChanges& changes, InstrumentGroup& group, Instrument& instrument) {
    sample.load();
    const SampleParameterFields& f = sample.parameters()->fields();
    InstrumentRegion region;
    region.sample = &sample;
    region.sampleName = trimmed(sample.name());
    region.frameCount = sample.frameCount();
    region.sampleRate = sample.sampleRate();
    region.channels = sample.channelCount();
    const std::string label = "Sample '" + region.sampleName + "'";
    bool audible = true;
    addKeysAndVelocities(f, changes, label, instrument, region, audible);
    if (!audible) return;
    region.coarseTune = f.coarseTune + changes.coarseOffset + changes.programTranspose;
    region.fineTuneCents = (f.fineTuneLeft + changes.fineOffset) * FineTuneStepCents;
    const int level = clampNoted(f.level + changes.levelOffset, 0, LevelFull, label + ": level", instrument);
    if (level == 0 || changes.programLevel == 0) {
        instrument.notes.push_back(label + (level == 0 ? ": level 0" : ": the program's level 0") +
                                   " is silence; left out");
        return;
    }
    region.gainDb = levelGainDb(level) + levelGainDb(changes.programLevel);
    region.pan = clampNoted(f.pan + changes.panOffset, -64, 63, label + ": pan", instrument) / 64.0;
    addFrames(f, instrument, region);
    addSound(soundFieldsOf(sample), changes, label, instrument, region);
    group.regions.push_back(region);
}

// An easy-edit channel: A01-A16 are MIDI channels 1-16; the B port's channels have no place of
// their own in the formats and keep their number; "Bch" and "=Smp" answer every channel.
std::optional<uint8_t> entryChannel(int8_t value, const std::string& label, Instrument& instrument) {
    const uint8_t stored = uint8_t(value);
    if (stored <= 15) return uint8_t(stored + 1);
    if (stored >= 17 && stored <= 32) {
        instrument.notes.push_back(formattedC("%s: channel B%02u kept as MIDI channel %u", label.c_str(),
                                              unsigned(stored - 16), unsigned(stored - 16)));
        return uint8_t(stored - 16);
    }
    instrument.notes.push_back(label + ": answers every MIDI channel (no single channel stored)");
    return std::nullopt;
}

}  // namespace

std::string unplayableRateOf(const Instrument& instrument) {
    for (const InstrumentGroup& group : instrument.groups)
        for (const InstrumentRegion& region : group.regions) {
            std::string problem = unplayableRateProblem(region.sampleRate, region.sampleName);
            if (!problem.empty()) return problem;
        }
    return "";
}

double levelGainDb(int level) { return level <= 0 ? -144.0 : 40.0 * std::log10(level / 127.0); }

namespace {

// An instrument that plays nothing is still written, and said.
Instrument& notedIfEmpty(Instrument& instrument) {
    if (instrument.samples().empty())
        instrument.notes.push_back("'" + instrument.name + "' plays no sample: the instrument is written empty");
    return instrument;
}

}  // namespace

std::vector<YamahaAxkSample*> Instrument::samples() const {
    std::vector<YamahaAxkSample*> found;
    for (const InstrumentGroup& group : groups)
        for (const InstrumentRegion& region : group.regions)
            if (std::find(found.begin(), found.end(), region.sample) == found.end()) found.push_back(region.sample);
    return found;
}

Instrument instrumentOfSample(YamahaAxkSample& sample) {
    Instrument instrument;
    instrument.name = trimmed(sample.name());
    instrument.groups.push_back({instrument.name, std::nullopt, {}});
    addRegion(sample, {}, instrument.groups.back(), instrument);
    return notedIfEmpty(instrument);
}

Instrument instrumentOfSamplebank(YamahaAxkSamplebank& samplebank) {
    Instrument instrument;
    instrument.name = trimmed(samplebank.name());
    instrument.groups.push_back({instrument.name, std::nullopt, {}});
    for (unsigned i = 0; i < samplebank.sampleCount(); ++i)
        addRegion(*samplebank.sample(i), {}, instrument.groups.back(), instrument);
    return notedIfEmpty(instrument);
}

Instrument instrumentOfProgram(YamahaAxkProgram& program) {
    program.load();
    Instrument instrument;
    instrument.name = trimmed(program.name());
    YamahaAxkProgramParameters& parameters = *program.parameters();
    YamahaAxkVolume& volume = *program.volume;
    for (unsigned j = 0; j < parameters.assignmentCount(); ++j) {
        const YamahaAxkEasyEditParameters& entry = *parameters.assignment(j);
        const std::string label = "Entry '" + trimmed(entry.targetName()) + "'";
        if (!entry.loaded) {
            instrument.notes.push_back(label + " names no sample or samplebank of the volume; left out");
            continue;
        }
        InstrumentGroup group{trimmed(entry.targetName()), entryChannel(entry.midiChannel(), label, instrument), {}};
        const EntryChanges changes = changesOf(entry.fields(), parameters);
        if (entry.targetType() == FileTypeSample) {
            addRegion(*volume.samplesByName.at(entry.targetName()), changes, group, instrument);
        } else {
            YamahaAxkSamplebank& samplebank = *volume.samplebanksByName.at(entry.targetName());
            for (unsigned i = 0; i < samplebank.sampleCount(); ++i)
                addRegion(*samplebank.sample(i), changes, group, instrument);
        }
        instrument.groups.push_back(std::move(group));
    }
    return notedIfEmpty(instrument);
}

}  // namespace zeth
