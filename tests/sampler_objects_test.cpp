// SPDX-License-Identifier: MIT
// Sampler files made from sounds, read back through the program's own reader from a disk the
// tests' media builder writes: the rows and frames of the samples, the guard frames after
// them, samplebanks and programs naming their members, the same files on a disk of the
// program's own disk writer, and the bytes the A4000 itself wrote for the same sound, samplebank
// and program.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav_exporter.h"
#include "content/parameter_rows.h"
#include "image/unexpected_error.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"
#include "writer/disk_image_writer.h"
#include "writer/disk_layout.h"
#include "writer/sampler_file_layout.h"
#include "writer/sampler_objects.h"

using namespace zeth;

namespace {

using Rows = std::map<std::string, std::string>;

// Reads the content out in one call from offset 0. The buffer gets its full length first, because
// copy() writes into memory the caller provides.
std::vector<uint8_t> bytesOf(const NewFileContent& content) {
    std::vector<uint8_t> bytes(size_t(content.size()));
    content.copy(0, bytes.data(), bytes.size());
    return bytes;
}

// The item's files in a volume, each in its category, named as the sampler pads names.
testmedia::Volume volumeOf(const NewItem& item) {
    testmedia::Volume volume("NEW");
    // Names on this medium are filled up with spaces, so the lookups in the tests below ask for
    // names such as "Nine            " and not "Nine".
    volume.namePadding = testmedia::NamePadding::Spaces;
    for (const ItemFile& file : item.files) {
        const std::vector<uint8_t> bytes = bytesOf(*file.content);
        volume.category(categoryFolderOf(file.kind)).add(file.name, testmedia::Bytes(bytes.begin(), bytes.end()));
    }
    return volume;
}

// The std::min keeps the unsigned subtraction from wrapping when the name is longer than the
// width; such a name comes back unchanged, not cut. At a width of 16, "Pad" gets 13 spaces.
std::string padded(const std::string& name, size_t width = SamplerNameLength) {
    return name + std::string(width - std::min(width, name.size()), ' ');
}

// Merges two row lists into one map by label. Where both lists, or two rows of one list, share a
// label, the later value replaces the earlier, so allParameterRows() wins over elementRows().
Rows rowsOf(YamahaAxkFile* file) {
    Rows rows;
    for (const ParameterRow& row : elementRows(file, ModelA4000, nullptr)) rows[row.label] = row.value;
    for (const ParameterRow& row : allParameterRows(file)) rows[row.label] = row.value;
    return rows;
}

// With a step other than 0, neighbouring frames differ, so a frame read back from the wrong place
// shows. The cast to 16 bits expects callers to stay in range: ramp(300, -900, 7) ends at -900 +
// 299 * 7 = 1193.
std::vector<int16_t> ramp(size_t frames, int start, int step) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

// Every name a file of the item holds of another is that file's name, padded.
void expectReferencesHoldTheirTargets(const NewItem& item) {
    for (const ItemFile& file : item.files) {
        const std::vector<uint8_t> bytes = bytesOf(*file.content);
        for (const NameReference& reference : file.references) {
            SCOPED_TRACE(file.name + " at " + std::to_string(reference.offset));
            // Both bounds are asserted because the comparison after them indexes with these
            // values. A fatal failure returns from this helper, not from the test that called it.
            ASSERT_LT(reference.target, item.files.size());
            ASSERT_LE(reference.offset + SamplerNameLength, bytes.size());
            EXPECT_EQ(std::string(bytes.begin() + reference.offset, bytes.begin() + reference.offset + SamplerNameLength),
                      padded(item.files[reference.target].name));
        }
    }
}

// A sound to make and what the reader must then show of it. A sound without a loop has loopStart 0
// and loopLength equal to playable, so the same arithmetic covers looped and unlooped cases: its
// guard frames start again at frame 0.
struct SoundCase {
    const char* label;
    NewSound sound;
    uint32_t playable;    // frames before the guard frames
    uint32_t loopStart;   // where the guard frames continue from
    uint32_t loopLength;
    const char* loopMode;
    const char* key;
    const char* keyRange;
    const char* fine;
    bool noted;           // a note says what changed
};

// An empty right channel makes the sound mono. Keys, velocities, tuning and loop keep NewSound's
// defaults, which the expected "C3", "C-2 - G8" and "+0 (+0.0 cents)" of the cases below depend
// on.
NewSound sound(const char* name, uint32_t rate, std::vector<int16_t> left, std::vector<int16_t> right = {}) {
    NewSound made;
    made.name = name;
    made.rate = rate;
    made.left = std::move(left);
    made.right = std::move(right);
    return made;
}

std::vector<SoundCase> soundCases() {
    std::vector<SoundCase> cases;
    cases.push_back({"mono, played once", sound("Once", 44100, ramp(300, -900, 7)), 300, 0, 300, "--->", "C3", "C-2 - G8", "+0 (+0.0 cents)", false});
    // The 22 characters are cut to the 16 of "Once upon a time", and that cut accounts for the one
    // note this case expects.
    cases.push_back({"a name cut to the sampler's", sound("Once upon a time there", 44100, ramp(30, 9, 9)), 30, 0, 30,
                     "--->", "C3", "C-2 - G8", "+0 (+0.0 cents)", true});

    // The right channel falls while the left rises, so swapped channels would not pass. With key
    // 60 shown as C3, root key 57 is A2 and the range 36 to 72 is C1 to C4. A fine tune step is
    // 1200 / 1024 cents, so -26 comes out as -30.5 cents.
    NewSound stereo = sound("Stereo pad", 48000, ramp(400, 100, 3), ramp(400, -100, -5));
    stereo.rootKey = 57;
    stereo.fineTune = -26;
    stereo.keyLow = 36;
    stereo.keyHigh = 72;
    stereo.velocityLow = 10;
    stereo.velocityHigh = 100;
    // The loop covers frames 50 to 249, and the 150 frames after it stay in the sample. The guard
    // frames follow frame 399 but continue from frame 50.
    stereo.loop = SoundLoop{50, 200, SamplerLoopMode::LoopWhileHeld};
    cases.push_back({"stereo, looped while held, tail kept", stereo, 400, 50, 200, "->O->", "A2", "C1 - C4", "-26 (-30.5 cents)", false});

    NewSound cut = sound("Cut", 22050, ramp(500, 0, 11));
    cut.loop = SoundLoop{100, 300, SamplerLoopMode::LoopWhileSounding};
    // Frames after a loop that repeats while the note sounds are not heard now, but stay: the loop
    // mode may be changed on the sampler, and an export gives back every frame brought in.
    cases.push_back({"looped while sounding: the tail is kept", cut, 500, 100, 300, "-->O", "C3", "C-2 - G8", "+0 (+0.0 cents)", false});

    NewSound tiny = sound("Tiny loop", 32000, ramp(10, 1000, -100));
    // The loop is the last two frames, with values 200 and 100. The guard is longer than that, so
    // it has to go round the loop more than once: 200, 100, 200, 100 for a guard of four.
    tiny.loop = SoundLoop{8, 2, SamplerLoopMode::LoopWhileSounding};
    cases.push_back({"a loop shorter than the guard", tiny, 10, 8, 2, "-->O", "C3", "C-2 - G8", "+0 (+0.0 cents)", false});

    NewSound outside = sound("Outside", 11025, ramp(50, 5, 5));
    // The loop would end at frame 60 of a sound of 50. The sound is still made, but as one played
    // once, with a note, and its loop rows then span the whole 50 frames.
    outside.loop = SoundLoop{40, 20, SamplerLoopMode::LoopWhileSounding};
    cases.push_back({"a loop past the end is left out", outside, 50, 0, 50, "--->", "C3", "C-2 - G8", "+0 (+0.0 cents)", true});
    return cases;
}

TEST(SamplerObjects, MadeSoundsReadBackThroughTheReader) {
    for (const SoundCase& c : soundCases()) {
        SCOPED_TRACE(c.label);
        NewItem item;
        // addSound() puts the waveforms first and the sample that names them last, and returns the
        // sample's index. A stereo sound therefore gives left waveform, right waveform, sample,
        // with index 2; a mono one gives two files and index 1.
        const size_t index = addSound(item, c.sound);
        const bool stereo = !c.sound.right.empty();
        ASSERT_EQ(item.files.size(), stereo ? 3u : 2u);
        EXPECT_EQ(index, item.files.size() - 1);
        EXPECT_EQ(item.notes.size(), c.noted ? 1u : 0u);
        EXPECT_EQ(item.files[0].name, waveformNameOf(c.sound.name, false));
        expectReferencesHoldTheirTargets(item);

        testsupport::OpenedVolume opened(volumeOf(item));
        // The lookup goes by the name as stored: first cut and cleaned by samplerNameOf(), then
        // padded. The given name would not be found for the case whose name is cut.
        YamahaAxkSample* sample = opened.sample(padded(samplerNameOf(c.sound.name)));
        const Rows rows = rowsOf(sample);
        const std::string frames = std::to_string(c.playable) + " frames";
        // The wave and loop rows count playable frames and leave out the guard frames, while
        // frameCount() further down includes them. A sample outside a samplebank shows "Off" as
        // its member row; addSamplebank() is what turns it on.
        const std::map<std::string, std::string> expected = {
            {"SampleRate", std::to_string(c.sound.rate) + " Hz"},
            {"Track(s)", stereo ? "Stereo" : "Mono"},
            {"Loop Mode", c.loopMode},
            {"Key", c.key},
            {"Key R", c.key},
            {"Fine Tune L", c.fine},
            {"Key Range", c.keyRange},
            {"Velocity Range", std::to_string(c.sound.velocityLow) + " - " + std::to_string(c.sound.velocityHigh)},
            {"Wave Start L", "0 frames"},
            {"Wave Length L", frames},
            {"Wave End", frames},
            {"Loop Start L", std::to_string(c.loopStart) + " frames"},
            {"Loop Length L", std::to_string(c.loopLength) + " frames"},
            {"Loop End", std::to_string(c.loopStart + c.loopLength) + " frames"},
            {"Mono Sample", stereo ? "Off" : "On"},
            {"Samplebank Member", "Off"},
        };
        for (const auto& [label, value] : expected) {
            SCOPED_TRACE(label);
            // Checked first because at() throws on a missing label, which would end the test
            // without naming the row.
            ASSERT_TRUE(rows.count(label));
            EXPECT_EQ(rows.at(label), value);
        }
        EXPECT_EQ(sample->frameCount(), c.playable + GuardFrames);

        // The export holds the playable frames as given, then the guard frames going on with the loop.
        const std::string path = testsupport::makeTempDir() + "/out.wav";
        ASSERT_EQ(exportWav(*sample, path.c_str()), 0);
        const testsupport::WavContents wav = testsupport::readWav(path);
        ASSERT_EQ(wav.channels, stereo ? 2 : 1);
        // The channel count and the length are asserted before the loops, which index the
        // interleaved samples by frame * channels + channel.
        ASSERT_EQ(wav.samples.size(), size_t(c.playable + GuardFrames) * wav.channels);
        for (int channel = 0; channel < wav.channels; ++channel) {
            const std::vector<int16_t>& source = channel == 0 ? c.sound.left : c.sound.right;
            for (uint32_t frame = 0; frame < c.playable + GuardFrames; ++frame) {
                // Below playable, a frame is its own source; past it, the source wraps inside the
                // loop. In the stereo case frame 401 comes from 50 + (401 - 400) % 200 = 51; in
                // the first case frame 302 comes from 0 + 2 % 300 = 2.
                const uint32_t from = frame < c.playable ? frame : c.loopStart + (frame - c.playable) % c.loopLength;
                // An assertion, so that a shifted channel gives one message at its first wrong
                // frame and not one for each frame after it.
                ASSERT_EQ(wav.samples[frame * wav.channels + channel], source[from]) << "frame " << frame;
            }
        }
    }
}

// The root key 66 lies outside the key range 48 to 59, which shows that the range does not pull
// the root key in. Counting from 60 as C3, 66 is F#3, 48 is C2 and 59 is B2. The fine tune is -20
// * 1200 / 1024 = -23.4 cents.
TEST(SamplerObjects, KeysAndRangesReachTheRows) {
    NewSound made = sound("Keyed", 44100, ramp(100, 0, 1));
    made.rootKey = 66;
    made.fineTune = -20;
    made.coarseTune = -3;
    made.keyLow = 48;
    made.keyHigh = 59;
    // The lambda is called on the spot, so the item lives just long enough for volumeOf() to copy
    // its bytes into the volume.
    testsupport::OpenedVolume opened(volumeOf([&] {
        NewItem item;
        addSound(item, made);
        return item;
    }()));
    const Rows rows = rowsOf(opened.sample("Keyed           "));
    EXPECT_EQ(rows.at("Key"), "F#3");
    EXPECT_EQ(rows.at("Key R"), "F#3");
    EXPECT_EQ(rows.at("Key Range"), "C2 - B2");
    EXPECT_EQ(rows.at("Coarse Tune"), "-3 semitones");
    EXPECT_EQ(rows.at("Fine Tune L"), "-20 (-23.4 cents)");
}

// Nine samples (one more than an empty samplebank has room for) in a samplebank, played by a
// program: the reader finds every member in order, each marked as one, and the program's entry.
TEST(SamplerObjects, ASamplebankAndItsProgramNameTheirMembers) {
    NewItem item;
    std::vector<size_t> samples;
    for (int i = 0; i < 9; ++i) {
        // The first frame of a member is its number, so the nine sounds differ in content as well
        // as in name.
        NewSound member = sound(("Member " + std::to_string(i)).c_str(), 44100, ramp(20, i, 1));
        // One stereo member among mono ones puts an extra waveform between the samples. File
        // indices then no longer go up evenly, and the samplebank must use the indices addSound()
        // returned.
        if (i == 4) member.right = ramp(20, -i, -1);
        // The ranges are six keys wide and adjoin without overlap: 36 to 41 for the first member,
        // 84 to 89 for the ninth.
        member.keyLow = uint8_t(36 + 6 * i);
        member.keyHigh = uint8_t(41 + 6 * i);
        samples.push_back(addSound(item, member));
    }
    // A samplebank takes the indices of samples already in the item, and a program the index of a
    // samplebank already there, so the files are made in this order.
    const size_t bank = addSamplebank(item, "Nine", samples);
    const size_t program = addProgram(item, "A long program name", bank);
    // The one note is about the program's name, cut to the eight characters of "A long p"; the
    // samples and the samplebank fit as named.
    ASSERT_EQ(item.notes.size(), 1u);
    EXPECT_NE(item.notes[0].find("'A long p'"), std::string::npos) << item.notes[0];
    // Eight members fit into the 528 bytes; the ninth makes the file 20 bytes longer.
    EXPECT_EQ(item.files[bank].content->size(), 528u + 20);
    EXPECT_EQ(item.files[program].content->size(), 912u);
    expectReferencesHoldTheirTargets(item);

    testsupport::OpenedVolume opened(volumeOf(item));
    YamahaAxkSamplebank* samplebank = opened.samplebank("Nine            ");
    ASSERT_EQ(samplebank->sampleCount(), 9u);
    for (unsigned i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(samplebank->sample(i)->name()), padded("Member " + std::to_string(i)));
        const Rows rows = rowsOf(samplebank->sample(i));
        EXPECT_EQ(rows.at("Samplebank Member"), "On");
        EXPECT_EQ(rows.at("Mono Sample"), i == 4 ? "Off" : "On");
    }
    YamahaAxkProgram* made = opened.program(0);
    EXPECT_EQ(std::string(made->name()), "A long p");
    ASSERT_EQ(made->samplebankCount(), 1u);
    // Pointers are compared: the program's entry must lead to the very samplebank object the
    // volume gives by name, not to a second one with equal content.
    EXPECT_EQ(made->samplebank(0), samplebank);
    EXPECT_FALSE(made->corrupt);
    const Rows programRows = rowsOf(made);
    // The label is built from the entry's number and the samplebank's padded name, so the spaces
    // before the colon belong to it.
    EXPECT_EQ(programRows.at("1 Nine            : Key Limit"), "C-2 - G8");
    EXPECT_EQ(programRows.at("Level"), "127");
}

