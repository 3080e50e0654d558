// SPDX-License-Identifier: MIT
// Typed sampler files read from built disk images: waveforms, samples, samplebanks,
// programs and sequences, their references by name, corrupt flags and print lines.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/pcm.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/file_typing.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"
#include "tests/failing_disk_image.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"

using namespace zeth;
using namespace testmedia;

using testsupport::FailingDiskImage;
using testsupport::OpenedVolume;

namespace {

const char* const VolumeName = "VOL";

std::string printed(YamahaAxkElement& element, bool detailed, unsigned indent) {
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    element.print(stream, detailed, indent);
    std::fclose(stream);
    std::string result(text, length);
    std::free(text);
    return result;
}

// Header size words that disagree with the file length: the file is marked corrupt.
HeaderFields corruptHeader() {
    HeaderFields header;
    header.sizeWord1 = 1;
    header.sizeWord2 = 2;
    return header;
}

SampleDesc monoSampleDesc(const std::string& name, const std::string& waveform) {
    SampleDesc desc;
    desc.name = name;
    desc.left = waveform;
    return desc;
}

SampleDesc stereoSampleDesc(const std::string& name, const std::string& left, const std::string& right) {
    SampleDesc desc = monoSampleDesc(name, left);
    desc.right = right;
    return desc;
}

AssignmentDesc assign(const std::string& target, uint8_t type, int8_t channel = 0) {
    AssignmentDesc assignment;
    assignment.target = target;
    assignment.targetType = type;
    assignment.midiChannel = channel;
    return assignment;
}

// The frames that data bytes read one at a time make: bytes 2f (high) and 2f + 1 (low), 0
// for a byte the data does not have.
int16_t frameOfBytes(const std::vector<uint8_t>& bytes, uint64_t frame) {
    auto byte = [&](uint64_t index) { return index < bytes.size() ? bytes[index] : uint8_t(0); };
    return int16_t(uint16_t(byte(2 * frame) << 8 | byte(2 * frame + 1)));
}

// The waveform's bulk frame reads, in pieces of several sizes from the start and from odd
// frames, past the end too, give the frames of its bytes read one at a time.
void expectFramesOfBytes(YamahaAxkWaveform& wave, const std::vector<uint8_t>& bytes, const char* how) {
    SCOPED_TRACE(how);
    const uint64_t total = (bytes.size() + 1) / 2 + 3;
    for (uint32_t piece : {1u, 7u, 4096u, uint32_t(total)}) {
        for (uint64_t start : {uint64_t(0), uint64_t(333)}) {
            std::vector<int16_t> read(piece);
            for (uint64_t first = start; first < total; first += piece) {
                wave.readFrames(first, piece, read.data());
                for (uint32_t i = 0; i < piece; ++i) {
                    if (read[i] != frameOfBytes(bytes, first + i)) {
                        ADD_FAILURE() << "frame " << first + i << " read in pieces of " << piece;
                        return;
                    }
                }
            }
        }
    }
}

ProgramDesc program(const std::string& name, std::vector<AssignmentDesc> assignments = {}) {
    ProgramDesc desc;
    desc.name = name;
    desc.assignments = std::move(assignments);
    return desc;
}

}  // namespace

// ---- Waveforms ----

TEST(Waveform, ReadsRateSizesAndBigEndianFrames) {
    Volume volume{VolumeName};
    volume.addWaveform("Wave", 22050, {int16_t(-32768), 0x1234, -2, 0});
    OpenedVolume opened(volume);
    YamahaAxkWaveform* wave = opened.waveform("Wave");

    EXPECT_EQ(wave->fileType(), FileTypeWaveform);
    EXPECT_EQ(wave->sampleRate(), 22050u);
    EXPECT_EQ(wave->dataSize(), 8u);
    EXPECT_EQ(wave->frameCount(), 4u);
    EXPECT_EQ(wave->readFrame(0), 0x8000);
    EXPECT_EQ(wave->readFrame(1), 0x1234);
    EXPECT_EQ(int16_t(wave->readFrame(2)), -2);
    EXPECT_EQ(wave->readDataByte(2), 0x12);
    EXPECT_EQ(wave->readDataByte(3), 0x34);
    EXPECT_EQ(wave->displaySize(), wave->dataLength());
}

TEST(Waveform, FramesAndBytesReadTheSameBeforeAndAfterHolding) {
    std::vector<int16_t> frames;
    for (int i = 0; i < 700; ++i) frames.push_back(int16_t(i * 97 - 30000));
    Volume volume{VolumeName};
    volume.addWaveform("Long", 44100, frames).layout = ExtentLayout::split({600, 700});
    OpenedVolume opened(volume);
    YamahaAxkWaveform* wave = opened.waveform("Long");

    std::vector<uint16_t> before;
    for (uint32_t i = 0; i < wave->frameCount(); ++i) before.push_back(wave->readFrame(i));
    std::shared_ptr<const HeldBytes> held = wave->holdData();
    ASSERT_TRUE(wave->isDataHeld());
    EXPECT_EQ(wave->holdData(), held);  // a copy someone holds is shared, not read again
    for (uint32_t i = 0; i < wave->frameCount(); ++i) {
        EXPECT_EQ(wave->readFrame(i), before[i]) << "frame " << i;
        EXPECT_EQ(wave->readFrame(i), uint16_t(frames[i])) << "frame " << i;
    }
    held.reset();
    EXPECT_FALSE(wave->isDataHeld());
    EXPECT_EQ(wave->readFrame(699), uint16_t(frames[699]));
}

