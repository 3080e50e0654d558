// SPDX-License-Identifier: MIT
#include "writer/sampler_objects.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <utility>

#include "image/c_format.h"
#include "image/unexpected_error.h"
#include "writer/big_endian.h"
#include "writer/sampler_file_layout.h"

namespace zeth {

namespace {

// Builds the sampler's files in memory: a sound becomes one or two waveforms and a sample that
// names them, samples are gathered in a samplebank, and a program plays one samplebank. The public
// add functions append to the item's files and return an index that the next one takes, so the
// order is sounds, samplebank, program. A sound is checked first, then its layout is worked out
// once and feeds both its waveforms and its sample. Where a file holds another's name, a reference
// records the offset of that name and the index of the file meant. What cannot be made raises an
// error; what is merely adjusted is told in the item's notes.
constexpr uint32_t SamplerRates[] = {5512, 11025, 16000, 22050, 32000, 44100, 48000};

// --- the header every sampler file starts with --------------------------------------------

struct HeaderKind {
    const char* letters;
    uint32_t headerLengthWord;  // 0x10
    uint32_t kindWord;          // 0x14
    uint8_t typeCode;           // 0x30
    uint8_t typeFlags;          // 0x31
    std::vector<uint8_t> fixedBytes;  // 0x42, the same on every real file of the kind
};

// A waveform's byte 0x31 is 0xC1 as on the recorded "SINE" (0x41, 0xC0 and 0x40 occur too; what
// its bits mean is not known). The rest of 0x42-0xA7 is what the sampler's memory held: zeros here.
const HeaderKind& headerKindOf(SamplerFileKind kind) {
    // The four descriptions are static because a reference to them is returned; they are built
    // once, on the first call.
    static const HeaderKind waveform{"SMPL", WaveformHeaderLength, 3, 0x02, 0xC1, {0x00, 0x00, 0x00, 0x0A, 0x87, 0x7C, 0x01, 0x54}};
    static const HeaderKind sample{"SBNK", 0, 4, 0x10, 0x0C, {0x00, 0xB8, 0x00, 0x0A, 0xF6, 0x7A, 0x01, 0x54}};
    static const HeaderKind samplebank{"SBAC", 0, 4, 0x11, 0x0C, {0x00, 0xF8, 0x00, 0x0A, 0xF6, 0x7A, 0x01, 0x54}};
    static const HeaderKind program{"PROG", 0, 4, 0x14, 0x0C, {0x00, 0xF8, 0x00, 0x0A, 0xF6, 0x7A, 0x01, 0x54}};
    switch (kind) {
    case SamplerFileKind::Waveform: return waveform;
    case SamplerFileKind::Sample: return sample;
    case SamplerFileKind::Samplebank: return samplebank;
    case SamplerFileKind::Program: return program;
    // Leaves the switch for the error below it, where a value outside the enumeration would end
    // too.
    case SamplerFileKind::Sequence: break;
    }
    raiseUnexpectedError("Sequences are not made here.");
}

// The common header of a file of `length` bytes. `tailWord` is the size word at 0x18 (where the
// file's last part starts, counted from byte 48; for a waveform a constant); `sizeWords` the two
// at 0x1C and 0x20.
std::vector<uint8_t> fileWithHeader(SamplerFileKind kind, size_t length, const std::string& name, uint32_t tailWord,
                                    uint32_t firstSize, uint32_t secondSize) {
    const HeaderKind& header = headerKindOf(kind);
    // Bytes that neither this function nor its caller sets stay zero.
    std::vector<uint8_t> bytes(length, 0);
    // The prefix has twelve characters and the kind four, which fill the 16 bytes up to the first
    // header word at 0x10.
    putName(bytes, 0, std::string(FileMagicPrefix) + header.letters, 16);
    putU32(bytes, HeaderLengthWordAt, header.headerLengthWord);
    putU32(bytes, KindWordAt, header.kindWord);
    putU32(bytes, TailWordAt, tailWord);
    putU32(bytes, FirstSizeWordAt, firstSize);
    putU32(bytes, SecondSizeWordAt, secondSize);
    putU8(bytes, TypeCodeAt, header.typeCode);
    putU8(bytes, TypeFlagsAt, header.typeFlags);
    putName(bytes, FileNameAt, name, SamplerNameLength);
    // The name before them takes 16 bytes from 0x32 and so ends at 0x42, exactly where these bytes
    // begin; a longer name field would be overwritten here.
    putBytes(bytes, FixedHeaderBytesAt, header.fixedBytes);
    return bytes;
}

// The header of a file whose counted part starts at byte 48.
std::vector<uint8_t> parameterFile(SamplerFileKind kind, size_t length, const std::string& name, uint32_t tailAt) {
    // For a sample, whose tail starts at 168 + 188 = 356 in a file of 392 bytes, the tail word is
    // 356 - 48 = 308 and the first size word 392 - 48 = 344.
    return fileWithHeader(kind, length, name, uint32_t(tailAt - CountedPartStart), uint32_t(length - CountedPartStart), 0);
}

// --- how a sound lies in its waveforms ---------------------------------------------------

struct SoundLayout {
    uint32_t playable = 0;  // frames before the guard frames
    uint32_t loopStart = 0;
    // Must not be 0, since waveformFrames takes a remainder by it. checkSound refuses a sound
    // without frames and loopInside a loop without length, which keeps it so.
    uint32_t loopLength = 0;
    SamplerLoopMode mode = SamplerLoopMode::PlayOnce;
    bool stereo = false;