// What the sampler cannot hold is refused with a sentence naming the sound; nothing is added.
TEST(SamplerObjects, SoundsTheSamplerCannotHoldAreRefused) {
    struct Case {
        const char* label;
        NewSound sound;
        const char* said;
    };
    // Starts from a sound that could be made and changes one thing about it, so a refusal can come
    // from that change alone.
    auto with = [](auto change) {
        NewSound made = sound("Bad", 44100, ramp(10, 0, 1));
        change(made);
        return made;
    };
    // In the case of too much sound, SamplerMemoryBytes / 2 frames of two bytes take up the whole
    // memory before a guard frame is added. The name of three spaces counts as no name.
    const Case cases[] = {
        {"no frames", sound("Bad", 44100, {}), "holds no frames"},
        {"channels of different lengths", sound("Bad", 44100, ramp(10, 0, 1), ramp(9, 0, 1)), "9 on the right"},
        {"a rate the sampler does not play", sound("Bad", 96000, ramp(10, 0, 1)), "96000 Hz"},
        {"fine tune too far", with([](NewSound& s) { s.fineTune = 64; }), "fine tune 64"},
        {"a key range upside down", with([](NewSound& s) { s.keyLow = 70, s.keyHigh = 60; }), "key range 70 to 60"},
        {"a velocity range upside down", with([](NewSound& s) { s.velocityLow = 90, s.velocityHigh = 20; }), "velocity range 90 to 20"},
        {"too much sound", sound("Bad", 48000, std::vector<int16_t>(SamplerMemoryBytes / 2)), "memory"},
        {"no name", sound("   ", 44100, ramp(10, 0, 1)), "without a name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NewItem item;
        // Stays empty if addSound() does not throw; the search for the expected words then fails,
        // so a sound wrongly accepted is reported too.
        std::string sentence;
        try {
            addSound(item, c.sound);
        } catch (const UnexpectedError& error) {
            sentence = error.sentence;
        }
        EXPECT_NE(sentence.find(c.said), std::string::npos) << sentence;
        // A refusal must leave nothing behind, not even a waveform added before the fault was
        // found.
        EXPECT_TRUE(item.files.empty());
    }
    NewItem item;
    // The item is still empty, so index 0 names no file in either call.
    EXPECT_TRUE(testsupport::raises([&] { addSamplebank(item, "Bank", {0}); }));
    EXPECT_TRUE(testsupport::raises([&] { addProgram(item, "Prog", 0); }));

    // A samplebank refused for one member leaves the others as they were.
    const size_t made = addSound(item, sound("Made", 44100, ramp(10, 0, 1)));
    // A file of the sample kind whose 50 zero bytes did not come from addSound(). It gets index
    // made + 1 and is the member the samplebank is refused for.
    item.files.push_back({SamplerFileKind::Sample, "Foreign", std::make_shared<BytesContent>(std::vector<uint8_t>(50)), {}, {}});
    // Holding the pointer keeps the old content alive, so new content could not turn up at the
    // same address and pass as unchanged.
    const auto before = item.files[made].content;
    // The good member comes first, so marking members one by one before checking them all would
    // already have replaced its content when the second is refused.
    EXPECT_TRUE(testsupport::raises([&] { addSamplebank(item, "Bank", {made, made + 1}); }));
    EXPECT_EQ(item.files[made].content, before);
    EXPECT_EQ(item.files.size(), made + 2);
}

TEST(SamplerObjects, NamesAreTheSamplers) {
    // The accented letter is two bytes of UTF-8 and becomes one plain letter; the tab, a control
    // character, becomes an underscore.
    const std::pair<std::string, std::string> sampleNames[] = {
        {"Pad", "Pad"},
        {"A name of twent and more", "A name of twent"},  // cut to 16, the space after it dropped
        {"Caf\xc3\xa9 au lait", "Cafe au lait"},
        {"tab\there", "tab_here"},
    };
    for (const auto& [given, name] : sampleNames) {
        SCOPED_TRACE(given);
        EXPECT_EQ(samplerNameOf(given), name);
    }
    // The side mark takes the last two of the 16 characters. A short name is padded to 14 before
    // it, and a longer one loses its end: "Sixteen chars ok" keeps "Sixteen chars " and gets "-R".
    EXPECT_EQ(waveformNameOf("SMP 255582", false), "SMP 255582    -L");
    EXPECT_EQ(waveformNameOf("Sixteen chars ok", true), "Sixteen chars -R");
}

// The two pitch words measured on real media come out exactly; a semitone of coarse tune
// counts as a key.
TEST(SamplerObjects, PitchWordsOfTheMeasuredSamples) {
    EXPECT_EQ(pitchWordOf(44100, 60, 0, 0), 0x13AB);
    // An octave is 1024 steps. Against the word above, six keys up add 512, the faster rate takes
    // off 1024 * log2(48000 / 44100), about 125, and a fine tune of -20 adds 20. That is 407 more:
    // 0x13AB + 407 = 0x1542.
    EXPECT_EQ(pitchWordOf(48000, 66, 0, -20), 0x1542);
    EXPECT_EQ(pitchWordOf(44100, 61, 1, 0), pitchWordOf(44100, 60, 0, 0));
    // Half the rate is an octave, so the word grows by exactly 1024.
    EXPECT_EQ(pitchWordOf(22050, 60, 0, 0), 0x13AB + 1024);
}

// The files of an item written onto a new disk by the program's own disk writer read back as
// they were made: a stereo looped sound, a mono one, their samplebank and its program.
TEST(SamplerObjects, ItemsOnADiskOfTheWriterReadBack) {
    NewItem item;
    // The right channel is the left with its sign turned, so exchanged halves would show at the
    // frames compared below.
    NewSound pad = sound("Pad", 44100, ramp(3000, -6000, 4), ramp(3000, 6000, -4));
    pad.loop = SoundLoop{1000, 1500, SamplerLoopMode::LoopWhileSounding};
    const size_t first = addSound(item, pad);
    const size_t second = addSound(item, sound("Hit", 48000, ramp(1200, 0, 20)));
    // The inner call runs first: the samplebank is added, and its index is what the program is
    // made to play. Both may be called "Pads", being files of different kinds.
    addProgram(item, "Pads", addSamplebank(item, "Pads", {first, second}));

    NewVolume volume{"New Volume", {}};
    // Kind, name and content are enough for the writer. The references are not passed on, since
    // the names they describe already stand in the bytes.
    for (const ItemFile& file : item.files) volume.files.push_back({file.kind, file.name, file.content});
    NewDisk disk;
    disk.partitions.push_back({"New Partition", std::nullopt, {volume}});
    const std::string path = testsupport::makeTempDir() + "/new.hds";
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        std::atomic<double> fraction{0};
        const std::atomic<bool> stop{false};
        const bool written = writeDiskImage(layOutDisk(disk), fd, fraction, stop);
        ::close(fd);
        // The result is asserted after the descriptor is closed, because a failed assertion
        // returns at once and would leave it open.
        ASSERT_TRUE(written);
    }
    YamahaAxkDisk opened;
    ASSERT_EQ(opened.openImage(path.c_str()), 0);
    YamahaAxkVolume* read = opened.partition(0)->volume(0);
    // The volume's lists are read after load(), as in realVolume() below.
    read->load();
    ASSERT_EQ(read->programs.size(), 1u);
    YamahaAxkProgram* program = read->programs[0];
    ASSERT_EQ(program->samplebankCount(), 1u);
    EXPECT_FALSE(program->corrupt);
    YamahaAxkSamplebank* bank = program->samplebank(0);
    ASSERT_EQ(bank->sampleCount(), 2u);
    YamahaAxkSample* readPad = bank->sample(0);
    EXPECT_EQ(readPad->channelCount(), 2u);
    EXPECT_EQ(readPad->frameCount(), 3000u + GuardFrames);  // every frame kept, the loop inside
    EXPECT_EQ(rowsOf(readPad).at("Loop Start L"), "1000 frames");
    // Compares frames 0, 499, 998, 1497, 1996 and 2495. They lie before and inside the loop, which
    // runs from 1000 to 2499.
    for (uint32_t frame = 0; frame < 2500; frame += 499) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(int16_t(readPad->leftWaveform()->readFrame(frame)), pad.left[frame]);
        EXPECT_EQ(int16_t(readPad->rightWaveform()->readFrame(frame)), pad.right[frame]);
    }
    EXPECT_EQ(bank->sample(1)->sampleRate(), 48000u);
    EXPECT_EQ(bank->sample(1)->frameCount(), 1200u + GuardFrames);
}

