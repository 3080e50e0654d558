// SPDX-License-Identifier: MIT
// listen-bench: times "Listen" on one sample as the window runs it, without the window: the
// sample holds its waveform data, then a thread of its own plays it. Measured from the start
// of the hold to the first buffer handed to the sound output (the frame counter the callback
// advances leaves 0), beside the time the hold alone takes. Each repetition lets the data go
// first, so every hold reads the medium again (from the page cache, warmed by one untimed run).
// Prints one "key<TAB>value" line per figure for bench/run-benchmarks (seconds).
//
//   listen-bench MEDIA PATH [REPETITIONS]
//
// With a drive speed, it times "Listen" as the window runs it on a slow drive instead: the
// picture's read on a second opening of the medium, slowed to that many bytes a second, and a
// player over the audio it is reading, started together. Measured from the start to the first
// stretch read and to the first buffer handed to the sound output, and the time between.
//
//   listen-bench MEDIA PATH REPETITIONS BYTES_PER_SECOND
//
// It plays on the default sound output: bench/run-benchmarks points it at a PulseAudio
// server with a null sink of its own, so nothing is heard.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/sample_player.h"
#include "bench/figures.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/waveform_peaks.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "disk/element.h"
#include "image/disk_image.h"

namespace zeth {

namespace {

constexpr int DefaultRepetitions = 5;
// How often the first buffer is looked for: well below the figures measured.
constexpr std::chrono::microseconds PollPeriod{100};

using Clock = std::chrono::steady_clock;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Timing {
    double before;       // holding the data, or reading its first stretch on a slow drive
    double firstBuffer;  // from "Listen" to the first buffer handed over
};

// Times `listenOnce` `repetitions` times and prints the figures: `beforeKey` for the time
// before the sound can start, "first_buffer", and `pastKey` for the time between the two.
template <class ListenOnce>
void timeRuns(const ListenOnce& listenOnce, int repetitions, const char* beforeKey, const char* pastKey,
              YamahaAxkSample& sample) {
    std::vector<double> before, firstBuffer, past;
    for (int r = 0; r < repetitions; ++r) {
        const Timing timing = listenOnce();
        before.push_back(timing.before);
        firstBuffer.push_back(timing.firstBuffer);
        past.push_back(timing.firstBuffer - timing.before);
    }
    printFigure(beforeKey, before);
    printFigure("first_buffer", firstBuffer);
    printFigure(pastKey, past);
    std::printf("data_bytes\t%llu\n", static_cast<unsigned long long>(sample.frameCount()) * 2 * sample.channelCount());
    std::printf("repetitions\t%d\n", repetitions);
}

YamahaAxkSample& findSample(OpenedMedium& medium, const std::string& path) {
    const Outcome<BrowseNode*> found = resolveNodePath(*medium.node, path);
    YamahaAxkSample* sample = found.ok() && found.value->element
                                  ? found.value->element->asSample()
                                  : nullptr;
    if (!sample) throw std::runtime_error("no sample at '" + path + "'");
    return *sample;
}

Timing listenOnce(YamahaAxkSample& sample) {
    sample.releaseWaveformData();
    const Clock::time_point clicked = Clock::now();
    sample.holdWaveformData();
    const Clock::time_point held = Clock::now();
    SamplePlayer player(sample.heldPcm());
    while (player.framesPlayed() == 0 && !player.isFinished()) std::this_thread::sleep_for(PollPeriod);
    const Clock::time_point firstBuffer = Clock::now();
    player.stop();
    const PlaybackResult& result = player.wait();
    if (result.outcome != PlaybackOutcome::Played) throw std::runtime_error(result.message);
    if (player.framesPlayed() == 0) throw std::runtime_error("the sample ended before any frame was played");
    return {secondsBetween(clicked, held), secondsBetween(clicked, firstBuffer)};
}

// A drive that delivers `bytesPerSecond`: every read from the medium takes its time, also on
// the medium opened again for the picture's read.
class SlowDrive : public DiskImage {
public:
    explicit SlowDrive(double bytesPerSecond) : bytesPerSecond(bytesPerSecond) {}
    std::unique_ptr<DiskImage> duplicate() const override {
        auto again = std::make_unique<SlowDrive>(bytesPerSecond);
        return again->openDuplicate(*this) == 0 ? std::move(again) : nullptr;
    }

protected:
    ssize_t readMedium(void* out, size_t bytes, uint64_t offset) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(double(bytes) / bytesPerSecond));
        return DiskImage::readMedium(out, bytes, offset);
    }

private:
    const double bytesPerSecond;
};

