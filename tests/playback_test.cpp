// SPDX-License-Identifier: MIT
// Sample playback into a PulseAudio server of the test's own: what a null sink's monitor
// records is compared with the sample's frames. Also the command-line tool's play command.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/playback.h"
#include "audio/sample_player.h"
#include "browse/sample_export.h"
#include "browse/waveform_peaks.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "tests/media/floppy_builder.h"
#include "tests/opened_volume.h"
#include "tests/pulse_server.h"
#include "tests/slow_disk_image.h"

namespace media = testmedia;
using testsupport::ChildProcess;
using testsupport::MonitorRecording;
using testsupport::noise;
using testsupport::NullSink;
using testsupport::PulseServer;
using zeth::Pcm;
using zeth::PlaybackOutcome;
using zeth::PlaybackResult;
using zeth::SamplePlayer;
using zeth::YamahaAxkSample;
using Clock = std::chrono::steady_clock;

namespace {

const NullSink Mono22050{"mono22050", 22050, 1};
const NullSink Stereo44100{"stereo44100", 44100, 2};

std::vector<int16_t> sine(size_t frames, double frequency, unsigned rate) {
    std::vector<int16_t> values(frames);
    for (size_t i = 0; i < frames; ++i) values[i] = int16_t(12000 * std::sin(2 * M_PI * frequency * i / rate));
    return values;
}

// What a stereo output carries: left, right per frame; silence where the right one ends.
std::vector<int16_t> interleave(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    std::vector<int16_t> values;
    for (size_t i = 0; i < left.size(); ++i) {
        values.push_back(left[i]);
        values.push_back(i < right.size() ? right[i] : 0);
    }
    return values;
}

// The samples of the volume "Sounds"; stereo "Stereo" has a right waveform shorter than its left.
const std::vector<int16_t> MonoFrames = noise(11000, 1);
const std::vector<int16_t> LeftFrames = noise(20000, 2);
const std::vector<int16_t> RightFrames = noise(15000, 3);
const std::vector<int16_t> ToneFrames = sine(16000, 500, 32000);
const std::vector<int16_t> LongFrames = noise(22050 * 10, 4);

media::Volume soundsVolume() {
    media::Volume sounds("Sounds");
    sounds.addWaveform("Mono", 22050, MonoFrames);
    sounds.addWaveform("Left", 44100, LeftFrames);
    sounds.addWaveform("Right", 44100, RightFrames);
    sounds.addWaveform("Tone", 32000, ToneFrames);
    sounds.addWaveform("Long", 22050, LongFrames);
    sounds.addWaveform("Empty", 22050, std::vector<int16_t>{});
    sounds.addSample(media::monoSample("Mono", "Mono", 22050));
    sounds.addSample(media::stereoSample("Stereo", "Left", "Right", 44100));
    sounds.addSample(media::monoSample("Tone", "Tone", 32000));
    sounds.addSample(media::monoSample("Long", "Long", 22050));
    sounds.addSample(media::monoSample("LongToo", "Long", 22050));  // the same waveform
    sounds.addSample(media::monoSample("Empty", "Empty", 22050));
    return sounds;
}

// The recording holds `expected` exactly once, with nothing but silence around it.
void expectOnlyTheSample(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected) {
    EXPECT_EQ(testsupport::soundMismatch(recorded, expected), "");
}

bool soundCardPresent() {
    std::ifstream cards("/proc/asound/cards");
    std::string first;
    return cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using testsupport::ScopedEnvironment;


class PlaybackTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!PulseServer::installed()) return;
        try {
            server = std::make_unique<PulseServer>(std::vector<NullSink>{Mono22050, Stereo44100});
            serverAddress = std::make_unique<ScopedEnvironment>("PULSE_SERVER", server->address());
        } catch (const std::exception& error) {
            serverError = error.what();
        }
    }
    static void TearDownTestSuite() {
        serverAddress.reset();
        server.reset();
    }
    void SetUp() override {
        if (!serverError.empty()) FAIL() << serverError;
        if (!server) GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed";
    }

    std::shared_ptr<const Pcm> audioOf(const std::string& name) { return volume.sample(name)->holdPcm(); }

    // Plays audio to its end on its own thread, as the tool does.
    static PlaybackResult playToEnd(std::shared_ptr<const Pcm> audio, uint32_t* framesPlayed = nullptr) {
        SamplePlayer player(std::move(audio));
        PlaybackResult result = player.wait();
        if (framesPlayed) *framesPlayed = player.framesPlayed();
        return result;
    }

    std::string diskPath() { return volume.path; }

    static std::unique_ptr<PulseServer> server;
    static std::unique_ptr<ScopedEnvironment> serverAddress;
    static std::string serverError;
    testsupport::OpenedVolume volume{soundsVolume()};
};