// The same bytes the sampler wrote for the same sound: the recorded mono sample "SINE" of the
// real disk (44,100 frames at 44.1 kHz, of which the last 4 are its guard), a new samplebank
// and a new program. Only names, the sampler's memory residue and what a program entry adds differ.
class RealObjectsTest : public ::testing::Test {
protected:
    // Runs once for the suite, so the images are unpacked a single time and shared by its tests
    // through the static `dir`.
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const char* name : {"a4k-test-05.hds", "a4k-test-07.hds", "a4k-test-08.hds"}) {
            const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
            ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + testsupport::quoted(source) + " > " +
                                                 testsupport::quoted(*dir + "/" + name) + ")"));
        }
    }
    static void TearDownTestSuite() { delete dir; }

    // The only volume of the real disk `image`, loaded.
    YamahaAxkVolume* realVolume(const char* image) {
        // The disk is kept in the fixture so that it outlives this call and the volume returned
        // stays usable until the test ends. Holding it by pointer keeps its address when a second
        // image makes the vector grow.
        disks.push_back(std::make_unique<YamahaAxkDisk>());
        // Expected and not asserted: a fatal assertion returns without a value, which a function
        // returning a pointer does not allow.
        EXPECT_EQ(disks.back()->openImage((*dir + "/" + image).c_str()), 0);
        YamahaAxkVolume* volume = disks.back()->partition(0)->volume(0);
        volume->load();
        return volume;
    }

    // The counterpart of bytesOf() for a file on a real disk, so that both sides of a comparison
    // are plain vectors of the whole file.
    static std::vector<uint8_t> bytesOfFile(YamahaAxkFile* file) {
        std::vector<uint8_t> bytes(size_t(file->dataLength()));
        file->source()->readRange(0, bytes.data(), bytes.size());
        return bytes;
    }

    struct Span {
        size_t from, to;  // [from, to)
    };
    // `made` equals `real` except inside `differing`.
    static void expectSameBytesBut(const std::vector<uint8_t>& made, const std::vector<uint8_t>& real,
                                   const std::vector<Span>& differing) {
        // Equal sizes are asserted because the loop indexes `real` up to the length of `made`.
        ASSERT_EQ(made.size(), real.size());
        for (size_t i = 0; i < made.size(); ++i) {
            bool excused = false;
            for (const Span& span : differing) excused = excused || (i >= span.from && i < span.to);
            if (!excused) {
                // Not fatal, so one run lists every differing byte with its offset in hex. The
                // int() casts make the bytes print as numbers and not as characters.
                EXPECT_EQ(int(made[i]), int(real[i])) << "byte 0x" << std::hex << i;
            }
        }
    }

    static std::string* dir;
    std::vector<std::unique_ptr<YamahaAxkDisk>> disks;
};