// The held copy is made in bulk (a large one in memory of its own kind); it must hold what
// reading each byte from the medium gives, across many out-of-order extents of odd lengths.
TEST(Waveform, HeldDataMatchesReadingEachByteOnFragmentedExtents) {
    struct Case {
        uint32_t frames;
        unsigned pieces;
    };
    // Smaller and larger than the 2 MiB from which held data asks for huge pages.
    for (const Case& c : {Case{3001, 7}, Case{1100007, 13}}) {
        SCOPED_TRACE(c.frames);
        std::vector<int16_t> frames(c.frames);
        for (uint32_t i = 0; i < c.frames; ++i) frames[i] = int16_t(i * 7919u + (i >> 9));
        Volume volume{VolumeName};
        ExtentLayout& layout = volume.addWaveform("Frag", 44100, frames).layout;
        layout = ExtentLayout::even(c.pieces);
        for (unsigned k = 0; k < c.pieces; ++k) layout.placement.push_back((k * 5 + 3) % c.pieces);
        layout.gapBlocks = 1;
        OpenedVolume opened(volume);
        YamahaAxkWaveform* wave = opened.waveform("Frag");
        ASSERT_EQ(wave->image->extents.size(), c.pieces);

        std::vector<uint8_t> byteByByte(wave->dataSize());
        for (uint32_t i = 0; i < wave->dataSize(); ++i) byteByByte[i] = wave->readDataByte(i);
        expectFramesOfBytes(*wave, byteByByte, "through the extents");
        const std::shared_ptr<const HeldBytes> held = wave->holdData();
        ASSERT_TRUE(wave->isDataHeld());
        EXPECT_TRUE(std::equal(byteByByte.begin(), byteByByte.end(), held->data()));
        expectFramesOfBytes(*wave, byteByByte, "held");
        EXPECT_EQ(wave->readFrame(c.frames - 1), uint16_t(frames.back()));
    }
}

