// SPDX-License-Identifier: MIT
#include "writer/instrument_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "audio/sf2_generators.h"
#include "content/sample_parameter_fields.h"
#include "image/c_format.h"
#include "image/unexpected_error.h"
#include "writer/audio_import.h"
#include "writer/input_file.h"
#include "writer/sampler_file_layout.h"
#include "writer/sf2_reader.h"
#include "writer/sfz_reader.h"

namespace zeth {

namespace {

// Turns an SFZ file or the presets of a SoundFont 2 file into sampler samples, with a samplebank
// for each instrument and, on request, a program. readInstrumentSounds picks the format; the SFZ
// path builds one sound per region, the SoundFont path one per zone or stereo pair of zones. Both
// settle frames and loop first, then key and velocity ranges, then tuning, and call fitSoundRate
// last. importInstrument adds the results to the item. Sentences about what was changed or left
// out collect in one list of notes, while damaged or oversized input raises UnexpectedError.
constexpr double CentsPerSemitone = 100.0;
constexpr uint8_t DefaultRootKey = 60;

std::string inQuotes(const std::string& text) { return "'" + text + "'"; }

// --- what every instrument's sounds share -------------------------------------------------

// The sound's coarse and fine tune for a pitch `semitones` and `cents` above its root key: the
// semitones as coarse tune and the cents as fine tune when they fit its range, else the whole
// pitch split into the nearest semitone and the cents from it. A coarse tune past the sampler's
// is clamped, and said.
void setTuning(NewSound& sound, int semitones, double cents, const std::string& what, std::vector<std::string>& notes) {
    long coarse = semitones;
    long fine = std::lround(cents / FineTuneStepCents);
    // The split is made only when the cents do not fit, so a pitch that fits keeps the semitones
    // and cents its file states. When 130 cents do not fit, for example, 0 semitones and 130 cents
    // become coarse 1 and 30 cents; 170 cents become coarse 2 and -30 cents.
    if (fine > MostFineTune || fine < -MostFineTune) {
        const double total = semitones * CentsPerSemitone + cents;
        coarse = std::lround(total / CentsPerSemitone);
        fine = std::clamp<long>(std::lround((total - coarse * CentsPerSemitone) / FineTuneStepCents), -MostFineTune,
                                MostFineTune);
    }
    // Only the coarse part is clamped here; the fine part is kept as it is, and the note gives the
    // semitones before and after.
    const long held = std::clamp<long>(coarse, -MostCoarseTune, MostCoarseTune);
    if (held != coarse)
        notes.push_back(formattedC("%s is tuned %+ld semitones; the sampler tunes at most %d, so it was clamped to %+ld.",
                                   what.c_str(), coarse, MostCoarseTune, held));
    sound.coarseTune = int8_t(held);
    sound.fineTune = int8_t(fine);
}

// Frames [first, end) of the sound, its loop moved with them.
void cutFrames(NewSound& sound, size_t first, size_t end) {
    // Changes the frame vectors alone; sound.loop is the caller's to set, as regionLoop does by
    // counting its start from the first played frame. Needs first <= end <= the size of each
    // channel that is not empty; an empty right channel stays empty, which is what marks a mono
    // sound.
    auto cut = [&](std::vector<int16_t>& frames) {
        if (frames.empty()) return;
        // The tail goes first: erasing the head would shift the frames, and `end` would no longer
        // point at the right one.
        frames.erase(frames.begin() + std::ptrdiff_t(end), frames.end());
        frames.erase(frames.begin(), frames.begin() + std::ptrdiff_t(first));
    };
    cut(sound.left);
    cut(sound.right);
}

// Two bytes for each 16-bit frame, with GuardFrames added to each channel: 1000 stereo frames
// count as 2 * (1000 + GuardFrames) * 2 bytes.
uint64_t soundBytes(const NewSound& sound) {
    return 2 * (uint64_t(sound.left.size()) + GuardFrames) * (sound.right.empty() ? 1 : 2);
}

// --- SFZ ----------------------------------------------------------------------------------

std::string regionPlace(const SfzRegion& region) { return formattedC("'%s' line %u", region.file.c_str(), region.line); }

// Rethrows a reading error with the region's file and line in front, since the reader is given
// only the sample's path.
NewSound regionAudio(const SfzRegion& region, std::vector<std::string>& notes) {
    try {
        return readAudioAsItIs(region.sample, notes);
    } catch (const UnexpectedError& error) {
        raiseUnexpectedError(regionPlace(region) + ": its sample " + inQuotes(region.sample) + " could not be read. " +
                             error.sentence);
    }
}

// The frames the region plays: [first, last] of the file's.
struct PlayedFrames {
    uint64_t first = 0, last = 0;
};

PlayedFrames playedFrames(const SfzRegion& region, uint64_t frames, std::vector<std::string>& notes) {
    // This also refuses a sample of no frames, as any offset is then >= 0, so frames - 1 below
    // cannot wrap.
    if (region.offset >= frames)
        raiseUnexpectedError(formattedC("%s: offset=%llu lies past the %llu frames of %s.", regionPlace(region).c_str(),
                                        (unsigned long long)region.offset, (unsigned long long)frames,
                                        inQuotes(region.sample).c_str()));
    PlayedFrames played{region.offset, frames - 1};
    if (region.end && *region.end < region.offset)
        raiseUnexpectedError(formattedC("%s: end=%llu lies before offset=%llu.", regionPlace(region).c_str(),
                                        (unsigned long long)*region.end, (unsigned long long)region.offset));
    // `end` is the last frame played, not the one after it. With 100 frames, end=99 plays them all
    // without a note, while end=100 is noted and `last` stays 99.
    if (region.end && *region.end < frames) played.last = *region.end;
    else if (region.end && *region.end > frames - 1)
        notes.push_back(formattedC("%s: end=%llu lies past the %llu frames of %s; the sound ends with them.",
                                   regionPlace(region).c_str(), (unsigned long long)*region.end,
                                   (unsigned long long)frames, inQuotes(region.sample).c_str()));
    return played;
}

// The loop the region asks for, in the frames it plays; `fileLoop` is the sample file's own.
std::optional<SoundLoop> regionLoop(const SfzRegion& region, const std::optional<SoundLoop>& fileLoop,
                                    const PlayedFrames& played, std::vector<std::string>& notes) {
    // Both ends are included, so frames 10 to 19 count as 10.
    const uint32_t frames = uint32_t(played.last - played.first + 1);
    // The region's own loop mode wins; without one, a loop in the sample file is played
    // continuously and a file without a loop plays straight through.
    const SfzLoopMode mode = region.loopMode.value_or(fileLoop ? SfzLoopMode::Continuous : SfzLoopMode::NoLoop);
    // The sampler's play direction is part of the loop mode, so a reversed sound needs a SoundLoop
    // over all its frames even though nothing repeats; a forward one needs none.
    if (mode == SfzLoopMode::NoLoop)
        return region.reverse ? std::optional<SoundLoop>(SoundLoop{0, frames, SamplerLoopMode::PlayBackward}) : std::nullopt;
    if (mode == SfzLoopMode::OneShot)
        return SoundLoop{0, frames, region.reverse ? SamplerLoopMode::OneShotBackward : SamplerLoopMode::OneShot};
    if (region.reverse) notes.push_back(regionPlace(region) + ": the sampler plays a loop forwards only; it plays forwards.");
    // Start and end fall back separately, so a region may give one and take the other from the
    // file. The file's loop has a length while `last` is included: start 100 and length 50 end at
    // 149.
    const uint64_t start = region.loopStart.value_or(fileLoop ? fileLoop->start : played.first);
    const uint64_t last = region.loopEnd.value_or(fileLoop ? uint64_t(fileLoop->start) + fileLoop->length - 1 : played.last);
    // Tested in the file's own frame numbers, before the start is rebased; it keeps the
    // subtractions below from wrapping. A loop that fails costs the sound its loop, not the
    // import.
    if (start < played.first || last > played.last || last < start) {
        notes.push_back(formattedC("%s: the loop (frames %llu to %llu) does not lie inside the frames played (%llu to "
                                   "%llu); it plays without a loop.",
                                   regionPlace(region).c_str(), (unsigned long long)start, (unsigned long long)last,
                                   (unsigned long long)played.first, (unsigned long long)played.last));
        return std::nullopt;
    }
    const SamplerLoopMode held =
        mode == SfzLoopMode::Continuous ? SamplerLoopMode::LoopWhileSounding : SamplerLoopMode::LoopWhileHeld;
    // The start is counted from the first played frame, because cutFrames drops those before it.
    // Played from 1000, a loop from 1500 to 2499 becomes start 500, length 1000.
    return SoundLoop{uint32_t(start - played.first), uint32_t(last - start + 1), held};
}

NewSound soundOfRegion(const SfzRegion& region, std::vector<std::string>& notes) {
    NewSound sound = regionAudio(region, notes);
    // Offsets and loop points refer to the whole file, so both are resolved against the uncut
    // frames; cutFrames comes after them.
    const PlayedFrames played = playedFrames(region, sound.left.size(), notes);
    const std::optional<SoundLoop> fileLoop = sound.loop;
    sound.loop = regionLoop(region, fileLoop, played, notes);
    // played.last is the last frame kept, while cutFrames wants the one after it.
    cutFrames(sound, size_t(played.first), size_t(played.last + 1));
    sound.keyLow = region.keyLow;
    sound.keyHigh = region.keyHigh;
    sound.velocityLow = region.velocityLow;
    sound.velocityHigh = region.velocityHigh;
    // The file's own pitch counts only when the region asks for it (pitch_keycenter=sample).
    const double fileCents = region.rootKey ? 0.0 : sound.fineTune * FineTuneStepCents;
    // Without a root key in the region, the one readAudioAsItIs left in the sound stays.
    sound.rootKey = region.rootKey.value_or(sound.rootKey);
    // Replaces the file's fine tune, which is why fileCents was taken from the sound beforehand.
    setTuning(sound, region.transpose, region.tuneCents + fileCents, regionPlace(region), notes);
    fitSoundRate(sound, inQuotes(region.sample), notes);
    return sound;
}

InstrumentSounds sfzSounds(const std::string& path, std::vector<std::string>& notes) {
    SfzInstrument instrument = readSfz(path);
    notes.insert(notes.end(), instrument.notes.begin(), instrument.notes.end());
    if (instrument.regions.empty()) raiseUnexpectedError(inQuotes(path) + " holds no region that plays a sample.");
    if (instrument.regions.size() > MostSamplebankMembers)  // said before a sample is read
        raiseUnexpectedError(formattedC("%s holds %zu regions; a samplebank of the sampler holds at most %zu sounds.",
                                        inQuotes(path).c_str(), instrument.regions.size(), MostSamplebankMembers));
    // The list of files starts with those the SFZ reader reports, and each region adds its sample.
    // A sample shared by several regions appears repeatedly; listAsInputs drops the repeats.
    InstrumentSounds sounds{instrument.name, {}, instrument.files};
    for (const SfzRegion& region : instrument.regions) {
        sounds.sounds.push_back(soundOfRegion(region, notes));
        sounds.files.push_back(region.sample);
    }
    return sounds;
}

// --- SoundFont 2 ----------------------------------------------------------------------------

// What the sampler's sounds have no place for, by the generators that set it.
const char* uncarriedKindOf(size_t generator) {
    // The numbers are SoundFont generator numbers. Several give the same phrase on purpose:
    // uncarriedNote names each phrase once, however many of its generators were set.
    if (generator >= 5 && generator <= 7) return "pitch modulation";
    if (generator == 8 || generator == 9) return "filter";
    if (generator == 10 || generator == 11 || generator == 13) return "filter and volume modulation";
    if (generator == 15 || generator == 16) return "chorus and reverb sends";
    if (generator == 17) return "pan";
    if (generator >= 21 && generator <= 24) return "LFOs";
    if (generator >= 25 && generator <= 32) return "modulation envelope";
    if (generator >= 33 && generator <= 40) return "volume envelope";
    if (generator == 46 || generator == 47) return "fixed key and velocity";
    if (generator == 48) return "attenuation";
    if (generator == 56) return "scale tuning";
    if (generator == 57) return "exclusive class";
    return "other generators";
}

// Returns an empty string when there is nothing to tell, which presetSounds takes as no note.
std::string uncarriedNote(const std::string& preset, const std::bitset<Sf2GeneratorCount>& generators, bool modulated) {
    std::vector<std::string> kinds;
    for (size_t i = 0; i < generators.size(); ++i) {
        const std::string kind = uncarriedKindOf(i);
        if (generators.test(i) && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    if (modulated) kinds.push_back("modulators");
    if (kinds.empty()) return "";
    std::string list;
    // The last kind is joined by "and", those before it by commas: "filter, pan and LFOs".
    for (size_t i = 0; i < kinds.size(); ++i) list += (i == 0 ? "" : i + 1 == kinds.size() ? " and " : ", ") + kinds[i];
    return "Preset " + inQuotes(preset) + ": the sampler's sounds keep none of its zones' " + list + "; they were left out.";
}

// One zone's frames and loop, as its sample header and offsets place them.
struct ZoneFrames {
    uint32_t start = 0, end = 0;
    std::optional<SoundLoop> loop;
};

ZoneFrames zoneFrames(const SoundFontFile& file, const Sf2Zone& zone, const std::string& what,
                      std::vector<std::string>& notes) {
    const Sf2SampleHeader& header = file.sample(zone.sample);
    // Offsets can be negative, so the sums are made in signed 64 bits: start 1000 with offset
    // -1200 gives -200 and is refused, where unsigned arithmetic would wrap to a large frame
    // number. `end` is the frame after the last.
    const int64_t start = int64_t(header.start) + zone.startOffset, end = int64_t(header.end) + zone.endOffset;
    // After this check both values fit the file's frame count, so the casts to 32 bits lose
    // nothing.
    if (start < 0 || end <= start || end > int64_t(file.dataFrames()))
        raiseUnexpectedError(formattedC("%s is damaged: %s plays frames %lld to %lld of its %u frames of sample data.",
                                        inQuotes(file.path()).c_str(), what.c_str(), (long long)start, (long long)end,
                                        file.dataFrames()));
    ZoneFrames frames{uint32_t(start), uint32_t(end), std::nullopt};
    if (zone.mode == Sf2SampleMode::NoLoop) return frames;
    const int64_t loopStart = int64_t(header.loopStart) + zone.loopStartOffset;
    const int64_t loopEnd = int64_t(header.loopEnd) + zone.loopEndOffset;
    // Unlike bad frame bounds, a bad loop does not stop the import: the zone's frames are still
    // good and play without it.
    if (loopStart < start || loopEnd <= loopStart || loopEnd > end) {
        notes.push_back(formattedC("%s: its loop (frames %lld to %lld) does not lie inside its frames (%lld to %lld); it "
                                   "plays without a loop.",
                                   what.c_str(), (long long)loopStart, (long long)loopEnd, (long long)start, (long long)end));
        return frames;
    }
    const SamplerLoopMode mode =
        zone.mode == Sf2SampleMode::Loop ? SamplerLoopMode::LoopWhileSounding : SamplerLoopMode::LoopWhileHeld;
    // Counted from the zone's first frame. Frames from 1000 with a loop from 2000 to 4000 give
    // start 1000, length 2000; the end is exclusive here, so no 1 is added as in regionLoop.
    frames.loop = SoundLoop{uint32_t(loopStart - start), uint32_t(loopEnd - loopStart), mode};
    return frames;
}

std::string zoneWhat(const Sf2Preset& preset, const Sf2SampleHeader& header) {
    return "Sample " + inQuotes(header.name) + " of preset " + inQuotes(preset.name);
}

bool sameRanges(const Sf2Zone& a, const Sf2Zone& b) {
    return a.keyLow == b.keyLow && a.keyHigh == b.keyHigh && a.velocityLow == b.velocityLow &&
           a.velocityHigh == b.velocityHigh;
}

// The zone that holds the other half of zone `index`'s stereo sample, at the same keys and
// velocities, not yet taken; none when it has none.
std::optional<size_t> otherHalfOf(const SoundFontFile& file, const Sf2Preset& preset, size_t index,
                                  const std::vector<bool>& taken) {
    const Sf2Zone& zone = preset.zones[index];
    const Sf2SampleHeader& header = file.sample(zone.sample);
    if (!header.isLeft() && !header.isRight()) return std::nullopt;
    for (size_t other = 0; other < preset.zones.size(); ++other) {
        // The header's link names a sample, not a zone, so the preset's zones are searched for one
        // that plays it. The first that passes is used.
        if (other == index || taken[other] || preset.zones[other].sample != header.link) continue;
        const Sf2SampleHeader& half = file.sample(preset.zones[other].sample);
        // The half must be of the opposite side: for a right sample it must be left, for a left
        // one it must not be. One NewSound has a single rate and a single set of ranges for both
        // channels, so halves that differ in these stay two separate sounds.
        if (half.isLeft() != header.isRight() || half.rate != header.rate || !sameRanges(zone, preset.zones[other])) continue;
        return other;
    }
    return std::nullopt;
}

// A stereo pair's name: the left half's without the "-L" or "L" that tells its side.
std::string pairName(const std::string& left, const std::string& right) {
    // The endings with a separator are tried before the bare "L"; otherwise "Piano-L" and
    // "Piano-R" would give "Piano-" instead of "Piano".
    for (const char* side : {"-L", "_L", " L", "L"}) {
        const std::string ending(side);
        std::string rightEnding = ending;
        rightEnding.back() = 'R';
        const size_t stem = left.size() - std::min(left.size(), ending.size());
        // The name must be longer than the ending, so the stem is not empty, and the right name
        // must be the same stem with "R". A name that merely happens to end in "L" is thus kept
        // whole.
        if (left.size() > ending.size() && left.compare(stem, std::string::npos, ending) == 0 &&
            right == left.substr(0, stem) + rightEnding)
            return left.substr(0, stem);
    }
    return left;
}

// `sound` must already hold the left half, as soundOfZone made it. From the right zone come the
// frames and a name to compare; loop, keys, velocities and tuning stay the left's.
void addRightHalf(const SoundFontFile& file, const Sf2Preset& preset, const Sf2Zone& right, NewSound& sound,
                  std::vector<std::string>& notes) {
    const Sf2SampleHeader& header = file.sample(right.sample);
    const std::string what = zoneWhat(preset, header);
    const ZoneFrames frames = zoneFrames(file, right, what, notes);
    sound.right = file.frames(frames.start, frames.end);
    sound.name = pairName(sound.name, header.name);
    const size_t shorter = std::min(sound.left.size(), sound.right.size());
    // Both channels of a sound must have the same number of frames. The note is written before the
    // cut because it states the sizes the halves had.
    if (sound.left.size() != sound.right.size()) {
        notes.push_back(formattedC("%s: its stereo halves hold %zu and %zu frames; both were cut to %zu.", what.c_str(),
                                   sound.left.size(), sound.right.size(), shorter));
        cutFrames(sound, 0, shorter);
        // The loop was checked against the left half's full length. With halves of 1000 and 900
        // frames, a loop from 500 of length 450 ends at 950 and is dropped.
        if (sound.loop && sound.loop->start + sound.loop->length > shorter) sound.loop.reset();
    }
}

NewSound soundOfZone(const SoundFontFile& file, const Sf2Preset& preset, const Sf2Zone& zone,
                     std::vector<std::string>& notes) {
    const Sf2SampleHeader& header = file.sample(zone.sample);
    const std::string what = zoneWhat(preset, header);
    const ZoneFrames frames = zoneFrames(file, zone, what, notes);
    NewSound sound;
    sound.name = header.name;
    sound.rate = header.rate;
    sound.left = file.frames(frames.start, frames.end);
    sound.loop = frames.loop;
    sound.keyLow = zone.keyLow;
    sound.keyHigh = zone.keyHigh;
    sound.velocityLow = zone.velocityLow;
    sound.velocityHigh = zone.velocityHigh;
    constexpr uint8_t HighestKey = 127;
    // The zone's overriding key comes first, then the sample header's pitch if it is a MIDI key (0
    // to 127), else 60. SoundFont marks unpitched samples with 255, which therefore becomes 60.
    sound.rootKey = zone.overridingRootKey.value_or(header.originalPitch <= HighestKey ? header.originalPitch : DefaultRootKey);
    // The zone's fine tune and the sample's pitch correction are both in cents, so they add up
    // before setTuning splits them.
    setTuning(sound, zone.coarseTune, zone.fineTune + header.pitchCorrection, what, notes);
    return sound;
}

InstrumentSounds presetSounds(const SoundFontFile& file, size_t index, std::vector<std::string>& notes) {
    const Sf2Preset preset = file.preset(index);
    notes.insert(notes.end(), preset.notes.begin(), preset.notes.end());
    // Twice the limit, since each two zones may merge into one sound. This stops only presets that
    // cannot fit however they pair; checkMembers counts the finished sounds later.
    if (preset.zones.size() > 2 * MostSamplebankMembers)  // said before a frame is read: a pair is one sound
        raiseUnexpectedError(formattedC("Preset %s of %s plays %zu zones; a samplebank of the sampler holds at most %zu "
                                        "sounds.",
                                        inQuotes(preset.name).c_str(), inQuotes(file.path()).c_str(), preset.zones.size(),
                                        MostSamplebankMembers));
    InstrumentSounds sounds{preset.name, {}, {file.path()}};
    std::vector<bool> taken(preset.zones.size(), false);
    std::bitset<Sf2GeneratorCount> uncarried;
    bool modulated = false;
    for (size_t i = 0; i < preset.zones.size(); ++i) {
        if (taken[i]) continue;
        // Marked before otherHalfOf runs, and the partner is marked once found, so no zone ends up
        // in two sounds.
        taken[i] = true;
        const Sf2Zone& zone = preset.zones[i];
        const Sf2SampleHeader& header = file.sample(zone.sample);
        if (header.isRom()) {
            notes.push_back(zoneWhat(preset, header) + " lies in a sound card's memory, not in the file; it was left out.");
            continue;
        }
        std::optional<size_t> other = otherHalfOf(file, preset, i, taken);
        std::bitset<Sf2GeneratorCount> zoneUncarried = zone.uncarried;
        modulated = modulated || zone.modulated;
        // The left half supplies the sound's settings whichever of the two zones comes first. Both
        // choices are const zones of the preset, so `left` refers to the zone itself and not to a
        // copy; the address comparison below relies on that. A zone without a partner, even a
        // right one, fills the left channel and makes a mono sound.
        const Sf2Zone& left = other && file.sample(preset.zones[*other].sample).isLeft() ? preset.zones[*other] : zone;
        NewSound sound = soundOfZone(file, preset, left, notes);
        if (other) {
            taken[*other] = true;
            addRightHalf(file, preset, &left == &zone ? preset.zones[*other] : zone, sound, notes);
            zoneUncarried |= preset.zones[*other].uncarried;
            zoneUncarried.reset(GenPan);  // the halves' pans place them as the stereo sound does
        }
        uncarried |= zoneUncarried;
        // Called after addRightHalf, so that both channels are there and cut to one length when
        // the rate is fitted.
        fitSoundRate(sound, zoneWhat(preset, header), notes);
        sounds.sounds.push_back(std::move(sound));
    }
    // The generators of all converted zones are gathered first, so a preset gets one note rather
    // than one for each zone.
    const std::string note = uncarriedNote(preset.name, uncarried, modulated);
    if (!note.empty()) notes.push_back(note);
    return sounds;
}

std::vector<InstrumentSounds> soundFontSounds(const std::string& path, const InstrumentImportOptions& options,
                                              std::vector<std::string>& notes) {
    const SoundFontFile file(path);
    notes.insert(notes.end(), file.notes().begin(), file.notes().end());
    std::vector<InstrumentSounds> instruments;
    if (options.preset) {
        // Presets count from 0: in a file of 4, the numbers 0 to 3 are accepted. The test for a
        // negative number comes before the cast to size_t.
        if (*options.preset < 0 || size_t(*options.preset) >= file.presetCount())
            raiseUnexpectedError(formattedC("%s holds %zu presets; there is no preset %d (they are counted from 0).",
                                            inQuotes(path).c_str(), file.presetCount(), *options.preset));
        instruments.push_back(presetSounds(file, size_t(*options.preset), notes));
    } else {
        // A preset without sounds still gives an entry here; importInstrument notes it and leaves
        // it out.
        for (size_t i = 0; i < file.presetCount(); ++i) instruments.push_back(presetSounds(file, i, notes));
    }
    return instruments;
}

// --- which format -----------------------------------------------------------------------------

bool hasExtension(const std::string& path, const char* extension) {
    // `extension` must be given in lower case with its dot, as only the path's own is lowered. A
    // file named just ".sfz" has no extension for std::filesystem and does not match.
    std::string found = std::filesystem::path(path).extension().string();
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes
    // past ASCII can be in a plain char.
    std::transform(found.begin(), found.end(), found.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return found == extension;
}

// A RIFF file starts with "RIFF", four bytes of length and its form type, so the two texts are
// compared at 0 and 8 and the length is passed over. A file under 12 bytes is simply not a
// SoundFont, but one that cannot be opened raises.
bool startsAsSoundFont(const std::string& path) {
    const InputFile file(path);
    constexpr size_t MagicBytes = 12;
    if (file.size() < MagicBytes) return false;
    std::string magic(MagicBytes, '\0');
    file.read(0, magic.data(), magic.size());
    return magic.compare(0, 4, "RIFF") == 0 && magic.compare(8, 4, "sfbk") == 0;
}

// Each file of `paths` listed as an input of the item, once; a file gone since it was read lists nothing.
void listAsInputs(const std::vector<std::string>& paths, NewItem& item) {
    std::set<std::string> listed;
    for (const std::string& path : paths) {
        if (!listed.insert(path).second) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        // The registrations go into the item, so the files stay listed as inputs after the objects
        // that read them are gone.
        item.inputs.push_back(std::make_shared<const MediumFileRegistration>(
            MediumFileRegistration::ofDescriptor(fd, MediumFileRole::Input, absolutePath(path))));
        ::close(fd);
    }
}

// Counts sounds after stereo pairs have merged. A preset with one mono zone more than the limit
// passes the check in presetSounds and is stopped here.
void checkMembers(const std::string& path, const InstrumentSounds& instrument) {
    if (instrument.sounds.size() > MostSamplebankMembers)
        raiseUnexpectedError(formattedC("%s: %s plays %zu sounds; a samplebank of the sampler holds at most %zu.",
                                        inQuotes(path).c_str(), inQuotes(instrument.name).c_str(), instrument.sounds.size(),
                                        MostSamplebankMembers));
}

}  // namespace

std::vector<InstrumentSounds> readInstrumentSounds(const std::string& path, const InstrumentImportOptions& options,
                                                   std::vector<std::string>& notes) {
    // The name decides for SFZ, which is plain text without a magic of its own; a SoundFont is
    // also known by its first bytes, so it may have another extension. A file named .sf2 is not
    // probed first: SoundFontFile opens it directly.
    if (hasExtension(path, ".sfz")) {
        if (options.preset)
            raiseUnexpectedError(inQuotes(path) + " is an SFZ file: it is one instrument, with no presets to choose from.");
        return {sfzSounds(path, notes)};
    }
    if (hasExtension(path, ".sf2") || startsAsSoundFont(path)) return soundFontSounds(path, options, notes);
    raiseUnexpectedError(inQuotes(path) + " is neither an SFZ file (named .sfz) nor a SoundFont 2 file.");
}

NewItem importInstrument(const std::string& path, const InstrumentImportOptions& options) {
    NewItem item;
    std::vector<InstrumentSounds> instruments = readInstrumentSounds(path, options, item.notes);
    uint64_t bytes = 0;
    for (InstrumentSounds& instrument : instruments) {
        // Done before the test for an empty instrument, so the files of a preset that is left out
        // are listed too.
        listAsInputs(instrument.files, item);
        if (instrument.sounds.empty()) {
            item.notes.push_back("Preset " + inQuotes(instrument.name) + " of " + inQuotes(path) + " plays no sample; it was left out.");
            continue;
        }
        checkMembers(path, instrument);
        // An instrument without a name takes the file's, without folder and extension:
        // "kits/Drums.sf2" gives "Drums".
        const std::string name = instrument.name.empty() ? std::filesystem::path(path).stem().string() : instrument.name;
        std::vector<size_t> samples;
        for (NewSound& sound : instrument.sounds) {
            // Must come before the std::move below, which hands the frames over. The sum runs over
            // all instruments, so a sample used by two presets counts twice.
            bytes += soundBytes(sound);
            // The indexes addSound returns are what ties the samplebank to its samples; the
            // samplebank's own index does the same for the program.
            samples.push_back(addSound(item, std::move(sound)));
        }
        const size_t samplebank = addSamplebank(item, name, samples);
        if (options.program) addProgram(item, name, samplebank);
    }
    // Reached with no files when each preset was left out for want of sounds; an item with nothing
    // in it is refused rather than returned.
    if (item.files.empty()) raiseUnexpectedError(inQuotes(path) + " plays no sample.");
    // Only a note, since the files can still be written and loaded in parts. Both figures use
    // megabytes of 1048576 bytes.
    if (bytes > SamplerMemoryBytes)
        item.notes.push_back(formattedC("The sounds of %s hold %.1f MB together, more than the sampler's memory of %llu MB: "
                                        "it cannot load them all at once.",
                                        inQuotes(path).c_str(), bytes / 1048576.0, (unsigned long long)(SamplerMemoryBytes >> 20)));
    return item;
}

}  // namespace zeth