std::string* RealObjectsTest::dir = nullptr;

TEST_F(RealObjectsTest, ASoundMadeLikeTheRecordedSineHasItsBytes) {
    YamahaAxkVolume* real = realVolume("a4k-test-08.hds");
    YamahaAxkSample* sine = real->samplesByName.at("SINE            ");
    YamahaAxkWaveform* wave = sine->leftWaveform();
    ASSERT_EQ(wave->frameCount(), 44100u);
    NewSound made = sound("SINE", 44100, {});
    // Leaves out the recorded guard: 44,096 frames go in, and addSound() adds its own guard to
    // reach 44,100 again, which the size check below needs. Adding on the left avoids an unsigned
    // subtraction that could wrap.
    for (uint32_t frame = 0; frame + GuardFrames < wave->frameCount(); ++frame)
        made.left.push_back(int16_t(wave->readFrame(frame)));
    NewItem item;
    addSound(item, made);
    ASSERT_EQ(item.files.size(), 2u);

    const std::vector<uint8_t> madeWave = bytesOf(*item.files[0].content);
    const std::vector<uint8_t> realWave = bytesOfFile(wave);
    ASSERT_EQ(madeWave.size(), realWave.size());
    expectSameBytesBut(std::vector<uint8_t>(madeWave.begin(), madeWave.begin() + WaveformHeaderLength),
                       std::vector<uint8_t>(realWave.begin(), realWave.begin() + WaveformHeaderLength),
                       {{FileNameAt, FileNameAt + 16}, {0x4A, 0x7C}});
    // The frames, all but the guard frames the sampler recorded on.
    expectSameBytesBut(madeWave, realWave, {{0, WaveformHeaderLength}, {madeWave.size() - 2 * GuardFrames, madeWave.size()}});

    expectSameBytesBut(bytesOf(*item.files[1].content), bytesOfFile(sine),
                       {{0x4A, SampleLeftNameAt + 16}, {0x98, SampleBlockAt}});
}

