// SPDX-License-Identifier: MIT
// WAV files: the writer's layout, and samples exported from disk volumes (mono, stereo,
// odd sizes, a shorter right channel, fragmented waveforms), read back with libsndfile.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "audio/wav_exporter.h"
#include "audio/wav_file.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"
#include "tests/failing_disk_image.h"
#include "tests/media/testmedia.h"
#include "tests/opened_volume.h"
#include "tests/test_support.h"
#include "tests/wav_reader.h"

using namespace zeth;
using namespace testmedia;
namespace fs = std::filesystem;

using testsupport::FailingDiskImage;
using testsupport::OpenedVolume;

namespace {

std::vector<int16_t> ramp(size_t frames, int step, int start = 0) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

// A waveform file whose PCM data is exactly `data` (any length, odd too).
Content waveformWithData(const std::string& name, uint32_t rate, const Bytes& data) {
    Bytes file = waveformFile(name, rate, {});
    file.insert(file.end(), data.begin(), data.end());
    writeFileHeader(file, "SMPL", name);
    return Content(file);
}

struct Exported {
    int result = -1;
    std::string bytes;
};

Exported exportSample(YamahaAxkSample& sample) {
    Exported out;
    std::string path = testsupport::makeTempDir() + "/out.wav";
    out.result = exportWav(sample, path.c_str());
    out.bytes = testsupport::readFile(path);
    return out;
}

uint32_t u32At(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | uint8_t(bytes.at(at + i));
    return value;
}

uint16_t u16At(const std::string& bytes, size_t at) {
    return uint16_t(uint8_t(bytes.at(at)) | uint8_t(bytes.at(at + 1)) << 8);
}

std::string dataChunk(const std::string& wav) {
    return wav.substr(44, u32At(wav, 40));
}

std::string hex(const std::string& bytes) {
    std::string text;
    char two[4];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x ", c);
        text += two;
    }
    return text;
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// The data chunk built from the waveforms' bytes read one at a time: per frame, each channel's
// two bytes swapped, 0 for a byte a waveform does not have; the left waveform's whole frames.
std::string dataFromEachByte(YamahaAxkSample& sample) {
    std::vector<YamahaAxkWaveform*> channels{sample.leftWaveform()};
    if (sample.rightWaveform()) channels.push_back(sample.rightWaveform());
    std::string data(channels.size() * (channels[0]->dataSize() / 2 * 2), '\0');
    for (size_t i = 0; i < data.size(); ++i) {
        const size_t frame = i / (2 * channels.size()), channel = i / 2 % channels.size();
        data[i] = char(channels[channel]->readDataByte(2 * frame + 1 - i % 2));
    }
    return data;
}

// Runs `check` on the sample twice: reading through the disk, then from held data.
void inBothModes(YamahaAxkSample& sample, const std::function<void(const char* mode)>& check) {
    check("read from the disk");
    sample.holdWaveformData();
    check("held in memory");
    sample.releaseWaveformData();
}

// While it lives, a write beyond `bytes` in any file fails as on a full disk (EFBIG); the
// signal that would end the process meanwhile is ignored.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved{};
    void (*previousHandler)(int) = SIG_DFL;
};

}  // namespace

// ---- the writer's layout ----

namespace {
// A writer whose data bytes are 1, 8, 15, ... and which keeps the default block routine.
struct CountingWav : WavFile {
    CountingWav() {
        nbChannels = 1;
        resolution = 16;
        samplingRate = 8000;
    }
    uint64_t size = 0;
    uint64_t pcmSize() override { return size; }
    uint8_t pcmByte(uint64_t index) override { return uint8_t(index * 7 + 1); }
};

// The chunks of a RIFF file read as a reader that honours the pad rule reads them: each chunk
// starts on an even offset, after the pad byte of an odd-sized one before it. An RF64 file's
// data size comes from its "ds64" chunk.
struct RiffWalk {
    std::map<std::string, std::string> chunks;
    std::vector<std::string> order;
    bool endsAtTheFileEnd = false;
};
RiffWalk walkRiff(const std::string& file) {
    RiffWalk walk;
    const bool rf64 = file.substr(0, 4) == "RF64";
    uint64_t dataSize = 0;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id = file.substr(at, 4);
        uint64_t size = u32At(file, at + 4);
        if (id == "ds64") dataSize = u32At(file, at + 16) | uint64_t(u32At(file, at + 20)) << 32;
        if (rf64 && id == "data" && size == 0xFFFFFFFFu) size = dataSize;
        walk.order.push_back(id);
        walk.chunks[id] = file.substr(at + 8, size);
        at += 8 + size + size % 2;
    }
    walk.endsAtTheFileEnd = at == file.size();
    return walk;
}
}  // namespace