std::unique_ptr<PulseServer> PlaybackTest::server;
std::unique_ptr<ScopedEnvironment> PlaybackTest::serverAddress;
std::string PlaybackTest::serverError;

}  // namespace

TEST_F(PlaybackTest, PlaysEveryFrameOnceAndThenSilence) {
    struct Case {
        const char* sample;
        NullSink sink;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"Mono", Mono22050, MonoFrames},
        {"Stereo", Stereo44100, interleave(LeftFrames, RightFrames)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        server->setDefaultSink(c.sink.name);
        std::shared_ptr<const Pcm> audio = audioOf(c.sample);
        MonitorRecording recording(*server, c.sink);
        uint32_t framesPlayed = 0;
        PlaybackResult result = playToEnd(audio, &framesPlayed);
        std::vector<int16_t> recorded = recording.stop();
        ASSERT_EQ(result.outcome, PlaybackOutcome::Played) << result.message;
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(framesPlayed, volume.sample(c.sample)->frameCount());
        expectOnlyTheSample(recorded, c.expected);
    }
}

// The stream runs at the sample's rate and the server converts it: a 500 Hz tone at 32 kHz
// is still 500 Hz and half a second long on a 44.1 kHz output.
TEST_F(PlaybackTest, PlaysAtTheSampleRateWhenTheOutputRunsAtAnother) {
    server->setDefaultSink(Stereo44100.name);
    MonitorRecording recording(*server, Stereo44100);
    ASSERT_EQ(playToEnd(audioOf("Tone")).outcome, PlaybackOutcome::Played);
    std::vector<int16_t> recorded = recording.stop();

    std::vector<int16_t> left;
    for (size_t i = 0; i < recorded.size(); i += 2) left.push_back(recorded[i]);
    auto loud = [](int16_t value) { return std::abs(value) > 2000; };
    auto first = std::find_if(left.begin(), left.end(), loud);
    auto last = std::find_if(left.rbegin(), left.rend(), loud).base();
    ASSERT_TRUE(first < last) << "nothing was recorded";
    double seconds = double(last - first) / 44100;
    EXPECT_NEAR(seconds, 0.5, 0.01);
    unsigned rising = 0;
    for (auto it = first; it + 1 < last; ++it) rising += *it < 0 && *(it + 1) >= 0;
    EXPECT_NEAR(rising / seconds, 500, 10);
}