TEST_F(RealObjectsTest, AnEmptySamplebankAndAProgramHaveTheSamplersBytes) {
    YamahaAxkVolume* banks = realVolume("a4k-test-05.hds");
    NewItem item;
    // A samplebank without members is accepted. It stays in the item, because the program made
    // further down plays it.
    const size_t bank = addSamplebank(item, "New SmpBank", {});
    expectSameBytesBut(bytesOf(*item.files[bank].content),
                       bytesOfFile(banks->samplebanksByName.at("New SmpBank     ")), {{0x4A, 0x78}});

    YamahaAxkVolume* programs = realVolume("a4k-test-07.hds");
    const size_t program = addProgram(item, "Pgm 001", bank);
    // A name of the form "Pgm 001" is stored as its number alone, unlike the long program name in
    // the earlier test, which was cut to eight characters.
    EXPECT_EQ(item.files[program].name, "001");
    const std::vector<uint8_t> made = bytesOf(*item.files[program].content);
    expectSameBytesBut(made, bytesOfFile(programs->programs.at(0)),
                       {{0x4A, 0x78}, {ProgramEntryCountAt, ProgramEntryCountAt + 2}, {ProgramEntriesAt, ProgramEntriesAt + 22}});
    // What the comparison excused is checked here directly. The count is two bytes with the high
    // one first, so one entry shows as 1 in the second byte.
    EXPECT_EQ(made[ProgramEntryCountAt + 1], 1);
    EXPECT_EQ(std::string(made.begin() + ProgramEntriesAt, made.begin() + ProgramEntriesAt + 16), "New SmpBank     ");
    EXPECT_EQ(made[ProgramEntriesAt + EntryTargetTypeAt], SamplebankTypeCode);
    EXPECT_EQ(made[ProgramEntriesAt + EntryChannelAt], 0);
}

}  // namespace