// An 8-bit file of 5 bytes: the data chunk is followed by a pad byte that the RIFF size counts
// and the data size does not.
TEST(WavFile, LayoutWithLoopRecords) {
    CountingWav wav;
    wav.size = 5;
    wav.resolution = 8;
    wav.midiUnityNote = 60;
    wav.nbSampleLoops = 2;
    wav.loopStart = 0x01020304;
    wav.loopEnd = 0x0A0B0C0D;
    std::string path = testsupport::makeTempDir() + "/loops.wav";
    ASSERT_EQ(wav.save(path.c_str()), 0);
    std::string bytes = testsupport::readFile(path);

    ASSERT_EQ(bytes.size(), 88u + 6 + 48);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(bytes, 4), 80u + 6 + 48);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(bytes, 16), 16u);
    EXPECT_EQ(u16At(bytes, 20), 1u);
    EXPECT_EQ(u16At(bytes, 22), 1u);
    EXPECT_EQ(u32At(bytes, 24), 8000u);
    EXPECT_EQ(u32At(bytes, 28), 8000u);  // recomputed from the rate and block alignment
    EXPECT_EQ(u16At(bytes, 32), 1u);
    EXPECT_EQ(u16At(bytes, 34), 8u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32At(bytes, 40), 5u);
    EXPECT_EQ(hex(bytes.substr(44, 6)), "01 08 0f 16 1d 00 ");  // the pad byte after the odd chunk
    EXPECT_EQ(bytes.substr(50, 4), "smpl");
    EXPECT_EQ(u32At(bytes, 54), 36u + 48);
    // The sample period: 125,000 ns a frame at 8,000 Hz.
    const uint32_t samplerFields[] = {0, 0, 125000, 60, 0, 0, 0, 2, 0};
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(u32At(bytes, 58 + 4 * k), samplerFields[k]) << k;
    const uint32_t loopRecord[] = {0, 0, 0x01020304, 0x0A0B0C0D, 0, 0};
    for (size_t loop = 0; loop < 2; ++loop)
        for (size_t k = 0; k < 6; ++k) EXPECT_EQ(u32At(bytes, 94 + 24 * loop + 4 * k), loopRecord[k]) << loop << k;
    const RiffWalk walk = walkRiff(bytes);
    EXPECT_EQ(walk.order, (std::vector<std::string>{"fmt ", "data", "smpl"}));
    EXPECT_TRUE(walk.endsAtTheFileEnd);
}

// The data chunk holds whole frames: bytes that do not make a whole frame for the channel
// count and resolution are left out, and every chunk after it is found where a reader looks.
TEST(WavFile, TheDataChunkHoldsWholeFrames) {
    struct Case {
        uint16_t channels;
        int16_t resolution;
        uint64_t audioBytes, dataBytes;
    };
    for (const Case& c : {Case{1, 16, 81, 80}, Case{2, 16, 162, 160}, Case{2, 16, 3, 0}, Case{1, 8, 81, 81},
                          Case{2, 8, 81, 80}}) {
        SCOPED_TRACE(testing::Message() << c.channels << " x " << c.resolution << " bits, " << c.audioBytes);
        CountingWav wav;
        wav.size = c.audioBytes;
        wav.nbChannels = c.channels;
        wav.resolution = c.resolution;
        const std::string path = testsupport::makeTempDir() + "/frames.wav";
        ASSERT_EQ(wav.save(path.c_str()), 0);
        const std::string bytes = testsupport::readFile(path);
        EXPECT_EQ(u32At(bytes, 40), c.dataBytes);
        EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
        const RiffWalk walk = walkRiff(bytes);
        EXPECT_TRUE(walk.endsAtTheFileEnd);
        ASSERT_EQ(walk.chunks.count("smpl"), 1u);
        EXPECT_EQ(walk.chunks.at("smpl").size(), 36u);
    }
}

namespace {
// The bytes before the data, put together field by field from the published RIFF/WAVE and RF64
// layouts, for a 16-bit file (or 8-bit for `resolution` 8) of `data` bytes and `loops` loops.
std::string referenceHead(uint16_t channels, int resolution, uint32_t rate, uint64_t data, uint32_t loops, bool rf64) {
    std::string out;
    auto put = [&](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out += char(uint8_t(value >> (8 * i)));
    };
    const uint64_t align = channels * resolution / 8;
    const uint64_t riff = 4 + (8 + 16) + (8 + data + data % 2) + (8 + 36 + 24 * uint64_t(loops)) + (rf64 ? 8 + 28 : 0);
    out += rf64 ? "RF64" : "RIFF";
    put(rf64 ? 0xFFFFFFFFu : riff, 4);
    out += "WAVE";
    if (rf64) {
        out += "ds64";
        put(28, 4);
        put(riff, 8);
        put(data, 8);
        put(data / align, 8);  // frames
        put(0, 4);             // an empty table
    }
    out += "fmt ";
    put(16, 4);
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * align, 4);
    put(align, 2);
    put(uint64_t(resolution), 2);
    out += "data";
    put(rf64 ? 0xFFFFFFFFu : data, 4);
    return out;
}