// Times from "Listen" to the first stretch of the audio in memory, and to the first buffer.
Timing listenWhileReading(YamahaAxkSample& sample, const std::string& mediaPath) {
    Outcome<std::unique_ptr<PrivatePeaksReader>> prepared = PrivatePeaksReader::prepare(sample, mediaPath);
    if (!prepared.ok()) throw std::runtime_error(prepared.message);
    PrivatePeaksReader& reader = *prepared.value;
    const std::shared_ptr<const Pcm> audio = reader.audioBeingRead();
    std::atomic<bool> cancel{false};
    const Clock::time_point clicked = Clock::now();
    std::thread reading([&] { reader.read(WaveformPeaks::FineColumns, cancel); });
    Timing timing{};
    {
        SamplePlayer player(audio);
        while (audio->framesReady() == 0 && !player.isFinished()) std::this_thread::sleep_for(PollPeriod);
        timing.before = secondsBetween(clicked, Clock::now());
        while (player.framesPlayed() == 0 && !player.isFinished()) std::this_thread::sleep_for(PollPeriod);
        timing.firstBuffer = secondsBetween(clicked, Clock::now());
        player.stop();
        const PlaybackResult& result = player.wait();
        if (result.outcome != PlaybackOutcome::Played) throw std::runtime_error(result.message);
        if (player.framesPlayed() == 0) throw std::runtime_error("the sample ended before any frame was played");
    }
    cancel = true;
    reading.join();
    return timing;
}

int runStreamedBench(const std::string& mediaPath, const std::string& samplePath, int repetitions,
                     double bytesPerSecond) {
    MediumOutcome opened = openMedium(mediaPath);
    if (!opened.value || !opened.value->disk) throw std::runtime_error("'" + mediaPath + "' is no disk");
    auto slow = std::make_unique<SlowDrive>(bytesPerSecond);
    if (slow->openFile(mediaPath.c_str()) != 0 || opened.value->disk->openSource(std::move(slow)) != 0)
        throw std::runtime_error("could not open '" + mediaPath + "' again");
    YamahaAxkSample& sample = findSample(*opened.value, samplePath);
    timeRuns([&] { return listenWhileReading(sample, mediaPath); }, repetitions, "first_stretch", "after_stretch", sample);
    return 0;
}

int runBench(const std::string& mediaPath, const std::string& samplePath, int repetitions) {
    MediumOutcome opened = openMedium(mediaPath);
    if (!opened.value) throw std::runtime_error(opened.message);
    YamahaAxkSample& sample = findSample(*opened.value, samplePath);
    listenOnce(sample);  // warm-up
    timeRuns([&] { return listenOnce(sample); }, repetitions, "hold", "after_hold", sample);
    sample.releaseWaveformData();
    return 0;
}

}  // namespace

}  // namespace zeth

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: listen-bench MEDIA PATH [REPETITIONS [BYTES_PER_SECOND]]\n");
        return 2;
    }
    const int repetitions = argc >= 4 ? std::atoi(argv[3]) : zeth::DefaultRepetitions;
    const double bytesPerSecond = argc == 5 ? std::atof(argv[4]) : 0;
    if (repetitions < 1) {
        std::fprintf(stderr, "listen-bench: REPETITIONS must be at least 1\n");
        return 2;
    }
    if (argc == 5 && !(bytesPerSecond > 0)) {
        std::fprintf(stderr, "listen-bench: BYTES_PER_SECOND must be above 0\n");
        return 2;
    }
    try {
        if (argc == 5) return zeth::runStreamedBench(argv[1], argv[2], repetitions, bytesPerSecond);
        return zeth::runBench(argv[1], argv[2], repetitions);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "listen-bench: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "listen-bench: the medium could not be read\n");
        return 1;
    }
}
