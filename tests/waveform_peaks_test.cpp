// SPDX-License-Identifier: MIT
// The outline of a sample's audio: column peaks of known shapes, against a frame-by-frame
// reference over fragmented waveforms, read on the element's own source and on a private one,
// merged to picture widths; damaged samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browse/waveform_peaks.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "image/unexpected_error.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"

using namespace zeth;
using namespace testmedia;
using testsupport::OpenedVolume;

namespace {

std::vector<int16_t> ramp(size_t frames, int step, int start) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

std::vector<int16_t> square(size_t frames, size_t halfPeriod, int16_t height) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = (i / halfPeriod) % 2 ? int16_t(-height) : height;
    return out;
}

// A waveform file with these data bytes after its header (an odd count leaves half a frame).
Content waveformWithData(const std::string& name, uint32_t rate, const Bytes& data) {
    Bytes file = waveformFile(name, rate, {});
    file.insert(file.end(), data.begin(), data.end());
    writeFileHeader(file, "SMPL", name);
    return Content(file);
}

Bytes pattern(size_t count) {
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = uint8_t(i * 37 + i / 1000);
    return bytes;
}

// Frame by frame from the data bytes read one at a time, the plain reference.
WaveformPeaks referencePeaks(YamahaAxkSample& sample, unsigned columns) {
    WaveformPeaks peaks;
    peaks.frameCount = sample.frameCount();
    peaks.sampleRate = sample.sampleRate();
    const unsigned count = std::min<unsigned>(columns, peaks.frameCount);
    std::vector<YamahaAxkWaveform*> waveforms{sample.leftWaveform()};
    if (sample.rightWaveform()) waveforms.push_back(sample.rightWaveform());
    for (YamahaAxkWaveform* waveform : waveforms) {
        std::vector<PeakColumn> channel;
        for (unsigned column = 0; column < count; ++column) {
            int lowest = 32767, highest = -32768;
            for (uint64_t frame = columnStartFrame(column, peaks.frameCount, count);
                 frame < columnStartFrame(column + 1, peaks.frameCount, count); ++frame) {
                const int value = int16_t(uint16_t(waveform->readDataByte(2 * frame) << 8 | waveform->readDataByte(2 * frame + 1)));
                lowest = std::min(lowest, value);
                highest = std::max(highest, value);
            }
            channel.push_back({int16_t(lowest), int16_t(highest)});
        }
        peaks.channels.push_back(channel);
    }
    return peaks;
}

void expectSamePeaks(const WaveformPeaks& actual, const WaveformPeaks& expected) {
    EXPECT_EQ(actual.problem, expected.problem);
    EXPECT_EQ(actual.frameCount, expected.frameCount);
    EXPECT_EQ(actual.sampleRate, expected.sampleRate);
    ASSERT_EQ(actual.channels.size(), expected.channels.size());
    for (size_t channel = 0; channel < expected.channels.size(); ++channel) {
        ASSERT_EQ(actual.channels[channel].size(), expected.channels[channel].size()) << "channel " << channel;
        for (size_t column = 0; column < expected.channels[channel].size(); ++column) {
            const PeakColumn a = actual.channels[channel][column], e = expected.channels[channel][column];
            ASSERT_TRUE(a.minimum == e.minimum && a.maximum == e.maximum)
                << "channel " << channel << ", column " << column << ": " << a.minimum << ".." << a.maximum
                << " instead of " << e.minimum << ".." << e.maximum;
        }
    }
}

// The peaks through the element's own source and through a private one on the same file.
struct BothReaders {
    WaveformPeaks own;
    WaveformPeaks privately;
};

BothReaders readBothWays(OpenedVolume& opened, YamahaAxkSample& sample, unsigned columns) {
    BothReaders both;
    both.own = computePeaks(sample, columns);
    auto reader = PrivatePeaksReader::prepare(sample, opened.path);
    EXPECT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{false};
    if (reader.ok()) both.privately = reader.value->read(columns, cancel);
    return both;
}

}  // namespace