    uint32_t waveformFrames() const { return playable + GuardFrames; }
};

std::string shown(const std::string& name) { return "'" + name + "'"; }

void checkRange(const std::string& name, const char* what, int value, int lowest, int highest) {
    if (value < lowest || value > highest)
        raiseUnexpectedError(formattedC("Sound %s: %s %d lies outside the sampler's %d to %d.", shown(name).c_str(),
                                        what, value, lowest, highest));
}

void checkSpan(const std::string& name, const char* what, int low, int high) {
    // As the low end may not exceed the high one, testing the high end against 127 bounds both. A
    // range of a single key, such as 60 to 60, passes.
    if (low > high || high > 127)
        raiseUnexpectedError(formattedC("Sound %s: the %s %d to %d is not one the sampler holds (the lowest first, "
                                        "within 0 to 127).",
                                        shown(name).c_str(), what, low, high));
}

// Raises on the first setting that does not fit. It runs before any file of the sound is added, so
// a refused sound leaves the item's files as they were, though a note on its changed name may
// already stand.
void checkSound(const NewSound& sound, const std::string& name) {
    if (name.empty()) raiseUnexpectedError("A sound without a name cannot be made into a sample.");
    if (sound.left.empty()) raiseUnexpectedError("Sound " + shown(name) + " holds no frames.");
    if (!sound.right.empty() && sound.right.size() != sound.left.size())
        raiseUnexpectedError(formattedC("Sound %s has %zu frames on the left and %zu on the right.", shown(name).c_str(),
                                        sound.left.size(), sound.right.size()));
    const uint64_t channels = sound.right.empty() ? 1 : 2;
    // Counts what will be stored, not what was given: the guard frames come on top for each
    // channel, and a frame takes two bytes. The sum is widened to 64 bits before it is multiplied.
    if ((uint64_t(sound.left.size()) + GuardFrames) * channels * 2 > SamplerMemoryBytes)
        raiseUnexpectedError(formattedC("Sound %s holds %zu frames, more than the sampler's memory of %llu MB.",
                                        shown(name).c_str(), sound.left.size(),
                                        (unsigned long long)(SamplerMemoryBytes >> 20)));
    // The later casts of the rate to 16 bits rely on this check: the highest rate in the table,
    // 48000, still fits such a word.
    if (!isSamplerRate(sound.rate))
        raiseUnexpectedError(formattedC("Sound %s is at %u Hz, a rate the sampler does not play.", shown(name).c_str(),
                                        sound.rate));
    checkRange(name, "root key", sound.rootKey, 0, 127);
    checkRange(name, "fine tune", sound.fineTune, -MostFineTune, MostFineTune);
    checkRange(name, "coarse tune", sound.coarseTune, -MostCoarseTune, MostCoarseTune);
    checkSpan(name, "key range", sound.keyLow, sound.keyHigh);
    checkSpan(name, "velocity range", sound.velocityLow, sound.velocityHigh);
}

// The loop of `sound`, none when it has none or when it does not lie inside the frames (said).
std::optional<SoundLoop> loopInside(const NewSound& sound, const std::string& name, std::vector<std::string>& notes) {
    if (!sound.loop) return std::nullopt;
    const SoundLoop& loop = *sound.loop;
    // The sum is made in 64 bits so that a large start and length cannot wrap around and pass. In
    // a sound of 100 frames a loop at 90 of 10 frames ends at 100 and is kept; one of 11 frames is
    // dropped.
    if (loop.length > 0 && uint64_t(loop.start) + loop.length <= sound.left.size()) return loop;
    notes.push_back(formattedC("The loop of sound %s (frame %u, %u frames) does not lie inside its %zu frames; "
                               "it plays without a loop.",
                               shown(name).c_str(), loop.start, loop.length, sound.left.size()));
    return std::nullopt;
}

SoundLayout layoutOf(const NewSound& sound, const std::string& name, std::vector<std::string>& notes) {
    SoundLayout layout;
    layout.stereo = !sound.right.empty();
    layout.playable = uint32_t(sound.left.size());
    // Without a loop the whole sound stands in for one and the mode stays PlayOnce, so the guard
    // frames repeat the sound from its first frame.
    layout.loopLength = layout.playable;
    const std::optional<SoundLoop> loop = loopInside(sound, name, notes);
    if (!loop) return layout;
    layout.loopStart = loop->start;
    layout.loopLength = loop->length;
    layout.mode = loop->mode;
    return layout;
}

// The channel's frames as its waveform holds them: the playable ones, then the guard frames,
// which go on with the loop from its start.
std::vector<int16_t> waveformFrames(std::vector<int16_t> frames, const SoundLayout& layout) {
    // Changes nothing for a checked sound, whose channels are equally long; it fixes that the
    // guard frames begin right after the playable ones.
    frames.resize(layout.playable);
    frames.reserve(layout.waveformFrames());
    // With a loop at frame 10 of 3 frames the guard frames copy 10, 11, 12, 10, 11 and so on. The
    // index stays below the loop's end, which loopInside has kept within the playable frames, so
    // no guard frame is read back.
    for (uint32_t i = 0; i < GuardFrames; ++i) frames.push_back(frames[layout.loopStart + i % layout.loopLength]);
    return frames;
}

// --- the waveform file ---------------------------------------------------------------

// A waveform file's bytes: its header, then its frames as big-endian PCM, made once so that a
// write copies them as it copies any file made in memory.
std::vector<uint8_t> waveformFile(std::vector<uint8_t> header, const std::vector<int16_t>& frames) {
    std::vector<uint8_t> file = std::move(header);
    const size_t start = file.size();
    file.resize(start + 2 * frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        // Made unsigned first so that the shift brings in no sign bits: -2 becomes 0xFFFE and is
        // written as 0xFF, 0xFE.
        const auto value = uint16_t(frames[i]);
        file[start + 2 * i] = uint8_t(value >> 8);
        file[start + 2 * i + 1] = uint8_t(value);
    }
    return file;
}

std::vector<uint8_t> waveformHeader(const NewSound& sound, const std::string& name, const SoundLayout& layout) {
    // This size is in bytes and includes the guard frames, while the end fields further down count
    // frames and leave them out.
    const uint32_t dataBytes = 2 * layout.waveformFrames();
    std::vector<uint8_t> header = fileWithHeader(SamplerFileKind::Waveform, WaveformHeaderLength, name,
                                                 WaveformTailWord, dataBytes, dataBytes);
    putU16(header, WaveformRateAt, uint16_t(sound.rate));
    putU16(header, WaveformRateAt + 2, WaveformRateFollower);
    putU16(header, WaveformPlayRateAt, uint16_t(sound.rate));
    putU8(header, WaveformKeyAt, sound.rootKey);
    // A negative tune is stored as two's complement: -20 becomes 0xEC.
    putU8(header, WaveformFineTuneAt, uint8_t(sound.fineTune));
    putU16(header, WaveformPitchAt, pitchWordOf(sound.rate, sound.rootKey, sound.coarseTune, sound.fineTune));
    putU8(header, WaveformLoopMarkAt, LoopMark);
    putU8(header, WaveformLoopModeAt, uint8_t(layout.mode));
    putU32(header, WaveformEndAt, layout.playable);
    putU32(header, WaveformLoopEndAt, layout.playable);
    return header;
}

// Appends one channel's waveform and returns its index. The frames come as their own argument
// because `sound` serves here for its name and settings alone: its channels may have been moved
// out already, so frame counts are taken from `layout`.
size_t addWaveform(NewItem& item, const NewSound& sound, std::vector<int16_t> frames, bool right,
                   const SoundLayout& layout) {
    const std::string name = waveformNameOf(sound.name, right);
    auto content = std::make_shared<BytesContent>(
        waveformFile(waveformHeader(sound, name, layout), waveformFrames(std::move(frames), layout)));
    item.files.push_back({SamplerFileKind::Waveform, name, std::move(content), {}, {}});
    return item.files.size() - 1;
}

// --- the sample file -------------------------------------------------------------------

// Who plays the sample and at which pitch.
void putSamplePitch(std::vector<uint8_t>& block, const NewSound& sound, bool stereo) {
    // Sets the whole byte, so a new sample belongs to no samplebank; markSamplebankMember adds
    // that flag when it joins one.
    putU8(block, BlockFlagsAt, stereo ? 0 : MonoSampleFlag);
    putU8(block, BlockCoarseTuneAt, uint8_t(sound.coarseTune));
    putU8(block, BlockKeyAt, sound.rootKey);
    putU8(block, BlockKeyAt + 1, sound.rootKey);
    putU16(block, BlockRateAt, uint16_t(sound.rate));
    putU16(block, BlockRateAt + 2, uint16_t(sound.rate));
    putU8(block, BlockFineTuneAt, uint8_t(sound.fineTune));
    putU8(block, BlockFineTuneAt + 1, uint8_t(sound.fineTune));
    const uint16_t pitch = pitchWordOf(sound.rate, sound.rootKey, sound.coarseTune, sound.fineTune);
    putU16(block, BlockPitchAt, pitch);
    // A mono sample's right pitch word keeps what every recorded mono sample holds there.
    if (stereo) putU16(block, BlockPitchAt + 2, pitch);
    putU8(block, BlockKeyHighAt, sound.keyHigh);
    putU8(block, BlockKeyLowAt, sound.keyLow);
    putU8(block, BlockVelocityHighAt, sound.velocityHigh);
    putU8(block, BlockVelocityLowAt, sound.velocityLow);
}

// Which frames it plays and loops.
void putSampleWave(std::vector<uint8_t>& block, const SoundLayout& layout) {
    putU8(block, BlockLoopModeAt, uint8_t(layout.mode));
    // The right channel's fields of a mono sample are not played; recorded ones span its whole waveform.
    SoundLayout right = layout;
    if (!layout.stereo) {
        right.playable = right.loopLength = layout.waveformFrames();
        right.loopStart = 0;
    }
    putU32(block, BlockWaveStartAt, 0);
    putU32(block, BlockWaveStartAt + 4, 0);
    putU32(block, BlockWaveLengthAt, layout.playable);
    putU32(block, BlockWaveLengthAt + 4, right.playable);
    putU32(block, BlockLoopStartAt, layout.loopStart);
    putU32(block, BlockLoopStartAt + 4, right.loopStart);
    putU32(block, BlockLoopLengthAt, layout.loopLength);
    putU32(block, BlockLoopLengthAt + 4, right.loopLength);
    putU32(block, BlockWaveEndAt, layout.playable);
    // The end is the frame after the last one looped: a loop at 100 of 50 frames ends at 150.
    // Without a loop this equals the wave end above.
    putU32(block, BlockLoopEndAt, layout.loopStart + layout.loopLength);
}

// The waveforms must be in the item before this runs, since their names are copied from there into
// the sample. `left` and `right` are their indices.
size_t addSampleFile(NewItem& item, const NewSound& sound, const SoundLayout& layout, size_t left,
                     std::optional<size_t> right) {
    std::vector<uint8_t> file = parameterFile(SamplerFileKind::Sample, SampleFileLength, sound.name, SampleTailAt);
    putName(file, SampleLeftNameAt, item.files[left].name, SamplerNameLength);
    std::vector<NameReference> references{{SampleLeftNameAt, left}};
    // For a mono sample the right name stays zero and no reference is recorded for it.
    if (right) {
        putName(file, SampleRightNameAt, item.files[*right].name, SamplerNameLength);
        references.push_back({SampleRightNameAt, *right});
    }
    std::vector<uint8_t> block = sampleBlockTemplate();
    putSamplePitch(block, sound, layout.stereo);
    putSampleWave(block, layout);
    putBytes(file, SampleBlockAt, block);
    item.files.push_back({SamplerFileKind::Sample, sound.name, std::make_shared<BytesContent>(std::move(file)),
                          std::move(references), {}});
    return item.files.size() - 1;
}

// The sound, its name made a sampler's (said when that changes it), checked.
NewSound checkedSound(NewSound sound, std::vector<std::string>& notes) {
    const std::string name = samplerNameOf(sound.name);
    // A name of which nothing remains gets no note, because checkSound raises an error for it just
    // below.
    if (!name.empty() && name != sound.name)
        notes.push_back("Sound " + shown(sound.name) + " is named " + shown(name) + " (the sampler's names hold " +
                        std::to_string(SamplerNameLength) + " characters of printable ASCII).");
    sound.name = name;
    checkSound(sound, sound.name);
    return sound;
}

// --- samplebank and program ----------------------------------------------------------

const ItemFile& fileOfKind(const NewItem& item, size_t index, SamplerFileKind kind, const char* what) {
    // The bounds test stands first so that an index past the end is never used to read a file's
    // kind.
    if (index >= item.files.size() || item.files[index].kind != kind)
        raiseUnexpectedError(formattedC("File %zu of the item is no %s.", index, what));
    return item.files[index];
}

// The bytes of the sample at `index`, made by addSound, that a samplebank may take as a member.
const BytesContent& memberBytes(const NewItem& item, size_t index) {
    const ItemFile& file = fileOfKind(item, index, SamplerFileKind::Sample, "sample");
    const auto* bytes = dynamic_cast<const BytesContent*>(file.content.get());
    if (!bytes || bytes->size() != SampleFileLength)
        raiseUnexpectedError("Sample '" + file.name + "' was not made here and cannot join a samplebank.");
    return *bytes;
}

// The sample at `index` (checked by memberBytes) marked as a member of a samplebank.
void markSamplebankMember(NewItem& item, size_t index) {
    std::vector<uint8_t> marked = memberBytes(item, index).data();
    marked[SampleBlockAt + BlockFlagsAt] |= SamplebankMemberFlag;
    item.files[index].content = std::make_shared<BytesContent>(std::move(marked));
}

std::vector<uint8_t> samplebankBlock() {
    std::vector<uint8_t> block = sampleBlockTemplate();
    putU8(block, BlockFlagsAt, 0);
    // Writes the left word; the right one keeps what the template holds.
    putU16(block, BlockPitchAt, UnusedPitchWord);
    // Clears what describes a particular sound: the four pairs of 32-bit wave and loop fields in
    // bytes 64 to 95, then the two end fields in 180 to 187. The second range stops exactly where
    // the block's tail begins at 188.
    std::fill(block.begin() + BlockWaveStartAt, block.begin() + BlockLoopLengthAt + 8, 0);
    std::fill(block.begin() + BlockWaveEndAt, block.begin() + BlockLoopEndAt + 4, 0);
    return block;
}

}  // namespace

bool isSamplerRate(uint32_t rate) {
    return std::find(std::begin(SamplerRates), std::end(SamplerRates), rate) != std::end(SamplerRates);
}

uint32_t samplerRateFor(uint32_t rate) {
    // Depends on the table being in ascending order: the first rate not below the one asked for is
    // the nearest above it. 22051 gives 32000, and 96000, which is above them all, falls through
    // to 48000.
    for (const uint32_t samplerRate : SamplerRates)
        if (samplerRate >= rate) return samplerRate;
    return SamplerRates[std::size(SamplerRates) - 1];
}

std::optional<SamplerLoopMode> samplerLoopModeOf(int number) {
    // Tested before the cast, with OneShotBackward taken as the highest mode and the numbers from
    // 0 up to it as valid.
    if (number < 0 || number > int(SamplerLoopMode::OneShotBackward)) return std::nullopt;
    return SamplerLoopMode(number);
}

std::string waveformNameOf(const std::string& sampleName, bool right) {
    std::string name = samplerNameOf(sampleName, SamplerNameLength - 2);
    // Padding to 14 characters puts the channel mark in the last two columns however short the
    // name is: "SINE" gets ten spaces and then "-L", 16 characters in all.
    name.resize(SamplerNameLength - 2, ' ');
    return name + (right ? "-R" : "-L");
}

// The explicit copy is an rvalue, so this calls the overload below and not itself; the caller's
// frames are left in place.
size_t addSound(NewItem& item, const NewSound& sound) { return addSound(item, NewSound(sound)); }

size_t addSound(NewItem& item, NewSound&& given) {
    NewSound sound = checkedSound(std::move(given), item.notes);
    // Has to come before the frames are moved out: it takes the frame count and the number of
    // channels from the vectors, and afterwards it is what still tells them.
    const SoundLayout layout = layoutOf(sound, sound.name, item.notes);
    // The frames move into the waveforms; the sample is made from the layout and the settings.
    const size_t left = addWaveform(item, sound, std::move(sound.left), false, layout);
    std::optional<size_t> right;
    if (layout.stereo) right = addWaveform(item, sound, std::move(sound.right), true, layout);
    return addSampleFile(item, sound, layout, left, right);
}

size_t addSamplebank(NewItem& item, const std::string& givenName, const std::vector<size_t>& samples) {
    const std::string name = samplerNameOf(givenName);
    if (name.empty()) raiseUnexpectedError("A samplebank needs a name.");
    if (samples.size() > MostSamplebankMembers)
        raiseUnexpectedError(formattedC("Samplebank '%s' would hold %zu samples; the sampler holds at most %zu.",
                                        name.c_str(), samples.size(), MostSamplebankMembers));
    // With 3 members there are still 8 slots, so the tail starts at 332 + 160 = 492 and the file
    // has 528 bytes. With 10 members the tail moves to 532 and the file grows to 568.
    const size_t slots = std::max(samples.size(), SamplebankMemberSlots);
    const size_t tailAt = SamplebankMembersAt + SamplebankMemberLength * slots;
    std::vector<uint8_t> file = parameterFile(SamplerFileKind::Samplebank, tailAt + BlockTailLength, name, tailAt);
    const std::vector<uint8_t> block = samplebankBlock();
    // The block is stored in two pieces: its first 188 bytes fill 120 to 307, ahead of the count
    // at 324, and its last 36 go behind the member slots.
    std::copy(block.begin(), block.begin() + BlockTailAt, file.begin() + SamplebankBlockAt);
    std::copy(block.begin() + BlockTailAt, block.end(), file.begin() + tailAt);
    // The cast loses nothing, as more than 255 samples were refused above.
    putU8(file, SamplebankCountAt, uint8_t(samples.size()));
    std::vector<NameReference> references;
    for (size_t i = 0; i < samples.size(); ++i) {
        memberBytes(item, samples[i]);  // every member is checked before any is marked
        const auto at = uint32_t(SamplebankMembersAt + SamplebankMemberLength * i);
        putName(file, at, item.files[samples[i]].name, SamplerNameLength);
        references.push_back({at, samples[i]});
    }
    // Reached when no member was refused, so an error leaves the item as it was. A sample listed
    // twice takes two member entries and is marked twice, to the same effect as once.
    for (const size_t sample : samples) markSamplebankMember(item, sample);
    item.files.push_back({SamplerFileKind::Samplebank, name, std::make_shared<BytesContent>(std::move(file)),
                          std::move(references), {}});
    return item.files.size() - 1;
}

size_t addProgram(NewItem& item, const std::string& givenName, size_t samplebank) {
    // This reference points into the item's files, and the push_back at the end may move them, so
    // the samplebank's name must be read before that.
    const ItemFile& bank = fileOfKind(item, samplebank, SamplerFileKind::Samplebank, "samplebank");
    std::string name = samplerNameOf(givenName, SamplerNameLength);
    // The name is compared after it has been made a sampler's, so the note appears when the
    // shorter program limit really cuts something.
    if (name.size() > ProgramNameLength) {
        item.notes.push_back("Program '" + name + "' is named '" + samplerNameOf(name, ProgramNameLength) +
                             "': the sampler shows " + std::to_string(ProgramNameLength) + " characters of a program's name.");
        name = samplerNameOf(name, ProgramNameLength);
    }
    std::vector<uint8_t> file = programTemplate();
    const std::vector<uint8_t> header =
        parameterFile(SamplerFileKind::Program, ProgramFileLength, FirstProgramFileName, ProgramTailAt);
    // Copies the first 120 bytes and no more: the rest of the header file is zeros and would wipe
    // out the template's effects and entries.
    std::copy(header.begin(), header.begin() + HeaderLength, file.begin());
    putName(file, ProgramNameAt, name, ProgramNameLength);
    // One entry is in use, the first at byte 288, and it is pointed at the samplebank by name and
    // type code; the other entries stay as the template has them.
    putU16(file, ProgramEntryCountAt, 1);
    putName(file, ProgramEntriesAt + EntryTargetNameAt, bank.name, SamplerNameLength);
    putU8(file, ProgramEntriesAt + EntryTargetTypeAt, SamplebankTypeCode);
    putU8(file, ProgramEntriesAt + EntryChannelAt, FirstMidiChannel);
    // The file is called "001" whatever name was given; that name stands inside the file, at byte
    // 120.
    item.files.push_back({SamplerFileKind::Program, FirstProgramFileName, std::make_shared<BytesContent>(std::move(file)),
                          {{uint32_t(ProgramEntriesAt + EntryTargetNameAt), samplebank}}, {}});
    return item.files.size() - 1;
}

}  // namespace zeth