std::string asText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
}  // namespace

// Where the plain RIFF form ends: the last file whose RIFF size fits its 32-bit field below the
// all-ones value, and the first one past it, which is RF64 with the true sizes in "ds64".
// Composed without writing the gigabytes.
TEST(WavFile, PastTheRiffLimitTheFileIsRf64) {
    struct Case {
        const char* name;
        uint16_t channels;
        int16_t resolution;
        uint64_t audioBytes;
        uint32_t loops;
        bool rf64;
        uint64_t dataBytes;
    };
    const uint64_t lastPlain = 0xFFFFFFFEull - 80;  // RIFF size 0xFFFFFFFE
    const Case cases[] = {
        {"empty", 1, 16, 0, 0, false, 0},
        {"odd 8-bit", 1, 8, 5, 1, false, 5},
        {"last plain mono", 1, 16, lastPlain, 0, false, lastPlain},
        {"first RF64 mono", 1, 16, lastPlain + 2, 0, true, lastPlain + 2},
        {"last plain with a loop", 1, 16, lastPlain - 24, 1, false, lastPlain - 24},
        {"first RF64 with a loop", 1, 16, lastPlain - 22, 1, true, lastPlain - 22},
        {"last plain 8-bit, padded", 1, 8, lastPlain - 1, 0, false, lastPlain - 1},
        {"first RF64 8-bit, padded", 1, 8, lastPlain + 1, 0, true, lastPlain + 1},
        {"stereo past 4 GiB of data", 2, 16, 5ull << 30, 0, true, 5ull << 30},
        {"stereo past 4 GiB, half a frame over", 2, 16, (5ull << 30) + 3, 0, true, 5ull << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingWav wav;
        wav.size = c.audioBytes;
        wav.nbChannels = c.channels;
        wav.resolution = c.resolution;
        wav.samplingRate = 44100;
        wav.nbSampleLoops = c.loops;
        const WavLayout layout = wav.layout();
        EXPECT_EQ(layout.rf64, c.rf64);
        EXPECT_EQ(layout.dataBytes, c.dataBytes);
        const std::string head = asText(wav.headBytes(layout)), tail = asText(wav.tailBytes(layout));
        EXPECT_EQ(hex(head), hex(referenceHead(c.channels, c.resolution, 44100, c.dataBytes, c.loops, c.rf64)));
        EXPECT_EQ(layout.fileBytes(), head.size() + c.dataBytes + tail.size());
        EXPECT_EQ(layout.riffBytes > 0xFFFFFFFEull, c.rf64);
        EXPECT_EQ(tail.substr(c.dataBytes % 2, 4), "smpl");
        if (c.dataBytes % 2) {
            EXPECT_EQ(tail[0], '\0');
        }
    }
}

// An RF64 file, read back by two readers that know the form (sox and libsndfile): the same
// frames and rate as the plain file of the same audio.
TEST(WavFile, Rf64FilesReadBackWithSoxAndLibsndfile) {
    CountingWav wav;
    wav.size = 4 * 1000 + 1;
    wav.nbChannels = 2;
    wav.samplingRate = 22050;
    const std::string dir = testsupport::makeTempDir();
    const std::string plain = dir + "/plain.wav", rf64 = dir + "/rf64.wav";
    ASSERT_EQ(wav.save(plain.c_str()), 0);
    wav.riffLimit = 0;
    ASSERT_EQ(wav.save(rf64.c_str()), 0);
    const std::string bytes = testsupport::readFile(rf64);
    ASSERT_EQ(bytes.substr(0, 4), "RF64");
    const RiffWalk walk = walkRiff(bytes);
    EXPECT_EQ(walk.order, (std::vector<std::string>{"ds64", "fmt ", "data", "smpl"}));
    EXPECT_TRUE(walk.endsAtTheFileEnd);
    EXPECT_TRUE(walk.chunks.at("data") == walkRiff(testsupport::readFile(plain)).chunks.at("data"));

    std::string soxSays, soxErrors;
    ASSERT_EQ(testsupport::runCommand("(soxi -s " + testsupport::quoted(rf64) + " && soxi -r " + testsupport::quoted(rf64) + ")",
                                      &soxSays, &soxErrors),
              0)
        << soxErrors;
    EXPECT_EQ(soxSays, "1000\n22050\n");
    std::string soxRaw;
    ASSERT_EQ(testsupport::runCommand("sox " + testsupport::quoted(rf64) + " -t raw -", &soxRaw, &soxErrors), 0) << soxErrors;
    EXPECT_TRUE(soxRaw == walk.chunks.at("data")) << soxErrors;
    const testsupport::WavContents read = testsupport::readWav(rf64);
    EXPECT_EQ(read.rate, 22050);
    EXPECT_EQ(read.channels, 2);
    EXPECT_EQ(read.samples, testsupport::readWav(plain).samples);
    EXPECT_EQ(read.samples.size(), 2000u);
}

namespace {
// A source of `size` zero bytes, produced in bulk.
struct SilentWav : CountingWav {
    void pcmBlock(uint64_t, uint32_t count, uint8_t* out) override { std::memset(out, 0, count); }
};
}  // namespace

// A file past 4 GiB from a silent source, written into a pipe that sox reads: sox takes it for
// RF64 and finds the true frame count in its header. sox stops after the header, so the test
// writes no gigabytes (the write then fails, as sox closed its end).
TEST(WavFile, AFilePastFourGibIsRf64ToSox) {
    ASSERT_EQ(testsupport::runCommand("command -v soxi"), 0);
    SilentWav wav;
    wav.nbChannels = 2;
    wav.samplingRate = 44100;
    const uint64_t frames = (1ull << 30) + 17;  // 4 GiB and 68 bytes of data
    wav.size = 4 * frames;
    const std::string fifo = testsupport::makeTempDir() + "/big.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FILE* sox = ::popen(("soxi -s " + testsupport::quoted(fifo) + " 2>&1").c_str(), "r");
    ASSERT_NE(sox, nullptr);
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_EQ(wav.save(fifo.c_str()), 1);  // sox went away after the header
    std::signal(SIGPIPE, previous);
    char said[256] = {};
    const size_t length = std::fread(said, 1, sizeof said - 1, sox);
    ::pclose(sox);
    EXPECT_EQ(std::string(said, length), std::to_string(frames) + "\n");
}

TEST(WavFile, FailuresToCreateOrWriteReturnOne) {
    CountingWav wav;
    wav.size = 3 * WavFile::BlockBytes + 17;  // more than the stream buffers
    wav.nbChannels = 2;
    std::string missingFolder = testsupport::makeTempDir() + "/no/such/folder/out.wav";
    EXPECT_EQ(wav.save(missingFolder.c_str()), 1);
    EXPECT_FALSE(fileExists(missingFolder));
    EXPECT_EQ(wav.save("/dev/full"), 1);  // opens, but every write fails: a full disk
    wav.size = 10;                        // small enough that only the close shows it
    EXPECT_EQ(wav.save("/dev/full"), 1);
}

namespace {
// A writer whose data raises the unexpected error in its second block.
struct FailingDataWav : CountingWav {
    void pcmBlock(uint64_t start, uint32_t count, uint8_t* out) override {
        if (start > 0) raiseUnexpectedError();
        CountingWav::pcmBlock(start, count, out);
    }
};
// A writer whose first block asks for the writing to stop, as a user cancelling it would.
struct StoppingWav : CountingWav {
    std::atomic<bool> stop{false};
    void pcmBlock(uint64_t start, uint32_t count, uint8_t* out) override {
        stop = true;
        CountingWav::pcmBlock(start, count, out);
    }
};
}  // namespace

// A WAV file that could not be written completely would claim data it does not hold: it is
// never left, and a file it would replace stays exactly as it was, with nothing beside it.
// A device is never removed.
TEST(WavFile, AFileNotWrittenCompletelyLeavesTheFileItReplacesAsItWas) {
    struct Case {
        const char* name;
        uint32_t dataBytes;
        rlim_t sizeLimit;  // RLIM_INFINITY: no limit
        bool dataRaises;
        bool stopped = false;  // asked to stop after the first block
    };
    const Case cases[] = {
        {"write fails in the data", 3 * WavFile::BlockBytes, WavFile::BlockBytes, false},
        {"write fails at the closing chunk", 1000, 44 + 1000 + 10, false},
        {"the data raises half-way", 3 * WavFile::BlockBytes, RLIM_INFINITY, true},
        {"stopped half-way", 3 * WavFile::BlockBytes, RLIM_INFINITY, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FailingDataWav raising;
        StoppingWav stopping;
        CountingWav plain;
        CountingWav& wav = c.dataRaises ? raising : c.stopped ? stopping : plain;
        std::atomic<uint64_t> written{0};
        wav.size = c.dataBytes;
        wav.nbChannels = 1;
        wav.resolution = 16;
        const std::string folder = testsupport::makeTempDir(), path = folder + "/out.wav";
        testsupport::writeFile(path, "an earlier export");
        bool raised = false;
        {
            FileSizeLimit limit(c.sizeLimit);
            raised = testsupport::raises([&] { EXPECT_EQ(wav.save(path.c_str(), &stopping.stop, &written), 1); });
        }
        EXPECT_EQ(raised, c.dataRaises);
        if (c.stopped) {
            EXPECT_EQ(WavFile::BlockBytes, written.load());  // the first block, and no more
        }
        EXPECT_EQ("an earlier export", testsupport::readFile(path));
        EXPECT_EQ(1, std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    CountingWav wav;
    wav.size = 10;
    EXPECT_EQ(wav.save("/dev/full"), 1);
    EXPECT_TRUE(fileExists("/dev/full"));
}

// ---- exported samples ----

TEST(WavExport, HeaderAndSizesOfMonoAndStereoSamples) {
    Volume description{"VOL"};
    description.addWaveform("L", 32000, ramp(300, 11));
    description.addWaveform("R", 16000, ramp(300, -3));  // its rate plays no part
    description.addSample({"Mono", "L", "", {}});
    description.addSample({"Stereo", "L", "R", {}});
    OpenedVolume opened(description);

    struct Case {
        const char* sample;
        uint16_t channels;
    };
    for (const Case& c : {Case{"Mono", 1}, Case{"Stereo", 2}}) {
        YamahaAxkSample::WavExporter exporter(opened.sample(c.sample));
        EXPECT_EQ(exporter.nbChannels, c.channels) << c.sample;
        EXPECT_EQ(exporter.pcmSize(), 600u * c.channels) << c.sample;

        Exported wav = exportSample(*opened.sample(c.sample));
        ASSERT_EQ(wav.result, 0) << c.sample;
        const uint32_t data = 600u * c.channels;
        ASSERT_EQ(wav.bytes.size(), 88u + data) << c.sample;
        EXPECT_EQ(u32At(wav.bytes, 4), 80u + data) << c.sample;
        EXPECT_EQ(u16At(wav.bytes, 20), 1u) << c.sample;
        EXPECT_EQ(u16At(wav.bytes, 22), c.channels) << c.sample;
        EXPECT_EQ(u32At(wav.bytes, 24), 32000u) << c.sample;
        EXPECT_EQ(u32At(wav.bytes, 28), 32000u * 2 * c.channels) << c.sample;
        EXPECT_EQ(u16At(wav.bytes, 32), 2u * c.channels) << c.sample;
        EXPECT_EQ(u16At(wav.bytes, 34), 16u) << c.sample;
        EXPECT_EQ(u32At(wav.bytes, 40), data) << c.sample;
        // The "smpl" chunk: 44 bytes, the frame's period in ns, the unity note of key C3 (60),
        // no loop records.
        const std::string sampler = wav.bytes.substr(44 + data);
        ASSERT_EQ(sampler.size(), 44u) << c.sample;
        EXPECT_EQ(sampler.substr(0, 4), "smpl");
        EXPECT_EQ(u32At(sampler, 4), 36u);
        EXPECT_EQ(u32At(sampler, 16), 31250u) << c.sample;
        EXPECT_EQ(u32At(sampler, 20), 60u) << c.sample;
        std::string others = sampler.substr(8);
        others.replace(8, 8, 8, '\0');
        EXPECT_EQ(others, std::string(36, '\0')) << c.sample;
    }
}

TEST(WavExport, DataBytes) {
    Volume description{"VOL"};
    description.addWaveform("A", 8000, {0x1234, -2, 0x0080});
    description.addWaveform("B", 8000, {0x0A0B, 0x0C0D, 0x7F01});
    description.addWaveform("Short", 8000, {0x5566});
    description.addWaveform("Odd", Content(waveformWithData("Odd", 8000, {0xAB, 0xCD, 0xEF})));
    description.addSample({"Mono", "A", "", {}});
    description.addSample({"Stereo", "A", "B", {}});
    description.addSample({"ShortRight", "A", "Short", {}});
    description.addSample({"OddMono", "Odd", "", {}});
    description.addSample({"OddLeft", "Odd", "B", {}});
    description.addSample({"OddRight", "A", "Odd", {}});
    OpenedVolume opened(description);

    struct Case {
        const char* sample;
        const char* data;
    };
    const Case cases[] = {
        // Big-endian pairs become little-endian: 0x12 0x34 -> 0x34 0x12.
        {"Mono", "34 12 fe ff 80 00 "},
        // Frames interleaved left, right.
        {"Stereo", "34 12 0b 0a fe ff 0d 0c 80 00 01 7f "},
        // Frames the right waveform does not have are silence.
        {"ShortRight", "34 12 66 55 fe ff 00 00 80 00 00 00 "},
        // The odd last byte of a left waveform is half a frame, left out; of a right waveform,
        // the high half of its last frame.
        {"OddMono", "cd ab "},
        {"OddLeft", "cd ab 0b 0a "},  // the frames are the left waveform's
        {"OddRight", "34 12 cd ab fe ff 00 ef 80 00 00 00 "},
    };
    for (const Case& c : cases) {
        inBothModes(*opened.sample(c.sample), [&](const char* mode) {
            Exported wav = exportSample(*opened.sample(c.sample));
            ASSERT_EQ(wav.result, 0) << c.sample << ", " << mode;
            EXPECT_EQ(hex(dataChunk(wav.bytes)), c.data) << c.sample << ", " << mode;
        });
        const std::string path = testsupport::makeTempDir() + "/audio.wav";
        ASSERT_EQ(exportWav(*opened.sample(c.sample)->holdPcm(), path.c_str()), 0) << c.sample;
        EXPECT_EQ(hex(dataChunk(testsupport::readFile(path))), c.data) << c.sample << ", from its audio in memory";
    }
}

TEST(WavExport, MissingWaveformRaisesAndWritesNothing) {
    Volume description{"VOL"};
    description.addWaveform("A", 8000, {1, 2});
    description.addSample({"Lost", "A", "Nowhere", {}});
    OpenedVolume opened(description);
    std::string path = testsupport::makeTempDir() + "/lost.wav";
    bool raised = false;
    try {
        exportWav(*opened.sample("Lost"), path.c_str());
    } catch (const UnexpectedError&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_FALSE(fileExists(path));
}

TEST(WavExport, AnExportThatFailsHalfWayLeavesNoFile) {
    Volume description{"VOL"};
    description.addWaveform("L", 44100, ramp(400000, 3));
    description.addSample({"Mono", "L", "", {}});
    OpenedVolume opened(description);
    YamahaAxkSample* sample = opened.sample("Mono");
    const std::string path = testsupport::makeTempDir() + "/mono.wav";
    inBothModes(*sample, [&](const char* mode) {
        const bool exportedBefore = fileExists(path);
        const std::string before = exportedBefore ? testsupport::readFile(path) : "";
        {
            FileSizeLimit fullAfter(300000);
            EXPECT_EQ(exportWav(*sample, path.c_str()), 1) << mode;
        }
        // The export of the mode before stays as it was; else there is no file at all.
        EXPECT_EQ(exportedBefore, fileExists(path)) << mode;
        if (exportedBefore) {
            EXPECT_TRUE(testsupport::readFile(path) == before) << mode;
        }
        EXPECT_EQ(exportWav(*sample, path.c_str()), 0) << mode;  // with room, the same export works
        EXPECT_EQ(testsupport::readFile(path).size(), 88u + 800000) << mode;
    });
}

TEST(WavExport, ReadBackWithLibsndfile) {
    const size_t frames = 5000;
    std::vector<int16_t> left = ramp(frames, 13, -32768);
    std::vector<int16_t> right = ramp(frames, -7, 20000);
    Volume description{"VOL"};
    description.addWaveform("L", 44100, left);
    description.addWaveform("R", 44100, right);
    description.addSample({"Stereo", "L", "R", {}});
    description.addSample({"Mono", "R", "", {}});
    OpenedVolume opened(description);

    struct Case {
        const char* sample;
        std::vector<const std::vector<int16_t>*> channels;
    };
    for (const Case& c : {Case{"Stereo", {&left, &right}}, Case{"Mono", {&right}}}) {
        std::string path = testsupport::makeTempDir() + "/back.wav";
        ASSERT_EQ(exportWav(*opened.sample(c.sample), path.c_str()), 0);
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(size_t(info.channels), c.channels.size());
        EXPECT_EQ(info.frames, sf_count_t(frames));
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        std::vector<short> read(frames * c.channels.size());
        EXPECT_EQ(sf_readf_short(file, read.data(), sf_count_t(frames)), sf_count_t(frames));
        sf_close(file);
        for (size_t f = 0; f < frames; ++f)
            for (size_t ch = 0; ch < c.channels.size(); ++ch)
                ASSERT_EQ(read[f * c.channels.size() + ch], (*c.channels[ch])[f]) << c.sample << " frame " << f;
    }
}

// The data chunk is produced in blocks; it holds what reading the waveforms one byte at a time
// gives, over waveforms split into extents that lie out of order on the disk, across several
// blocks.
TEST(WavExport, BlocksMatchByteByByteOnFragmentedWaveforms) {
    const size_t frames = 300000;  // 600 KB per channel: stereo data spans two blocks
    Volume description{"VOL"};
    description.addWaveform("L", 44100, ramp(frames, 3)).layout = ExtentLayout::split({70001, 250003, 3});
    description.addWaveform("R", 44100, ramp(frames - 1234, -5)).layout = ExtentLayout::even(7).reversed();
    description.addWaveform("Odd", Content(waveformWithData("Odd", 8000, Bytes(99999, 0x5A))))
        .layout = ExtentLayout::split({1001, 333});
    description.addSample({"Stereo", "L", "R", {}});
    description.addSample({"Mono", "Odd", "", {}});
    OpenedVolume opened(description);

    for (const char* name : {"Stereo", "Mono"}) {
        YamahaAxkSample* sample = opened.sample(name);
        YamahaAxkSample::WavExporter exporter(sample);
        const std::string expected = dataFromEachByte(*sample);
        ASSERT_EQ(expected.size(), exporter.pcmSize());

        inBothModes(*sample, [&](const char* mode) {
            Exported wav = exportSample(*sample);
            ASSERT_EQ(wav.result, 0) << name << ", " << mode;
            EXPECT_TRUE(dataChunk(wav.bytes) == expected) << name << ", " << mode;
            // Blocks that start and end inside a frame.
            YamahaAxkSample::WavExporter blocks(sample);
            for (uint64_t start : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(1000001), exporter.pcmSize() - 5}) {
                if (start >= exporter.pcmSize()) continue;
                uint8_t out[11] = {};
                const uint32_t count = uint32_t(std::min<uint64_t>(11, exporter.pcmSize() - start));
                blocks.pcmBlock(start, count, out);
                EXPECT_EQ(std::string(reinterpret_cast<char*>(out), count), expected.substr(start, count))
                    << name << ", " << mode << ", from " << start;
            }
        });
    }
}

// A bad sector in each channel: the export is complete and silent for exactly the bytes of
// the two unreadable 2048-byte blocks, read from the disk or held, and the disk names them.
TEST(WavExport, AnUnreadableBlockSilencesOnlyItsOwnBytes) {
    const size_t frames = 200000;
    const std::vector<int16_t> left = ramp(frames, 3, -30000), right = ramp(frames, -5, 1000);
    Volume description{"VOL"};
    description.addWaveform("L", 44100, left).layout = ExtentLayout::even(4).reversed();
    description.addWaveform("R", 44100, right);
    description.addSample({"Stereo", "L", "R", {}});
    auto medium = std::make_unique<FailingDiskImage>();
    FailingDiskImage& image = *medium;
    OpenedVolume opened(description, std::move(medium));
    YamahaAxkSample* sample = opened.sample("Stereo");

    auto mediumOffset = [&](const char* waveform, uint64_t dataByte) {
        return opened.mediumOffset("SMPL", waveform, HardDiskWaveformHeaderLength + dataByte);
    };
    const uint64_t badLeft = mediumOffset("L", 123457), badRight = mediumOffset("R", 300001);
    image.failing = {{badLeft, 1}, {badRight, 1}};
    auto isLost = [](uint64_t at, uint64_t bad) { return at / 2048 == bad / 2048; };

    // The data chunk from the frames, with the bytes of the lost blocks as 0.
    std::string expected(frames * 4, '\0');
    size_t silenced = 0;
    for (size_t f = 0; f < frames; ++f) {
        for (int byte = 0; byte < 2; ++byte) {  // little-endian: low byte first
            const uint64_t dataByte = 2 * f + 1 - byte;
            const bool leftLost = isLost(mediumOffset("L", dataByte), badLeft);
            const bool rightLost = isLost(mediumOffset("R", dataByte), badRight);
            expected[4 * f + byte] = leftLost ? '\0' : char(uint16_t(left[f]) >> (8 * byte));
            expected[4 * f + 2 + byte] = rightLost ? '\0' : char(uint16_t(right[f]) >> (8 * byte));
            silenced += leftLost + rightLost;
        }
    }
    ASSERT_GT(silenced, 4000u);
    YamahaAxkSample::WavExporter exporter(sample);
    std::string byteByByte(exporter.pcmSize(), '\0');
    for (uint64_t i = 0; i < exporter.pcmSize(); ++i) byteByByte[i] = char(exporter.pcmByte(i));
    EXPECT_TRUE(byteByByte == expected);

    inBothModes(*sample, [&](const char* mode) {
        SCOPED_TRACE(mode);
        Exported wav = exportSample(*sample);
        ASSERT_EQ(wav.result, 0);
        EXPECT_TRUE(dataChunk(wav.bytes) == expected);
        ByteRangeSet lost;
        lost.add(badLeft / 2048 * 2048, 2048);
        lost.add(badRight / 2048 * 2048, 2048);
        EXPECT_EQ(opened.disk->unreadableRanges(), lost.ranges());
        EXPECT_EQ(opened.disk->unreadableBytes(), 4096u);
    });
}

// The "smpl" chunk carries the pitch the frames sound at and the loop of the modes that repeat;
// a loop that does not lie inside the frames is left out, and said.
TEST(WavExport, SamplerChunkCarriesPitchAndLoop) {
    struct Case {
        const char* name;
        uint8_t key;
        int8_t coarse, fine;
        uint8_t mode;
        uint32_t loopStart, loopLength;
        uint32_t unity, fraction;
        bool loop;
        uint32_t start, end;
        bool dropped;
    };
    const Case cases[] = {
        // The sampler's own single-cycle waveform: 128 frames played, 4 guard frames after them.
        {"Cycle", 66, 0, -20, 1, 0, 128, 66, 0x3C000000u, true, 0, 127, false},
        // +10 steps: the frames sound 11.72 cents below key 60, 0.8828 semitone above 59.
        {"Sharp", 60, 0, 10, 2, 4, 100, 59, 0xE2000000u, true, 4, 103, false},
        {"Coarse", 60, 12, 0, 0, 4, 100, 48, 0, false, 0, 0, false},
        {"Reverse", 60, 0, 0, 3, 4, 100, 60, 0, false, 0, 0, false},
        {"OneShot", 60, 0, 0, 4, 4, 100, 60, 0, false, 0, 0, false},
        {"OneShotBack", 60, 0, 0, 5, 4, 100, 60, 0, false, 0, 0, false},
        {"ToLastFrame", 60, 0, 0, 1, 32, 100, 60, 0, true, 32, 131, false},
        {"PastEnd", 60, 0, 0, 1, 100, 40, 60, 0, false, 0, 0, true},
        {"NoLength", 60, 0, 0, 2, 10, 0, 60, 0, false, 0, 0, true},
        {"BelowNoteZero", 0, 1, 0, 0, 0, 0, 0, 0, false, 0, 0, false},
    };
    Volume description{"VOL"};
    description.addWaveform("W", 48000, ramp(132, 7));
    for (const Case& c : cases) {
        SampleDesc sample = monoSample(c.name, "W", 48000);
        sample.params.key = c.key;
        sample.params.coarseTune = c.coarse;
        sample.params.fineTune = c.fine;
        sample.params.loopMode = c.mode;
        sample.params.loopStart = c.loopStart;
        sample.params.loopLength = c.loopLength;
        description.addSample(sample);
    }
    OpenedVolume opened(description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = testsupport::makeTempDir() + "/out.wav";
        std::string dropped = "stale";
        ASSERT_EQ(exportWav(*opened.sample(c.name), path.c_str(), &dropped), 0);
        const std::string bytes = testsupport::readFile(path);
        const std::string sampler = bytes.substr(44 + 264);
        EXPECT_EQ(sampler.substr(0, 4), "smpl");
        EXPECT_EQ(u32At(sampler, 20), c.unity);
        EXPECT_EQ(u32At(sampler, 24), c.fraction);
        EXPECT_EQ(u32At(sampler, 36), c.loop ? 1u : 0u);
        EXPECT_EQ(u32At(sampler, 4), c.loop ? 60u : 36u);
        EXPECT_EQ(u32At(bytes, 4), bytes.size() - 8);
        if (c.loop) {
            ASSERT_EQ(sampler.size(), 68u);
            EXPECT_EQ(u32At(sampler, 44 + 4), 0u);  // forward
            EXPECT_EQ(u32At(sampler, 44 + 8), c.start);
            EXPECT_EQ(u32At(sampler, 44 + 12), c.end);
        }
        EXPECT_EQ(!dropped.empty(), c.dropped) << dropped;
        if (c.dropped) {
            EXPECT_NE(dropped.find(c.name), std::string::npos) << dropped;
        }
        // libsndfile reads the same loop back.
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(file, nullptr);
        SF_INSTRUMENT instrument{};
        const bool hasInstrument = sf_command(file, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
        sf_close(file);
        ASSERT_TRUE(hasInstrument);
        EXPECT_EQ(instrument.basenote, int(c.unity));
        EXPECT_EQ(instrument.loop_count, c.loop ? 1 : 0);
        if (c.loop) {
            EXPECT_EQ(instrument.loops[0].mode, SF_LOOP_FORWARD);
            EXPECT_EQ(instrument.loops[0].start, c.start);
        }
    }
}

// A rate no player takes is never written: the writer refuses it before it creates the file,
// and the export says why, naming the sample.
TEST(WavExport, ARateNoPlayerTakesWritesNothing) {
    struct Case {
        uint32_t rate;
        bool written;
    };
    const Case cases[] = {{0, false}, {999, false}, {1000, true}, {48000, true}, {65535, true}};
    Volume description{"VOL"};
    for (const Case& c : cases) {
        const std::string name = "W" + std::to_string(c.rate);
        description.addWaveform(name, c.rate, ramp(10, 3));
        description.addSample(monoSample("S" + std::to_string(c.rate), name, c.rate));
    }
    OpenedVolume opened(description);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string dir = testsupport::makeTempDir();
        YamahaAxkSample& sample = *opened.sample("S" + std::to_string(c.rate));
        EXPECT_EQ(exportWav(sample, (dir + "/writer.wav").c_str()), c.written ? 0 : 1);
        EXPECT_EQ(fileExists(dir + "/writer.wav"), c.written);
        const BrowseResult exported = writeSampleWav(sample, dir + "/export.wav");
        EXPECT_EQ(exported.ok(), c.written);
        EXPECT_EQ(fileExists(dir + "/export.wav"), c.written);
        if (!c.written) {
            EXPECT_EQ(exported.message, "Sample 'S" + std::to_string(c.rate) + "' gives a sample rate of " +
                                            std::to_string(c.rate) +
                                            " Hz, which no player takes (1000 to 192000 Hz): its waveform is "
                                            "damaged; nothing was written");
        }
    }
    CountingWav wav;
    for (uint32_t rate : {192000u, 192001u}) {
        wav.samplingRate = rate;
        const std::string path = testsupport::makeTempDir() + "/high.wav";
        EXPECT_EQ(wav.save(path.c_str()), rate == 192000 ? 0 : 1) << rate;
        EXPECT_EQ(fileExists(path), rate == 192000) << rate;
    }
}