TEST(WaveformPeaks, KnownShapes) {
    const size_t frames = 8192;
    Volume description{"VOL"};
    description.addWaveform("Ramp", 44100, ramp(frames, 8, -32768));
    description.addWaveform("Square", 22050, square(frames, 50, 10000));
    description.addWaveform("Silence", 22050, std::vector<int16_t>(frames, 0));
    description.addSample(monoSample("Ramp", "Ramp", 44100));
    description.addSample(monoSample("Square", "Square", 22050));
    description.addSample(stereoSample("HalfSilent", "Square", "Silence", 22050));
    OpenedVolume opened(description);

    struct Case {
        const char* sample;
        unsigned columns;
        size_t channels;
        // The expected column of channel `channel`.
        PeakColumn (*column)(unsigned channel, unsigned column);
    };
    const Case cases[] = {
        // 2 frames per column: values -32768 + 16 c and that plus 8.
        {"Ramp", 4096, 1, [](unsigned, unsigned c) { return PeakColumn{int16_t(-32768 + 16 * int(c)), int16_t(-32760 + 16 * int(c))}; }},
        // 64 frames per column always span a change of sign of a 100-frame period.
        {"Square", 128, 1, [](unsigned, unsigned) { return PeakColumn{-10000, 10000}; }},
        {"HalfSilent", 128, 2, [](unsigned channel, unsigned) {
             return channel == 0 ? PeakColumn{-10000, 10000} : PeakColumn{0, 0};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        YamahaAxkSample& sample = *opened.sample(c.sample);
        BothReaders both = readBothWays(opened, sample, c.columns);
        for (const WaveformPeaks* peaks : {&both.own, &both.privately}) {
            EXPECT_EQ(peaks->problem, "");
            EXPECT_EQ(peaks->frameCount, frames);
            ASSERT_EQ(peaks->channels.size(), c.channels);
            EXPECT_EQ(peaks->columnCount(), c.columns);
            for (unsigned channel = 0; channel < c.channels; ++channel)
                for (unsigned column = 0; column < c.columns; ++column) {
                    const PeakColumn expected = c.column(channel, column), actual = peaks->channels[channel][column];
                    ASSERT_TRUE(actual.minimum == expected.minimum && actual.maximum == expected.maximum)
                        << "channel " << channel << ", column " << column;
                }
        }
    }
    EXPECT_DOUBLE_EQ(computePeaks(*opened.sample("Ramp")).seconds(), frames / 44100.0);
}

// Fragmented waveforms, a shorter right channel, an odd byte count, fewer frames than columns:
// every way of reading gives the frame-by-frame result.
TEST(WaveformPeaks, EqualFrameByFrameReferenceOverFragmentedExtents) {
    const size_t frames = 300001;
    Volume description{"VOL"};
    description.addWaveform("L", 44100, ramp(frames, 7, -20000)).layout = ExtentLayout::split({70001, 250003, 3});
    description.addWaveform("R", 44100, square(frames - 1234, 333, -1200)).layout = ExtentLayout::even(7).reversed();
    description.addWaveform("Odd", Content(waveformWithData("Odd", 8000, pattern(99999))))
        .layout = ExtentLayout::split({1001, 333});
    description.addWaveform("Few", 8000, {5, -7, 300});
    description.addSample(stereoSample("Stereo", "L", "R", 44100));
    description.addSample(monoSample("Odd", "Odd", 8000));
    description.addSample(monoSample("Few", "Few", 8000));
    OpenedVolume opened(description);

    for (const char* name : {"Stereo", "Odd", "Few"}) {
        for (unsigned columns : {4096u, 1000u, 1u}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(columns) + " columns");
            YamahaAxkSample& sample = *opened.sample(name);
            const WaveformPeaks expected = referencePeaks(sample, columns);
            BothReaders fromMedium = readBothWays(opened, sample, columns);
            expectSamePeaks(fromMedium.own, expected);
            expectSamePeaks(fromMedium.privately, expected);
            sample.holdWaveformData();
            expectSamePeaks(computePeaks(sample, columns), expected);
            sample.releaseWaveformData();
        }
    }
    // A waveform on its own is one channel.
    const WaveformPeaks left = computePeaks(*opened.waveform("L"));
    ASSERT_EQ(left.channels.size(), 1u);
    EXPECT_EQ(left.channels[0].size(), WaveformPeaks::FineColumns);
    auto reader = PrivatePeaksReader::prepare(*opened.waveform("L"), opened.path);
    ASSERT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{false};
    expectSamePeaks(reader.value->read(WaveformPeaks::FineColumns, cancel), left);
}

// Merging neighbouring columns gives what reading at the coarser width gives; a picture wider
// than the columns repeats them.
// Missing bytes of a file as frames of its data (from byte 512, 1000 bytes: 500 frames).
TEST(WaveformPeaks, MissingBytesBecomeTheFramesTheyTouch) {
    struct Case {
        const char* name;
        std::vector<ByteRange> missing;
        std::vector<FrameRange> frames;
    };
    const std::vector<Case> cases = {
        {"in the header or past the data", {{0, 512}, {1512, 100}}, {}},
        {"whole frames", {{612, 200}}, {{50, 150}}},
        {"half a frame at either end", {{613, 198}}, {{50, 150}}},
        {"across the data's start and end", {{500, 20}, {1500, 50}}, {{0, 4}, {494, 500}}},
        {"two ranges meeting in one frame", {{600, 3}, {603, 5}}, {{44, 48}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.frames, framesOfFileRanges(c.missing, 512, 1000));
    }
}

TEST(WaveformPeaks, MergedToAPictureWidth) {
    const size_t frames = 100003;
    Volume description{"VOL"};
    description.addWaveform("Noise", 44100, ramp(frames, 9973, 0));  // wraps around: a jagged line
    description.addWaveform("Short", 44100, {1, -1, 2});
    description.addSample(monoSample("Noise", "Noise", 44100));
    description.addSample(monoSample("Short", "Short", 44100));
    OpenedVolume opened(description);
    const WaveformPeaks fine = computePeaks(*opened.sample("Noise"));
    for (unsigned width : {2048u, 512u, 64u, 1u}) {
        SCOPED_TRACE(width);
        WaveformPeaks merged = fine;
        merged.channels[0] = fine.merged(0, width);
        expectSamePeaks(merged, computePeaks(*opened.sample("Noise"), width));
    }
    const WaveformPeaks few = computePeaks(*opened.sample("Short"));
    const std::vector<PeakColumn> wide = few.merged(0, 6);
    ASSERT_EQ(wide.size(), 6u);
    const int16_t expected[] = {1, 1, -1, -1, 2, 2};
    for (size_t x = 0; x < 6; ++x) EXPECT_EQ(wide[x].maximum, expected[x]) << x;
}

TEST(WaveformPeaks, DamagedSamplesSayWhy) {
    Volume description{"VOL"};
    description.addWaveform("A", 8000, {1, 2});
    description.addSample({"Lost", "A", "Nowhere", {}});
    // The entry states more bytes than the extents hold.
    description.addWaveform("Torn", 10000, std::vector<int16_t>(20000, 5)).layout.length = 512 + 40000 + 8192;
    description.addSample(monoSample("Torn", "Torn", 10000));
    OpenedVolume opened(description);
    const Outcome<std::unique_ptr<PrivatePeaksReader>> lost = PrivatePeaksReader::prepare(*opened.sample("Lost"), opened.path);
    EXPECT_EQ(BrowseResult::Kind::Damaged, lost.kind);
    EXPECT_EQ(nullptr, lost.value);
    EXPECT_EQ(lost.message, "The waveform could not be read: the medium looks damaged.");
    EXPECT_THROW(computePeaks(*opened.sample("Lost")), UnexpectedError);

    // A torn waveform loads, but its audio cannot be read to the stated end.
    auto reader = PrivatePeaksReader::prepare(*opened.sample("Torn"), opened.path);
    ASSERT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{false};
    const WaveformPeaks torn = reader.value->read(WaveformPeaks::FineColumns, cancel);
    EXPECT_EQ(torn.problem, "The waveform could not be read: the medium looks damaged.");
    EXPECT_TRUE(torn.channels.empty());
    EXPECT_THROW(computePeaks(*opened.sample("Torn")), UnexpectedError);

}

// The reader reads through a descriptor of its own on the medium the disk has open, never by
// its path again: a drive opened through the disk service cannot be opened by its path, and a
// file moved since it was opened still shows its waveform.
TEST(WaveformPeaks, ThePrivateReaderDoesNotOpenThePathAgain) {
    Volume description{"VOL"};
    description.addWaveform("A", 8000, ramp(5000, 3, 0));
    OpenedVolume opened(description);
    const WaveformPeaks expected = computePeaks(*opened.waveform("A"), WaveformPeaks::FineColumns);
    ASSERT_EQ(std::rename(opened.path.c_str(), (opened.path + ".moved").c_str()), 0);
    auto reader = PrivatePeaksReader::prepare(*opened.waveform("A"), opened.path);
    ASSERT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{false};
    const WaveformPeaks peaks = reader.value->read(WaveformPeaks::FineColumns, cancel);
    EXPECT_EQ(peaks.problem, "");
    ASSERT_EQ(peaks.channels.size(), 1u);
    ASSERT_EQ(peaks.channels[0].size(), expected.channels.at(0).size());
    for (size_t column = 0; column < peaks.channels[0].size(); ++column) {
        EXPECT_EQ(peaks.channels[0][column].minimum, expected.channels[0][column].minimum) << column;
        EXPECT_EQ(peaks.channels[0][column].maximum, expected.channels[0][column].maximum) << column;
    }
}

TEST(WaveformPeaks, ACancelledReadStopsWithoutColumns) {
    Volume description{"VOL"};
    description.addWaveform("Long", 44100, ramp(1000000, 1, 0));
    OpenedVolume opened(description);
    auto reader = PrivatePeaksReader::prepare(*opened.waveform("Long"), opened.path);
    ASSERT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{true};
    const WaveformPeaks peaks = reader.value->read(WaveformPeaks::FineColumns, cancel);
    EXPECT_TRUE(peaks.channels.empty());
    EXPECT_EQ(peaks.problem, "");
}

// The private reader on another thread while this thread reads the same sample through the
// medium's own source: both give the same peaks (and the thread-sanitizer build sees no race).
TEST(WaveformPeaks, APrivateReadOnAThreadLeavesTheSharedSourceAlone) {
    Volume description{"VOL"};
    description.addWaveform("L", 44100, ramp(400000, 5, -9000)).layout = ExtentLayout::even(9).reversed();
    description.addWaveform("R", 44100, square(400000, 777, 3000)).layout = ExtentLayout::even(5);
    description.addSample(stereoSample("Stereo", "L", "R", 44100));
    OpenedVolume opened(description);
    YamahaAxkSample& sample = *opened.sample("Stereo");
    auto reader = PrivatePeaksReader::prepare(sample, opened.path);
    ASSERT_TRUE(reader.ok()) << reader.message;
    std::atomic<bool> cancel{false};
    WaveformPeaks onThread;
    std::thread worker([&] { onThread = reader.value->read(WaveformPeaks::FineColumns, cancel); });
    WaveformPeaks here;
    for (int i = 0; i < 3; ++i) here = computePeaks(sample);
    worker.join();
    expectSamePeaks(onThread, here);
}

namespace {

// The frames of every channel read one data byte at a time, interleaved: the plain reference.
std::vector<int16_t> referenceFrames(YamahaAxkSample& sample) {
    std::vector<YamahaAxkWaveform*> waveforms{sample.leftWaveform()};
    if (sample.rightWaveform()) waveforms.push_back(sample.rightWaveform());
    std::vector<int16_t> frames;
    for (uint64_t frame = 0; frame < sample.frameCount(); ++frame)
        for (YamahaAxkWaveform* waveform : waveforms)
            frames.push_back(int16_t(uint16_t(waveform->readDataByte(2 * frame) << 8 | waveform->readDataByte(2 * frame + 1))));
    return frames;
}

}  // namespace

// The audio the private read holds can be had before the read starts: nothing of it is ready
// then, it becomes ready a stretch of all channels at a time, never going back, and once the
// read is complete it is every frame as the byte-by-byte reference gives it, the same audio
// the read then holds. A cancelled read ends its fill cancelled, short of the end.
TEST(WaveformPeaks, TheAudioBeingReadBecomesReadyStretchByStretchAndEqualsTheReference) {
    Volume description{"VOL"};
    description.addWaveform("L", 44100, ramp(300001, 7, -20000)).layout = ExtentLayout::split({70001, 250003, 3});
    description.addWaveform("R", 44100, square(300001 - 99999, 333, -1200)).layout = ExtentLayout::even(7).reversed();
    description.addWaveform("Odd", Content(waveformWithData("Odd", 8000, pattern(199999))));
    description.addSample(stereoSample("Stereo", "L", "R", 44100));
    description.addSample(monoSample("Odd", "Odd", 8000));
    OpenedVolume opened(description);
    for (const char* name : {"Stereo", "Odd"}) {
        SCOPED_TRACE(name);
        YamahaAxkSample& sample = *opened.sample(name);
        auto reader = PrivatePeaksReader::prepare(sample, opened.path);
        ASSERT_TRUE(reader.ok()) << reader.message;
        const std::shared_ptr<const Pcm> audio = reader.value->audioBeingRead();
        ASSERT_NE(nullptr, audio);
        ASSERT_NE(nullptr, audio->filling());
        EXPECT_EQ(0u, audio->framesReady());
        std::atomic<bool> cancel{false};
        std::thread worker([&] { reader.value->read(WaveformPeaks::FineColumns, cancel); });
        std::vector<uint64_t> seen;
        while (audio->filling()->state() == PcmFill::State::Reading) {
            if (seen.empty() || seen.back() != audio->framesReady()) seen.push_back(audio->framesReady());
        }
        worker.join();
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        for (uint64_t ready : seen)
            EXPECT_TRUE(ready % (PcmFiller::StretchBytes / 2) == 0 || ready == audio->frames()) << ready;
        EXPECT_EQ(PcmFill::State::Complete, audio->filling()->state());
        ASSERT_EQ(audio->frames(), audio->framesReady());
        std::vector<int16_t> frames(size_t(audio->frames()) * audio->channels());
        audio->readFrames(0, audio->frames(), frames.data());
        EXPECT_TRUE(frames == referenceFrames(sample));
        EXPECT_EQ(audio, reader.value->heldAudio());
    }

    auto cancelled = PrivatePeaksReader::prepare(*opened.sample("Stereo"), opened.path);
    ASSERT_TRUE(cancelled.ok()) << cancelled.message;
    std::atomic<bool> cancel{true};
    cancelled.value->read(WaveformPeaks::FineColumns, cancel);
    const std::shared_ptr<const Pcm> audio = cancelled.value->audioBeingRead();
    EXPECT_EQ(PcmFill::State::Cancelled, audio->filling()->state());
    EXPECT_LT(audio->framesReady(), audio->frames());
    EXPECT_EQ(nullptr, cancelled.value->heldAudio());
}