// A bad sector costs the held copy the bytes of its own 2048-byte block of the disk, wherever
// that block lies among the waveform's extents, and the disk notes the block.
TEST(Waveform, AnUnreadableBlockCostsTheHeldDataOnlyItsOwnBytes) {
    std::vector<int16_t> frames(30000);
    for (uint32_t i = 0; i < frames.size(); ++i) frames[i] = int16_t(i * 7919u + 1);
    struct Case {
        const char* name;
        ExtentLayout layout;
        std::vector<uint64_t> badDataBytes;
    };
    ExtentLayout scattered = ExtentLayout::even(5);
    scattered.placement = {3, 0, 4, 1, 2};
    const Case cases[] = {
        {"contiguous", ExtentLayout::contiguous(), {20000}},
        {"both sides of an extent seam", ExtentLayout::splitAt(10512), {9999, 10000}},
        {"out-of-order extents", scattered, {100, 33333, 59999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto medium = std::make_unique<FailingDiskImage>();
        FailingDiskImage& image = *medium;
        Volume volume{VolumeName};
        volume.addWaveform("Wave", 44100, frames).layout = c.layout;
        OpenedVolume opened(volume, std::move(medium));
        YamahaAxkWaveform* wave = opened.waveform("Wave");
        auto mediumOffset = [&](uint64_t dataByte) {
            return opened.mediumOffset("SMPL", "Wave", HardDiskWaveformHeaderLength + dataByte);
        };
        ByteRangeSet lostBlocks;
        for (uint64_t dataByte : c.badDataBytes) {
            image.failing.push_back({mediumOffset(dataByte), 1});
            lostBlocks.add(mediumOffset(dataByte) / 2048 * 2048, 2048);
        }
        auto isLost = [&](uint64_t at) {
            for (const ByteRange& block : lostBlocks.ranges())
                if (block.offset <= at && at < block.end()) return true;
            return false;
        };

        std::vector<uint8_t> byteByByte(wave->dataSize());
        for (uint32_t i = 0; i < wave->dataSize(); ++i) byteByByte[i] = wave->readDataByte(i);
        expectFramesOfBytes(*wave, byteByByte, "through the extents");
        const std::shared_ptr<const HeldBytes> held = wave->holdData();
        ASSERT_TRUE(wave->isDataHeld());
        EXPECT_TRUE(std::equal(byteByByte.begin(), byteByByte.end(), held->data()));
        expectFramesOfBytes(*wave, byteByByte, "held");
        size_t zeroed = 0;
        for (uint32_t i = 0; i < wave->dataSize(); ++i) {
            const uint16_t frame = uint16_t(frames[i / 2]);
            const bool lost = isLost(mediumOffset(i));
            const uint8_t expected = lost ? 0 : uint8_t(i % 2 == 0 ? frame >> 8 : frame);
            zeroed += lost;
            if (held->data()[i] != expected) {
                ADD_FAILURE() << "data byte " << i;
                break;
            }
        }
        EXPECT_GT(zeroed, 1000u);
        EXPECT_EQ(opened.disk->unreadableRanges(), lostBlocks.ranges());
        EXPECT_EQ(opened.disk->unreadableBytes(), lostBlocks.totalBytes());
        EXPECT_EQ(wave->source()->unreadableRanges(), lostBlocks.ranges());  // asked through the file
    }
}

// The audio starts after the header, whose length the header states in its word at 16: 512
// on hard disks, 204 on floppies. A word no header could have is taken for 512; a stated
// length that misplaces the audio makes the size words disagree, and the file is corrupt.
TEST(Waveform, TheHeaderStatesItsOwnLength) {
    const std::vector<int16_t> frames = {0x0102, 0x0304, 0x0506, 0x0708};
    struct Case {
        const char* name;
        uint32_t layout;                 // where the builder puts the audio
        std::optional<uint32_t> word;    // what the word at 16 says (default: the layout)
        uint32_t expectedHeader;
        bool corrupt;
    };
    const Case cases[] = {
        {"hard disk", 512, {}, 512, false},
        {"floppy", 204, {}, 204, false},
        {"no word", 512, 0u, 512, false},
        {"word too small for the header's fields", 512, 40u, 512, false},
        {"word beyond any header", 512, 0xFFFFFFFFu, 512, false},
        {"word says 512, the audio starts at 204", 204, 512u, 512, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderFields header;
        header.waveformHeaderLength = c.layout;
        header.headerLengthWord = c.word;
        // Long enough that a wrongly placed header still leaves frames to compare.
        std::vector<int16_t> pcm = frames;
        pcm.resize(400, 0x7F7F);
        Volume volume{VolumeName};
        volume.addWaveform("Wave", Content(waveformFile("Wave", 44100, pcm, header)));
        OpenedVolume opened(volume);
        YamahaAxkWaveform* wave = opened.waveform("Wave");
        EXPECT_EQ(wave->sampleRate(), 44100u);
        EXPECT_EQ(wave->headerLength, c.expectedHeader);
        EXPECT_EQ(wave->corrupt, c.corrupt);
        EXPECT_EQ(wave->dataSize(), c.layout + 2 * pcm.size() - c.expectedHeader);
        if (c.expectedHeader == c.layout) {
            for (uint32_t i = 0; i < frames.size(); ++i) EXPECT_EQ(wave->readFrame(i), uint16_t(frames[i]));
        }
        const uint16_t first = wave->readFrame(0);
        const std::shared_ptr<const HeldBytes> held = wave->holdData();
        EXPECT_EQ(wave->readFrame(0), first);
    }
}

TEST(Waveform, FilesOf512And513BytesHoldNoFrame) {
    Volume volume{VolumeName};
    volume.addWaveform("Empty", 8000, {});
    Bytes odd = waveformFile("Odd", 8000, {});
    odd.push_back(0xAB);
    writeFileHeader(odd, "SMPL", "Odd");
    volume.addWaveform("Odd", Content(odd));
    OpenedVolume opened(volume);

    YamahaAxkWaveform* empty = opened.waveform("Empty");
    EXPECT_EQ(empty->dataLength(), 512u);
    EXPECT_EQ(empty->dataSize(), 0u);
    EXPECT_EQ(empty->frameCount(), 0u);
    EXPECT_EQ(empty->readFrame(0), 0);
    const std::shared_ptr<const HeldBytes> heldEmpty = empty->holdData();
    EXPECT_TRUE(empty->isDataHeld());
    EXPECT_EQ(empty->readFrame(0), 0);

    YamahaAxkWaveform* one = opened.waveform("Odd");
    EXPECT_EQ(one->dataSize(), 1u);
    EXPECT_EQ(one->frameCount(), 0u);
    EXPECT_EQ(one->readDataByte(0), 0xAB);
    EXPECT_EQ(one->readFrame(0), 0xAB00);  // the missing low byte reads 0
    const std::shared_ptr<const HeldBytes> heldOne = one->holdData();
    EXPECT_EQ(one->readDataByte(0), 0xAB);
    EXPECT_EQ(one->readFrame(0), 0xAB00);
}

TEST(Waveform, ReadsBeyondTheDataGiveZeroHeldOrNot) {
    Volume volume{VolumeName};
    volume.addWaveform("Short", 8000, {0x0101, 0x0202});
    OpenedVolume opened(volume);
    YamahaAxkWaveform* wave = opened.waveform("Short");

    std::shared_ptr<const HeldBytes> copy;
    for (bool held : {false, true}) {
        if (held) copy = wave->holdData();
        EXPECT_EQ(wave->readFrame(2), 0) << "held " << held;
        EXPECT_EQ(wave->readFrame(4000000000u), 0) << "held " << held;
        EXPECT_EQ(wave->readDataByte(4), 0) << "held " << held;
    }
}

TEST(Waveform, HoldingAStatedLengthBeyondTheMediumRaisesWithoutAllocating) {
    Volume volume{VolumeName};
    volume.addWaveform("Huge", 8000, {1, 2, 3}).layout.length = 0x7FFFFFF0u;
    OpenedVolume opened(volume);
    YamahaAxkWaveform* wave = opened.waveform("Huge");

    EXPECT_EQ(wave->sampleRate(), 8000u);
    EXPECT_THROW((void)wave->holdData(), UnexpectedError);
    EXPECT_FALSE(wave->isDataHeld());
}

// ---- Samples ----

TEST(Sample, MonoSampleResolvesItsWaveformAndReadsItsParameters) {
    Volume volume{VolumeName};
    volume.addWaveform("Kick", 22050, {1, 2, 3});
    SampleDesc desc = monoSampleDesc("KickSmp", "Kick");
    desc.params.midiChannel = 18;
    desc.params.key = 36;
    desc.params.leftRate = 22050;
    desc.params.loopMode = 2;
    desc.params.tempo = 12000;
    desc.params.level = 0xF6;
    desc.params.pan = int8_t(0xF6);
    volume.addSample(desc);
    OpenedVolume opened(volume);
    YamahaAxkSample* sample = opened.sample("KickSmp");

    EXPECT_EQ(sample->fileType(), FileTypeSample);
    EXPECT_TRUE(sample->isMono());
    EXPECT_EQ(sample->channelCount(), 1u);
    EXPECT_EQ(sample->leftWaveform(), opened.waveform("Kick"));
    EXPECT_EQ(sample->rightWaveform(), nullptr);
    EXPECT_STREQ(sample->leftName(), "Kick");
    EXPECT_STREQ(sample->rightName(), "");
    EXPECT_EQ(sample->sampleRate(), 22050u);
    EXPECT_EQ(sample->frameCount(), 3u);
    EXPECT_FALSE(sample->corrupt);

    YamahaAxkSampleParameters* parameters = sample->parameters();
    EXPECT_EQ(parameters->midiChannel(), 18);
    EXPECT_EQ(parameters->key(), 36);
    EXPECT_EQ(parameters->leftRate(), 22050);
    EXPECT_EQ(parameters->loopMode(), 2);
    EXPECT_EQ(parameters->tempo(), 12000);
    EXPECT_EQ(parameters->level(), 246);
    EXPECT_EQ(parameters->pan(), -10);

    EXPECT_EQ(sample->displaySize(), sample->dataLength() + opened.waveform("Kick")->dataLength());
}

TEST(Sample, StereoSampleTakesRateAndLengthFromTheLeftWaveform) {
    Volume volume{VolumeName};
    volume.addWaveform("L", 44100, {1, 2, 3, 4});
    volume.addWaveform("R", 22050, {5, 6});
    volume.addSample(stereoSampleDesc("Pad", "L", "R"));
    OpenedVolume opened(volume);
    YamahaAxkSample* sample = opened.sample("Pad");

    EXPECT_FALSE(sample->isMono());
    EXPECT_EQ(sample->channelCount(), 2u);
    EXPECT_EQ(sample->leftWaveform(), opened.waveform("L"));
    EXPECT_EQ(sample->rightWaveform(), opened.waveform("R"));
    EXPECT_EQ(sample->sampleRate(), 44100u);
    EXPECT_EQ(sample->frameCount(), 4u);
    EXPECT_EQ(sample->displaySize(),
              sample->dataLength() + opened.waveform("L")->dataLength() + opened.waveform("R")->dataLength());
}

TEST(Sample, RightWaveformShorterThanLeftReadsSilenceBeyondItsEnd) {
    Volume volume{VolumeName};
    volume.addWaveform("L", 44100, {1, 2, 3, 4});
    volume.addWaveform("R", 44100, {5, 6});
    volume.addSample(stereoSampleDesc("Pad", "L", "R"));
    OpenedVolume opened(volume);
    YamahaAxkSample* sample = opened.sample("Pad");

    // Left and right interleaved; the right waveform reads 0 beyond its end.
    const std::vector<int16_t> expected = {1, 5, 2, 6, 3, 0, 4, 0, 0, 0};
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "through the extents");
        if (held) sample->holdWaveformData();
        std::vector<int16_t> frames(expected.size());
        sample->readFrames(0, 5, frames.data());
        EXPECT_EQ(frames, expected);
        sample->readFrames(2, 1, frames.data());
        EXPECT_EQ(frames[0], 3);
        EXPECT_EQ(frames[1], 0);
    }
}

TEST(Sample, RightNameStartingWithNulIsMono) {
    Volume volume{VolumeName};
    volume.addWaveform("Kick", 44100, {1});
    Bytes bytes = sampleFile(monoSampleDesc("Odd", "Kick"));
    putText(bytes, YamahaAxkSample::RightNameOffset + 1, "Kick", 15);
    volume.category("SBNK").add("Odd", Content(bytes));
    OpenedVolume opened(volume);

    EXPECT_TRUE(opened.sample("Odd")->isMono());
    EXPECT_EQ(opened.sample("Odd")->rightWaveform(), nullptr);
}

TEST(Sample, MissingWaveformRaisesAndLeavesTheSampleUnloaded) {
    Volume volume{VolumeName};
    volume.addWaveform("L", 44100, {1});
    volume.addSample(monoSampleDesc("NoLeft", "Gone"));
    volume.addSample(stereoSampleDesc("NoRight", "L", "Gone"));
    OpenedVolume opened(volume);

    for (const char* name : {"NoLeft", "NoRight"}) {
        YamahaAxkSample* sample = opened.sample(name);
        EXPECT_THROW(sample->load(), UnexpectedError) << name;
        EXPECT_FALSE(sample->loadState.isLoaded()) << name;
        EXPECT_THROW(sample->isMono(), UnexpectedError) << name;  // tried again, fails again
    }
}

TEST(Sample, WithoutVolumeRaises) {
    Volume volume{VolumeName};
    volume.addWaveform("Kick", 44100, {1});
    volume.addSample(monoSampleDesc("Kick", "Kick"));
    OpenedVolume opened(volume);
    YamahaAxkSample* sample = opened.sample("Kick");
    sample->volume = nullptr;

    EXPECT_THROW(sample->load(), UnexpectedError);
}

// Two samples name one waveform: what one of them holds is its own, whatever the other holds
// and lets go, and held copies are shared instead of read twice.
TEST(Sample, AudioHeldForOneSampleOutlivesAnotherSampleOfTheSameWaveform) {
    Volume volume{VolumeName};
    volume.addWaveform("L", 44100, {1, 2});
    volume.addWaveform("R", 44100, {3, 4});
    volume.addSample(stereoSampleDesc("Pad", "L", "R"));
    volume.addSample(monoSampleDesc("Other", "L"));
    OpenedVolume opened(volume);
    YamahaAxkSample* pad = opened.sample("Pad");
    YamahaAxkSample* other = opened.sample("Other");
    YamahaAxkWaveform* left = opened.waveform("L");
    YamahaAxkWaveform* right = opened.waveform("R");

    pad->holdWaveformData();
    const std::shared_ptr<const Pcm> padAudio = pad->heldPcm();
    ASSERT_TRUE(padAudio);
    EXPECT_EQ(padAudio->channels(), 2u);
    EXPECT_EQ(padAudio->frames(), 2u);
    EXPECT_EQ(padAudio->rate(), 44100u);
    EXPECT_TRUE(left->isDataHeld());
    EXPECT_TRUE(right->isDataHeld());
    pad->holdWaveformData();  // already held: the same audio
    EXPECT_EQ(pad->heldPcm(), padAudio);

    other->holdWaveformData();
    EXPECT_EQ(other->heldPcm()->channel(0).dataSize(), 4u);
    other->releaseWaveformData();
    other->releaseWaveformData();  // holds nothing
    EXPECT_FALSE(other->isWaveformDataHeld());
    EXPECT_TRUE(pad->isWaveformDataHeld());
    EXPECT_TRUE(left->isDataHeld());
    int16_t frames[4] = {};
    padAudio->readFrames(0, 2, frames);
    EXPECT_EQ(std::vector<int16_t>(frames, frames + 4), (std::vector<int16_t>{1, 3, 2, 4}));

    pad->releaseWaveformData();
    EXPECT_FALSE(pad->isWaveformDataHeld());
    EXPECT_TRUE(right->isDataHeld());  // the audio taken from the sample still holds it
    left->clear();
    padAudio->readFrames(1, 1, frames);
    EXPECT_EQ(frames[0], 2);
    EXPECT_EQ(frames[1], 4);
}

// clear() forgets what a typed file loaded; whatever is asked next loads it again instead of
// answering from emptied fields (a sample's waveforms were null).
TEST(TypedFiles, AfterClearTheNextQuestionLoadsAgain) {
    Volume volume{VolumeName};
    volume.addWaveform("L", 32000, {1, 2, 3});
    volume.addWaveform("R", 32000, {4, 5, 6});
    volume.addSample(stereoSampleDesc("Pad", "L", "R"));
    volume.addSamplebank({"Bank", {"Pad", "Pad"}});
    volume.addProgram(program("Prog", {assign("Pad", TypeSample), assign("Bank", TypeSamplebank)}));
    OpenedVolume opened(volume);

    struct Case {
        const char* name;
        YamahaAxkFile* file;
        std::function<std::string()> answers;  // what the window asks of it
    };
    YamahaAxkSample* pad = opened.sample("Pad");
    YamahaAxkWaveform* left = opened.waveform("L");
    YamahaAxkSamplebank* bank = opened.samplebank("Bank");
    YamahaAxkProgram* prog = opened.program(0);
    auto text = [](auto... values) {
        std::string out;
        ((out += std::to_string(values) + " "), ...);
        return out;
    };
    const Case cases[] = {
        {"sample", pad,
         [&] {
             return text(pad->sampleRate(), pad->frameCount(), pad->displaySize(), pad->channelCount()) +
                    pad->leftName() + pad->rightName();
         }},
        {"waveform", left, [&] { return text(left->sampleRate(), left->frameCount(), left->readFrame(2)); }},
        {"samplebank", bank, [&] { return text(bank->sampleCount(), bank->displaySize()); }},
        {"program", prog,
         [&] { return text(prog->sampleCount(), prog->samplebankCount(), prog->displaySize()) + prog->name(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pad->holdWaveformData();
        const std::string before = c.answers();
        c.file->clear();
        EXPECT_FALSE(c.file->loadState.isLoaded());
        EXPECT_EQ(c.answers(), before);
        EXPECT_TRUE(c.file->loadState.isLoaded());
    }
    pad->holdWaveformData();
    pad->clear();
    EXPECT_FALSE(pad->isWaveformDataHeld());
    EXPECT_FALSE(opened.waveform("R")->isDataHeld());  // the audio held for it is let go
}

// ---- Corrupt flags travel up ----

TEST(Corruption, ACorruptWaveformMarksEverythingThatUsesIt) {
    Volume volume{VolumeName};
    volume.addWaveform("Good", 44100, {1});
    volume.category("SMPL").add("Bad", Content(waveformFile("Bad", 44100, {1, 2}, corruptHeader())));
    volume.addSample(monoSampleDesc("GoodSmp", "Good"));
    volume.addSample(stereoSampleDesc("BadSmp", "Good", "Bad"));
    volume.addSamplebank({"GoodBank", {"GoodSmp"}});
    volume.addSamplebank({"BadBank", {"GoodSmp", "BadSmp"}});
    volume.addProgram(program("PGood", {assign("GoodSmp", TypeSample), assign("GoodBank", TypeSamplebank)}));
    volume.addProgram(program("PBadSmp", {assign("BadSmp", TypeSample)}));
    volume.addProgram(program("PBadBank", {assign("BadBank", TypeSamplebank)}));
    OpenedVolume opened(volume);

    EXPECT_TRUE(opened.waveform("Bad")->corrupt);
    EXPECT_EQ(opened.waveform("Bad")->frameCount(), 2u);  // corrupt files still load
    opened.sample("BadSmp")->load();
    EXPECT_TRUE(opened.sample("BadSmp")->corrupt);
    opened.sample("GoodSmp")->load();
    EXPECT_FALSE(opened.sample("GoodSmp")->corrupt);
    opened.samplebank("BadBank")->load();
    EXPECT_TRUE(opened.samplebank("BadBank")->corrupt);
    opened.samplebank("GoodBank")->load();
    EXPECT_FALSE(opened.samplebank("GoodBank")->corrupt);

    for (size_t i = 0; i < 3; ++i) opened.program(i)->load();
    EXPECT_FALSE(opened.program(0)->corrupt);
    EXPECT_TRUE(opened.program(1)->corrupt);
    EXPECT_TRUE(opened.program(2)->corrupt);
}

// ---- Samplebanks ----

TEST(Samplebank, MembersKeepEntryOrderAndCountAsOftenAsListed) {
    Volume volume{VolumeName};
    volume.addWaveform("W1", 44100, {1});
    volume.addWaveform("W2", 44100, {1, 2, 3});
    volume.addSample(monoSampleDesc("A", "W1"));
    volume.addSample(monoSampleDesc("B", "W2"));
    SamplebankDesc bank{"Bank", {"B", "A", "B"}};
    bank.params.level = 90;
    bank.params.pan = -5;
    bank.params.midiChannel = 1;
    bank.params.tempo = 9999;
    volume.addSamplebank(bank);
    OpenedVolume opened(volume);
    YamahaAxkSamplebank* samplebank = opened.samplebank("Bank");

    EXPECT_EQ(samplebank->fileType(), FileTypeSamplebank);
    ASSERT_EQ(samplebank->sampleCount(), 3u);
    EXPECT_EQ(samplebank->memberCount(), 3);
    EXPECT_EQ(samplebank->sample(0), opened.sample("B"));
    EXPECT_EQ(samplebank->sample(1), opened.sample("A"));
    EXPECT_EQ(samplebank->sample(2), opened.sample("B"));
    EXPECT_EQ(samplebank->displaySize(), samplebank->dataLength() + 2 * opened.sample("B")->displaySize() +
                                             opened.sample("A")->displaySize());
    EXPECT_EQ(samplebank->parameters()->level(), 90);
    EXPECT_EQ(samplebank->parameters()->pan(), -5);
    EXPECT_EQ(samplebank->parameters()->midiChannel(), 1);
    EXPECT_EQ(samplebank->parameters()->tempo(), 9999);
}

TEST(Samplebank, NoMembersGiveItsOwnSize) {
    Volume volume{VolumeName};
    volume.addSamplebank({"Empty", {}});
    OpenedVolume opened(volume);

    EXPECT_EQ(opened.samplebank("Empty")->sampleCount(), 0u);
    EXPECT_EQ(opened.samplebank("Empty")->displaySize(), opened.samplebank("Empty")->dataLength());
}

std::vector<std::string> memberNames(const std::vector<DamagedMember>& members, zeth::FileTypeCode type) {
    std::vector<std::string> names;
    for (const DamagedMember& member : members) {
        EXPECT_EQ(type, member.type) << member.name;
        names.push_back(member.name);
    }
    return names;
}

// A member that is not in the volume, or whose own waveform is missing, costs only itself: the
// samplebank and the program keep the others, list it as damaged, and a second question reads
// nothing twice.
TEST(Members, AMemberThatCannotBeReadIsListedDamagedAndTheOthersKept) {
    Volume volume{VolumeName};
    volume.addWaveform("W", 44100, {1, 2});
    volume.addSample(monoSampleDesc("A", "W"));
    volume.addSample(monoSampleDesc("Broken", "Gone"));
    volume.addSamplebank({"Bank", {"A", "Gone", "Broken", "A"}});
    volume.addProgram(program("P", {assign("Broken", TypeSample), assign("A", TypeSample), assign("Bank", TypeSamplebank)}));
    OpenedVolume opened(volume);
    YamahaAxkSample* a = opened.sample("A");
    YamahaAxkSamplebank* bank = opened.samplebank("Bank");
    YamahaAxkProgram* prog = opened.program(0);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NO_THROW(bank->load());
        EXPECT_EQ(LoadState::Loaded, bank->loadState.state());
        EXPECT_EQ((std::vector<YamahaAxkSample*>{a, a}), bank->samples);
        EXPECT_EQ((std::vector<std::string>{"Gone", "Broken"}), memberNames(bank->damagedMembers, FileTypeSample));
        EXPECT_EQ(bank->dataLength() + 2 * a->displaySize(), bank->displaySize());

        ASSERT_NO_THROW(prog->load());
        EXPECT_EQ(std::vector<YamahaAxkSample*>{a}, prog->samples);
        EXPECT_EQ(std::vector<YamahaAxkSamplebank*>{bank}, prog->samplebanks);
        EXPECT_EQ(std::vector<std::string>{"Broken"}, memberNames(prog->damagedMembers, FileTypeSample));
        EXPECT_FALSE(prog->corrupt);  // the entry names a file the volume has
    }
    EXPECT_EQ(LoadState::Failed, opened.sample("Broken")->loadState.state());
}

TEST(Samplebank, CountByteBeyondTheFileRaises) {
    Volume volume{VolumeName};
    SamplebankDesc bank{"Bank", {}};
    bank.countByte = 255;
    volume.addSamplebank(bank);
    OpenedVolume opened(volume);

    EXPECT_THROW(opened.samplebank("Bank")->load(), UnexpectedError);
}

TEST(Samplebank, WithoutVolumeRaises) {
    Volume volume{VolumeName};
    volume.addSamplebank({"Bank", {}});
    OpenedVolume opened(volume);
    opened.samplebank("Bank")->volume = nullptr;

    EXPECT_THROW(opened.samplebank("Bank")->load(), UnexpectedError);
}

// ---- Programs ----

TEST(Program, ReadsNameSettingsAndEffects) {
    Volume volume{VolumeName};
    ProgramDesc desc = program("ProgFile");
    desc.programName = "Lead 1";
    desc.level = 90;
    desc.transpose = -3;
    desc.lfoTempo = 140;
    desc.effects[0].codeA4000 = 5;
    desc.effects[0].codeA3000 = 5;
    desc.effects[1].codeA4000 = 200;
    desc.effects[2].codeA3000 = 60;
    desc.effects[2].values[15] = 0xBEEF;
    volume.addProgram(desc);
    OpenedVolume opened(volume);
    YamahaAxkProgram* prog = opened.program(0);

    EXPECT_EQ(prog->fileType(), FileTypeProgram);
    EXPECT_STREQ(prog->name(), "Lead 1");
    EXPECT_STREQ(prog->nameBuffer, "ProgFile");
    YamahaAxkProgramParameters* parameters = prog->parameters();
    EXPECT_STREQ(parameters->blockName(), "Lead 1");
    EXPECT_EQ(parameters->level(), 90);
    EXPECT_EQ(parameters->transpose(), -3);
    EXPECT_EQ(parameters->lfoTempo(), 140);
    EXPECT_EQ(parameters->assignmentCount(), 0);
    ASSERT_EQ(parameters->effectCount(), 3u);

    char text[40];
    parameters->effect(0)->effectTypeText(ModelA3000, text);
    EXPECT_STREQ(text, "005 : Flanging Pan");
    parameters->effect(0)->effectTypeText(ModelA5000, text);
    EXPECT_STREQ(text, "056 : Flanging Pan");
    parameters->effect(1)->effectTypeText(ModelA4000, text);
    EXPECT_STREQ(text, "000 : Through");
    parameters->effect(2)->effectTypeText(ModelA3000, text);
    EXPECT_STREQ(text, "060 : ???");
    EXPECT_EQ(parameters->effect(2)->value(15), 0xBEEF);
}

TEST(Program, FileLengthDecidesThreeOrSixEffects) {
    struct Case {
        size_t length;
        bool extended;
        bool loads;
        unsigned effects;
    };
    const Case cases[] = {
        {736, false, true, 3}, {737, false, false, 0}, {800, false, false, 0},
        {855, true, false, 0}, {856, true, true, 6},   {900, true, true, 6},
    };
    Volume volume{VolumeName};
    for (const Case& c : cases) {
        ProgramDesc desc = program("P" + std::to_string(c.length));
        desc.extended = c.extended;
        desc.length = c.length;
        desc.extraEffects[2].codeA3000 = 42;
        volume.addProgram(desc);
    }
    OpenedVolume opened(volume);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        YamahaAxkProgram* prog = opened.program(i);
        ASSERT_EQ(prog->dataLength(), c.length);
        if (!c.loads) {
            EXPECT_THROW(prog->load(), UnexpectedError) << "length " << c.length;
            EXPECT_FALSE(prog->loadState.isLoaded()) << "length " << c.length;
            continue;
        }
        prog->load();
        ASSERT_EQ(prog->parameters()->effectCount(), c.effects) << "length " << c.length;
        if (c.effects == 6) {
            EXPECT_EQ(prog->parameters()->effect(5)->typeCodeA3000(), 42);
        }
    }
}

TEST(Program, ARetriedLoadDoesNotGatherBlocksTwice) {
    Volume volume{VolumeName};
    ProgramDesc desc = program("Short");
    desc.length = 800;
    volume.addProgram(desc);
    OpenedVolume opened(volume);
    YamahaAxkProgram* prog = opened.program(0);

    // The file ends inside the second extra effect block: four blocks could be read.
    EXPECT_THROW(prog->load(), UnexpectedError);
    EXPECT_EQ(prog->parameters()->effectCount(), 4u);
    EXPECT_THROW(prog->load(), UnexpectedError);
    EXPECT_EQ(prog->parameters()->effectCount(), 4u);
}

TEST(Program, EasyEditEntriesResolveByNameAndTypeCode) {
    Volume volume{VolumeName};
    volume.addWaveform("W", 44100, {1, 2});
    volume.addSample(monoSampleDesc("Both", "W"));
    volume.addSample(monoSampleDesc("Solo", "W"));
    volume.addSamplebank({"Both", {"Solo"}});
    volume.addProgram(program("Prog", {assign("Both", TypeSamplebank, 3), assign("Both", TypeSample, 16),
                                       assign("Solo", TypeSample, -1), assign("Solo", TypeSample, 17)}));
    OpenedVolume opened(volume);
    YamahaAxkProgram* prog = opened.program(0);

    ASSERT_EQ(prog->sampleCount(), 3u);
    EXPECT_EQ(prog->sample(0), opened.sample("Both"));
    EXPECT_EQ(prog->sample(1), opened.sample("Solo"));
    EXPECT_EQ(prog->sample(2), opened.sample("Solo"));
    ASSERT_EQ(prog->samplebankCount(), 1u);
    EXPECT_EQ(prog->samplebank(0), opened.samplebank("Both"));
    EXPECT_FALSE(prog->corrupt);

    YamahaAxkProgramParameters* parameters = prog->parameters();
    ASSERT_EQ(parameters->assignmentCount(), 4);
    EXPECT_STREQ(parameters->assignment(0)->targetName(), "Both");
    EXPECT_EQ(parameters->assignment(0)->targetType(), 17);
    EXPECT_EQ(parameters->assignment(0)->midiChannel(), 3);
    EXPECT_EQ(parameters->assignment(2)->midiChannel(), -1);

    uint64_t expected = prog->dataLength() + opened.sample("Both")->displaySize() +
                        2 * opened.sample("Solo")->displaySize() + opened.samplebank("Both")->displaySize();
    EXPECT_EQ(prog->displaySize(), expected);
}

TEST(Program, UnresolvedEntryMarksTheProgramCorruptAndStaysListed) {
    struct Case {
        const char* name;
        AssignmentDesc entry;
    };
    const Case cases[] = {
        {"unknown name", assign("Nobody", TypeSample)},
        {"sample code naming only a samplebank", assign("OnlyBank", TypeSample)},
        {"samplebank code naming only a sample", assign("OnlySmp", TypeSamplebank)},
        {"other code", assign("OnlySmp", 2)},
    };
    Volume volume{VolumeName};
    volume.addWaveform("W", 44100, {1});
    volume.addSample(monoSampleDesc("OnlySmp", "W"));
    volume.addSamplebank({"OnlyBank", {}});
    for (const Case& c : cases) volume.addProgram(program("P", {assign("OnlySmp", TypeSample), c.entry}));
    OpenedVolume opened(volume);

    for (size_t i = 0; i < std::size(cases); ++i) {
        YamahaAxkProgram* prog = opened.program(i);
        prog->load();
        EXPECT_TRUE(prog->corrupt) << cases[i].name;
        EXPECT_EQ(prog->sampleCount(), 1u) << cases[i].name;
        EXPECT_EQ(prog->samplebankCount(), 0u) << cases[i].name;
        ASSERT_EQ(prog->parameters()->assignmentCount(), 2) << cases[i].name;
        EXPECT_STREQ(prog->parameters()->assignment(1)->targetName(), cases[i].entry.target.c_str());
        EXPECT_FALSE(prog->parameters()->assignment(1)->loaded) << cases[i].name;
    }
}

TEST(Program, NoEntriesGiveItsOwnSize) {
    Volume volume{VolumeName};
    volume.addProgram(program("Empty"));
    OpenedVolume opened(volume);

    EXPECT_EQ(opened.program(0)->displaySize(), opened.program(0)->dataLength());
    EXPECT_EQ(opened.program(0)->sampleCount(), 0u);
}

TEST(Program, EntryCountBeyondTheFileRaises) {
    Volume volume{VolumeName};
    volume.addWaveform("W", 44100, {1});
    volume.addSample(monoSampleDesc("S", "W"));
    ProgramDesc desc = program("Liar", {assign("S", TypeSample)});
    desc.entryCount = 65535;
    volume.addProgram(desc);
    OpenedVolume opened(volume);

    EXPECT_THROW(opened.program(0)->load(), UnexpectedError);
    EXPECT_FALSE(opened.program(0)->loadState.isLoaded());
}

TEST(Program, WithoutVolumeRaises) {
    Volume volume{VolumeName};
    volume.addProgram(program("P"));
    OpenedVolume opened(volume);
    opened.program(0)->volume = nullptr;

    EXPECT_THROW(opened.program(0)->load(), UnexpectedError);
    EXPECT_THROW(opened.program(0)->name(), UnexpectedError);
}

// ---- Sequences ----

TEST(Sequence, LoadsWithoutReadingAndKeepsItsOwnSize) {
    Volume volume{VolumeName};
    volume.addSequence("Song", Bytes(100, 0x55));
    OpenedVolume opened(volume);
    YamahaAxkSequence* sequence = opened.sequence(0);

    EXPECT_EQ(sequence->fileType(), FileTypeSequence);
    EXPECT_EQ(sequence->load(), 0);
    EXPECT_TRUE(sequence->loadState.isLoaded());
    EXPECT_EQ(sequence->displaySize(), sequence->dataLength());
}

// ---- Typed file creation ----

TEST(TypedFileCreation, CopiesEveryFieldIntoTheClassOfTheTypeCode) {
    Volume volume{VolumeName};
    volume.category("SMPL").add("Bad", Content(waveformFile("Bad", 44100, {1, 2}, corruptHeader())));
    OpenedVolume opened(volume);
    YamahaAxkWaveform* original = opened.waveform("Bad");

    std::unique_ptr<YamahaAxkFile> copy = createTypedFile(*original);
    ASSERT_NE(copy->asWaveform(), nullptr);
    EXPECT_STREQ(copy->nameBuffer, "Bad");
    EXPECT_EQ(copy->index, original->index);
    EXPECT_EQ(copy->volume, original->volume);
    EXPECT_TRUE(copy->corrupt);
    EXPECT_EQ(copy->asWaveform()->frameCount(), 2u);

    struct Case {
        int typeCode;
        bool (*isRightClass)(YamahaAxkFile&);
    };
    const Case cases[] = {
        {FileTypeSample, [](YamahaAxkFile& f) { return f.asSample() != nullptr; }},
        {FileTypeSamplebank, [](YamahaAxkFile& f) { return f.asSamplebank() != nullptr; }},
        {FileTypeSequence, [](YamahaAxkFile& f) { return f.asSequence() != nullptr; }},
        {FileTypeProgram, [](YamahaAxkFile& f) { return f.asProgram() != nullptr; }},
    };
    for (const Case& c : cases) {
        original->typeCode = c.typeCode;
        std::unique_ptr<YamahaAxkFile> typed = createTypedFile(*original);
        EXPECT_TRUE(c.isRightClass(*typed)) << "type " << c.typeCode;
        EXPECT_EQ(typed->fileType(), c.typeCode);
    }
    for (int typeCode : {0, 18, 21, int(NoFileType)}) {
        original->typeCode = typeCode;
        EXPECT_THROW(createTypedFile(*original), UnexpectedError) << "type " << typeCode;
    }
}

// ---- Print lines ----

TEST(PrintLines, EachTypeWritesItsLine) {
    Volume volume{VolumeName};
    volume.addWaveform("Kick", 22050, {1, 2});                // 516 bytes
    volume.addWaveform("Pad L", 44100, {1});
    volume.addWaveform("Pad R", 44100, {1});
    SampleDesc mono = monoSampleDesc("KickSmp", "Kick");          // 320 bytes
    mono.params.leftRate = 22050;
    volume.addSample(mono);
    SampleDesc stereo = stereoSampleDesc("Pad", "Pad L", "Pad R");
    stereo.params.leftRate = 44100;
    stereo.params.rightRate = 48000;
    volume.addSample(stereo);
    volume.addSamplebank({"Bank", {"Pad"}});
    ProgramDesc prog = program("ProgFile");                   // 736 bytes
    prog.programName = "ABC";
    volume.addProgram(prog);
    volume.addSequence("Song", Bytes(34, 0));                 // 100 bytes
    OpenedVolume opened(volume);
    std::string bankSize = std::to_string(opened.samplebank("Bank")->dataLength()) + " Bytes";

    EXPECT_EQ(printed(*opened.waveform("Kick"), false, 2), "  -> Waveform 'Kick', 22050 Hz (516 Bytes)\n");
    EXPECT_EQ(printed(*opened.sample("KickSmp"), false, 1),
              " -> Sample 'KickSmp' (320 Bytes, Mono)\n"
              "   -> '            Kick', 22050 Hz\n");
    EXPECT_EQ(printed(*opened.sample("Pad"), false, 0),
              "-> Sample 'Pad' (320 Bytes, Stereo)\n"
              "  -> L-Channel: '           Pad L', 44100 Hz\n"
              "  -> R-Channel: '           Pad R', 48000 Hz\n");
    EXPECT_EQ(printed(*opened.samplebank("Bank"), false, 3), "   -> Samplebank 'Bank' (" + bankSize + ")\n");
    EXPECT_EQ(printed(*opened.program(0), false, 0), "-> Program '     ABC' (736 Bytes, 'ProgFile')\n");
    EXPECT_EQ(printed(*opened.sequence(0), false, 5), "     -> Sequence 'Song' (100 Bytes)\n");
}

TEST(PrintLines, DetailedLinesShowIndexAndFileName) {
    Volume volume{VolumeName};
    volume.addWaveform("Kick", 22050, {1, 2});
    volume.addSample(monoSampleDesc("KickSmp", "Kick"));
    volume.addSamplebank({"Bank", {"KickSmp"}});
    ProgramDesc prog = program("ProgFile");
    prog.programName = "ABC";
    volume.addProgram(prog);
    volume.addSequence("Song", Bytes(34, 0));
    OpenedVolume opened(volume);

    auto line = [&](const std::string& category, const std::string& name, const std::string& size) {
        char text[128];
        std::snprintf(text, sizeof text, "  -> 0x%02lx: '%s' (file, %s)\n",
                      (unsigned long)opened.indexOf(category, name), name.c_str(), size.c_str());
        return std::string(text);
    };
    std::string bankSize = std::to_string(opened.samplebank("Bank")->dataLength()) + " Bytes";
    EXPECT_EQ(printed(*opened.waveform("Kick"), true, 2), line("SMPL", "Kick", "516 Bytes"));
    EXPECT_EQ(printed(*opened.sample("KickSmp"), true, 2), line("SBNK", "KickSmp", "320 Bytes"));
    EXPECT_EQ(printed(*opened.samplebank("Bank"), true, 2), line("SBAC", "Bank", bankSize));
    EXPECT_EQ(printed(*opened.program(0), true, 2), line("PROG", "ProgFile", "736 Bytes"));
    EXPECT_EQ(printed(*opened.sequence(0), true, 2), line("SEQU", "Song", "100 Bytes"));
}