TEST_F(PlaybackTest, StopEndsThePlaybackWithinAPollingPeriodAndTheQueuedOutput) {
    server->setDefaultSink(Mono22050.name);
    MonitorRecording recording(*server, Mono22050);
    SamplePlayer player(audioOf("Long"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Clock::time_point stopped = Clock::now();
    player.stop();
    PlaybackResult result = player.wait();
    double stopSeconds = secondsSince(stopped);
    std::vector<int16_t> recorded = recording.stop();

    EXPECT_EQ(result.outcome, PlaybackOutcome::Played) << result.message;
    EXPECT_LT(stopSeconds, 2.0);  // a polling period and the queued output, on a busy machine
    uint32_t played = player.framesPlayed();
    EXPECT_GT(played, 0u);
    EXPECT_LT(played, LongFrames.size() / 2);
    // What was handed over is heard, and nothing more.
    std::vector<int16_t> handedOver(LongFrames.begin(), LongFrames.begin() + played);
    expectOnlyTheSample(recorded, handedOver);
}

// A stop asked for before the stream starts is seen at the first look; a sample without
// frames ends at its first buffer. Neither plays more than a few buffers.
TEST_F(PlaybackTest, EndsAtOnceWhenStoppedBeforeTheStartOrWithoutFrames) {
    struct Case {
        const char* sample;
        bool stopFirst;
    };
    for (const Case& c : {Case{"Long", true}, Case{"Empty", false}}) {
        SCOPED_TRACE(c.sample);
        std::atomic<bool> stop{c.stopFirst};
        std::atomic<uint32_t> framesPlayed{0};
        Clock::time_point start = Clock::now();
        PlaybackResult result = zeth::playPcm(audioOf(c.sample), stop, framesPlayed);
        EXPECT_EQ(result.outcome, PlaybackOutcome::Played) << result.message;
        EXPECT_LT(secondsSince(start), 2.0);
        EXPECT_LT(framesPlayed.load(), 22050u / 2);
    }
}

TEST_F(PlaybackTest, NoAudioIsNotPlayed) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> framesPlayed{0};
    PlaybackResult result = zeth::playPcm(nullptr, stop, framesPlayed);
    EXPECT_EQ(result.outcome, PlaybackOutcome::Failed);
    EXPECT_EQ(result.message, "Could not play the sample: its waveform data are not in memory");
}

// Two samples name one waveform. While one plays, the other is exported and lets its audio go,
// and the playing one is left and its waveform forgotten, as the window may do; the playback
// goes on with the very frames of the sample.
TEST_F(PlaybackTest, AudioPlayingOutlivesWhatOtherSamplesOfItsWaveformDo) {
    server->setDefaultSink(Mono22050.name);
    YamahaAxkSample& playing = *volume.sample("Long");
    YamahaAxkSample& other = *volume.sample("LongToo");
    playing.holdWaveformData();
    MonitorRecording recording(*server, Mono22050);
    SamplePlayer player(playing.heldPcm());
    while (player.framesPlayed() == 0 && !player.isFinished()) std::this_thread::yield();

    const std::string wav = testsupport::makeTempDir() + "/too.wav";
    other.holdWaveformData();
    const zeth::BrowseResult written = zeth::writeSampleWav(other, wav);
    EXPECT_TRUE(written.ok()) << written.message;
    other.releaseWaveformData();
    playing.releaseWaveformData();
    playing.clear();
    volume.waveform("Long")->clear();
    const uint32_t playedAtRelease = player.framesPlayed();
    EXPECT_EQ(std::filesystem::file_size(wav), 88 + 2 * LongFrames.size());

    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    player.stop();
    const PlaybackResult& result = player.wait();
    std::vector<int16_t> recorded = recording.stop();
    ASSERT_EQ(result.outcome, PlaybackOutcome::Played) << result.message;
    const uint32_t played = player.framesPlayed();
    EXPECT_GT(played, playedAtRelease + 22050 / 4);  // frames handed over after the release
    expectOnlyTheSample(recorded, std::vector<int16_t>(LongFrames.begin(), LongFrames.begin() + played));
}

// RtAudio keeps the devices it has seen for the rest of the process (a server that goes away
// later gives an error when the stream opens), so this runs in a fresh process.
TEST(PlaybackWithoutDevice, NoSoundServerAndNoCardMeansNoDevice) {
    if (soundCardPresent()) GTEST_SKIP() << "this computer has a sound card";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto playWithoutServer = [] {
        ScopedEnvironment nowhere("PULSE_SERVER", "unix:" + testsupport::makeTempDir() + "/none");
        testsupport::OpenedVolume opened(soundsVolume());
        std::atomic<bool> stop{false};
        std::atomic<uint32_t> framesPlayed{0};
        PlaybackResult result = zeth::playPcm(opened.sample("Mono")->holdPcm(), stop, framesPlayed);
        std::fprintf(stderr, "outcome %d: %s\n", int(result.outcome), result.message.c_str());
        std::exit(result.outcome == PlaybackOutcome::NoDevice ? 0 : 1);
    };
    EXPECT_EXIT(playWithoutServer(), testing::ExitedWithCode(0), "outcome 1: No sound output device\n");
}

// The sound library reports the lost connection from its own thread; playback ends with the
// error instead of ending the program.
TEST_F(PlaybackTest, ASoundServerThatDiesEndsThePlaybackWithAnError) {
    PulseServer doomed({Mono22050});
    ScopedEnvironment address("PULSE_SERVER", doomed.address());
    SamplePlayer player(audioOf("Long"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    doomed.kill();
    Clock::time_point killed = Clock::now();
    PlaybackResult result = player.wait();
    EXPECT_LT(secondsSince(killed), 5.0);
    EXPECT_EQ(result.outcome, PlaybackOutcome::Failed);
    EXPECT_EQ(result.message.rfind("Could not play the sample: ", 0), 0u) << result.message;
}

// ---- the callback alone, buffer by buffer ----

TEST(PlaybackCallback, FillsBuffersWithFramesThenSilenceAndStopsAfterTheLast) {
    testsupport::OpenedVolume opened(soundsVolume());
    struct Case {
        const char* sample;
        uint32_t startFrame;
        std::vector<int16_t> expected;  // one buffer of 4 frames
        int answer;
    };
    auto frames = [](const std::vector<int16_t>& values, size_t from, size_t count) {
        std::vector<int16_t> out;
        for (size_t i = from; i < from + count; ++i) out.push_back(i < values.size() ? values[i] : 0);
        return out;
    };
    const Case cases[] = {
        {"Mono", 0, frames(MonoFrames, 0, 4), 0},
        {"Mono", 10998, frames(MonoFrames, 10998, 4), 1},  // two frames, then silence
        {"Mono", 11000, {0, 0, 0, 0}, 1},                   // the buffer after the end
        {"Stereo", 0, interleave(frames(LeftFrames, 0, 4), frames(RightFrames, 0, 4)), 0},
        // Only the left waveform still has frames here.
        {"Stereo", 14998, interleave(frames(LeftFrames, 14998, 4), frames(RightFrames, 14998, 4)), 0},
        {"Stereo", 19999, interleave(frames(LeftFrames, 19999, 4), {0, 0, 0, 0}), 1},
        {"Empty", 0, {0, 0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sample) + " from frame " + std::to_string(c.startFrame));
        const std::shared_ptr<const Pcm> audio = opened.sample(c.sample)->holdPcm();
        std::atomic<uint32_t> nextFrame{c.startFrame};
        zeth::PlaybackCursor cursor{*audio, nextFrame};
        std::vector<int16_t> buffer(c.expected.size(), int16_t(0x5555));  // catches values left unwritten
        EXPECT_EQ(zeth::playbackCallback(buffer.data(), nullptr, 4, 0.0, 0, &cursor), c.answer);
        EXPECT_EQ(buffer, c.expected);
        EXPECT_EQ(nextFrame.load(), std::min(c.startFrame + 4, audio->frames()));
    }
}

// ---- the command-line tool ----

std::string cliPlay(const std::string& disk, const std::string& path) {
    return std::string(DELVANE_CLI_PATH) + " play " + testsupport::quoted(disk) + " " + testsupport::quoted(path);
}

TEST_F(PlaybackTest, CliPlaysTheSampleOnceWithoutProgressWhenNotOnATerminal) {
    server->setDefaultSink(Mono22050.name);
    MonitorRecording recording(*server, Mono22050);
    std::string out, err;
    int status = testsupport::runCommand(cliPlay(diskPath(), "A/Sounds/Samples/Mono"), &out, &err);
    std::vector<int16_t> recorded = recording.stop();
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err.find(" / "), std::string::npos) << err;
    // Nothing of the sound library's own chatter, such as its "running realtime scheduling".
    EXPECT_EQ(err.find("realtime"), std::string::npos) << err;
    expectOnlyTheSample(recorded, MonoFrames);
}

// A floppy's waveform has a shorter header; the sound starts right after it all the same.
TEST_F(PlaybackTest, CliPlaysASampleOfAFloppy) {
    media::Volume floppyVolume("FLOPPY");
    floppyVolume.waveformHeaderLength = media::kFloppyWaveformHeader;
    floppyVolume.addWaveform("Mono", 22050, MonoFrames);
    floppyVolume.addSample(media::monoSample("Mono", "Mono", 22050));
    const std::string folder = testsupport::makeTempDir();
    const std::string floppy = folder + "/sounds.ima";
    media::writeFloppy(media::floppyFromVolume(floppyVolume), floppy);
    server->setDefaultSink(Mono22050.name);
    MonitorRecording recording(*server, Mono22050);
    std::string err;
    int status = testsupport::runCommand(cliPlay(floppy, "sounds/Samples/Mono"), nullptr, &err);
    std::vector<int16_t> recorded = recording.stop();
    std::filesystem::remove_all(folder);
    EXPECT_EQ(status, 0) << err;
    expectOnlyTheSample(recorded, MonoFrames);
}

TEST_F(PlaybackTest, CliShowsElapsedAndTotalSecondsOnATerminal) {
    std::string out;
    // script gives the tool a terminal for its standard output and error.
    int status = testsupport::runCommand(
        "script -qec " + testsupport::quoted(cliPlay(diskPath(), "A/Sounds/Samples/Mono")) + " /dev/null", &out);
    EXPECT_EQ(status, 0) << out;
    // Redrawn while it plays (the first line before any frame has played), and the end
    // left on its own line.
    EXPECT_NE(out.find("\r0.0 / 0.5 s\033[K"), std::string::npos) << out;
    EXPECT_NE(out.find("\r0.5 / 0.5 s\033[K\r\n"), std::string::npos) << out;
}

TEST_F(PlaybackTest, CliReportsWhatItCannotPlay) {
    struct Case {
        std::string path;
        std::string pulseServer;  // empty: the test's server
        std::string error;
    };
    const std::string nowhere = "unix:" + testsupport::makeTempDir() + "/none";
    std::vector<Case> cases = {
        {"A/Sounds/Samples", "", "'A/Sounds/Samples' is not a sample\n"},
        {"A/Sounds/Waveforms/Mono", "", "'A/Sounds/Waveforms/Mono' is not a sample\n"},
        {"A/Sounds/Samples/Nothing", "", "No such node: 'A/Sounds/Samples/Nothing'\n"},
    };
    if (!soundCardPresent()) cases.push_back({"A/Sounds/Samples/Mono", nowhere, "No sound output device\n"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.pulseServer);
        std::string command = cliPlay(diskPath(), c.path);
        if (!c.pulseServer.empty()) command = "PULSE_SERVER=" + c.pulseServer + " " + command;
        std::string err;
        EXPECT_EQ(testsupport::runCommand(command, nullptr, &err), 1);
        ASSERT_GE(err.size(), c.error.size()) << err;
        EXPECT_EQ(err.substr(err.size() - c.error.size()), c.error) << err;
    }
}

TEST_F(PlaybackTest, CliStopsOnCtrlCWithStatus130) {
    server->setDefaultSink(Mono22050.name);
    std::string dir = testsupport::makeTempDir();
    ChildProcess tool({DELVANE_CLI_PATH, "play", diskPath(), "A/Sounds/Samples/Long"}, {}, dir + "/out",
                      dir + "/err");
    Clock::time_point start = Clock::now();
    std::string streams;
    while ((server->pactl("list short sink-inputs", &streams), streams.empty()) && secondsSince(start) < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(streams.empty()) << "the tool did not start playing";
    Clock::time_point interrupted = Clock::now();
    tool.signal(SIGINT);
    EXPECT_EQ(tool.wait(), 130) << testsupport::readFile(dir + "/err");
    // Far less than the 10 s the sample lasts, with room for a sanitizer's exit checks.
    EXPECT_LT(secondsSince(interrupted), 4.0);
}

namespace {

// The values of `recorded` that are not silence, in order.
std::vector<int16_t> soundOnly(const std::vector<int16_t>& recorded) {
    std::vector<int16_t> sound;
    std::copy_if(recorded.begin(), recorded.end(), std::back_inserter(sound), [](int16_t v) { return v != 0; });
    return sound;
}

// Audio played while the picture's reader still reads it from a slow drive, on three threads:
// the read, the player, and this one looking on. The player never hands over a frame the read
// has not made ready, and what is heard is the sample's start with nothing lost, repeated or
// zeroed: whole when the read stays ahead, with silence between stretches when it falls behind.
TEST_F(PlaybackTest, AudioPlaysWhileItIsReadAndNeverPastTheRead) {
    const struct {
        const char* what;
        double bytesPerSecond;
        bool readStaysAhead;
    } cases[] = {{"the read stays ahead", 200e3, true}, {"the read falls behind", 30e3, false}};
    constexpr uint32_t PastTheSecondStretch = zeth::PcmFiller::StretchBytes / 2 * 3 / 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::OpenedVolume slowVolume(soundsVolume(), std::make_unique<testsupport::SlowDiskImage>(c.bytesPerSecond));
        auto prepared = zeth::PrivatePeaksReader::prepare(*slowVolume.sample("Long"), slowVolume.path);
        ASSERT_TRUE(prepared.ok()) << prepared.message;
        zeth::PrivatePeaksReader& reader = *prepared.value;
        const std::shared_ptr<const Pcm> audio = reader.audioBeingRead();
        MonitorRecording recording(*server, Mono22050);
        std::atomic<bool> cancel{false};
        std::thread reading([&] { reader.read(zeth::WaveformPeaks::FineColumns, cancel); });
        uint32_t played = 0;
        bool pastTheRead = false;
        {
            SamplePlayer player(audio);
            while (!player.isFinished() && player.framesPlayed() < PastTheSecondStretch) {
                // Ready is read after played: a frame handed over was ready before.
                const uint32_t handed = player.framesPlayed();
                pastTheRead = pastTheRead || handed > audio->framesReady();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            player.stop();
            EXPECT_EQ(player.wait().outcome, PlaybackOutcome::Played);
            played = player.framesPlayed();
        }
        cancel = true;
        reading.join();
        EXPECT_FALSE(pastTheRead);
        ASSERT_GE(played, PastTheSecondStretch);
        const std::vector<int16_t> handedOver(LongFrames.begin(), LongFrames.begin() + played);
        const std::vector<int16_t> recorded = recording.stop();
        if (c.readStaysAhead)
            expectOnlyTheSample(recorded, handedOver);
        else
            EXPECT_TRUE(soundOnly(recorded) == handedOver);
    }
}

}  // namespace
