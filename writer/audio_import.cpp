// SPDX-License-Identifier: MIT
#include "writer/audio_import.h"

#include <fcntl.h>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

#include "content/sample_parameter_fields.h"
#include "image/c_format.h"
#include "image/medium_files.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr sf_count_t ReadBlockFrames = 16384;
constexpr sf_count_t OutputSlackFrames = 64;  // room for what a converter holds back, then gives at once
constexpr float FullScale = 32768.0f;
constexpr int DefaultRootKey = 60;
constexpr double CentsPerSemitone = 100.0;

std::string quotedPath(const std::string& path) { return "'" + path + "'"; }

[[noreturn]] void refuse(const std::string& path, const std::string& why) { raiseUnexpectedError(quotedPath(path) + " " + why); }

// A descriptor owned alone.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }

private:
    int fd;
};

int openForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) raiseUnexpectedError("Could not open " + quotedPath(path) + ": " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        refuse(path, "is not a file; an audio file was expected.");
    }
    if (info.st_size == 0) {
        ::close(fd);
        refuse(path, "is empty; an audio file was expected.");
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool isAcceptedFormat(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_FLAC: return true;
    default: return false;
    }
}

// An audio file open for reading through libsndfile, listed as read while it is open.
class AudioFile {
public:
    explicit AudioFile(const std::string& path)
        : path(path), descriptor(openForReading(path)),
          reading(MediumFileRegistration::ofDescriptor(descriptor.get(), MediumFileRole::ReadByMedium, absolutePath(path))) {
        file.reset(sf_open_fd(descriptor.get(), SFM_READ, &info, SF_FALSE));
        if (!file) refuse(path, std::string("is not a WAV, FLAC or AIFF file that could be read (") + sf_strerror(nullptr) + ").");
        if (!isAcceptedFormat(info.format)) refuse(path, "is not a WAV, FLAC or AIFF file.");
        if (info.channels < 1 || info.channels > 2)
            refuse(path, formattedC("has %d channels; only mono and stereo sounds can be made into samples.", info.channels));
        if (info.frames <= 0) refuse(path, "holds no sound.");
        if (info.samplerate <= 0) refuse(path, "has no sample rate.");
    }
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const SF_INFO& format() const { return info; }
    std::optional<SF_INSTRUMENT> instrument() {
        SF_INSTRUMENT read{};
        if (sf_command(file.get(), SFC_GET_INSTRUMENT, &read, sizeof read) != SF_TRUE) return std::nullopt;
        return read;
    }
    // Reads up to `frames` frames into `out` (interleaved); raises when the file ends early.
    sf_count_t read(float* out, sf_count_t frames, sf_count_t readSoFar) {
        const sf_count_t got = sf_readf_float(file.get(), out, frames);
        if (got <= 0 || sf_error(file.get()) != SF_ERR_NO_ERROR)
            raiseUnexpectedError(formattedC("Could not read %s: it ends after %lld of its %lld frames (%s).",
                                            quotedPath(path).c_str(), (long long)readSoFar, (long long)info.frames,
                                            sf_strerror(file.get())));
        return got;
    }

private:
    std::string path;
    Descriptor descriptor;
    MediumFileRegistration reading;
    struct Close {
        void operator()(SNDFILE* open) const { sf_close(open); }
    };
    SF_INFO info{};
    // Closed also when the constructor refuses the file it opened.
    std::unique_ptr<SNDFILE, Close> file;
};

// Frames in floating point (full scale 1.0) kept as 16-bit frames, rounded, up to a number of
// frames; the samples beyond full scale are clipped and counted.
class FrameCollector {
public:
    // Room for the guard frames too, so that a waveform made of the frames never copies them.
    FrameCollector(int channels, uint64_t frames) : channels(channels), limit(frames) {
        left.reserve(frames + GuardFrames);
        if (channels == 2) right.reserve(frames + GuardFrames);
    }

    void add(const float* interleaved, size_t frames) {
        for (size_t i = 0; i < frames && left.size() < limit; ++i) {
            left.push_back(rounded(interleaved[i * channels]));
            if (channels == 2) right.push_back(rounded(interleaved[i * channels + 1]));
        }
    }
    // Exactly the frames asked for: silence where the source gave fewer.
    void complete() {
        left.resize(limit, 0);
        if (channels == 2) right.resize(limit, 0);
    }

    std::vector<int16_t> left, right;
    uint64_t clipped = 0;

private:
    int16_t rounded(float value) {
        const float scaled = std::nearbyint(value * FullScale);
        if (scaled > FullScale - 1 || scaled < -FullScale) ++clipped;
        return int16_t(std::clamp(scaled, -FullScale, FullScale - 1));
    }

    int channels;
    uint64_t limit;
};

// libsamplerate's best converter, fed in blocks.
class Resampler {
public:
    Resampler(int channels, double ratio) : channels(channels), ratio(ratio) {
        int error = 0;
        state = src_new(SRC_SINC_BEST_QUALITY, channels, &error);
        if (!state) raiseUnexpectedError(std::string("The resampler could not start: ") + src_strerror(error) + ".");
        // A block's worth of output at a time, whatever the ratio: process() calls again until the
        // input is used up, so a rate far below the sampler's cannot ask for a buffer of its own.
        output.resize(size_t(ReadBlockFrames + OutputSlackFrames) * channels);
    }
    ~Resampler() { src_delete(state); }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    // Converts `frames` interleaved frames (`last`: none follow) into `sink`.
    void process(const float* input, long frames, bool last, FrameCollector& sink) {
        SRC_DATA data{};
        data.data_in = input;
        data.input_frames = frames;
        data.src_ratio = ratio;
        data.end_of_input = last ? 1 : 0;
        for (;;) {
            data.data_out = output.data();
            data.output_frames = long(output.size() / channels);
            if (const int error = src_process(state, &data))
                raiseUnexpectedError(std::string("The resampler failed: ") + src_strerror(error) + ".");
            sink.add(output.data(), size_t(data.output_frames_gen));
            data.data_in += data.input_frames_used * channels;
            data.input_frames -= data.input_frames_used;
            if (data.input_frames == 0 && (!last || data.output_frames_gen == 0)) return;
        }
    }

private:
    SRC_STATE* state = nullptr;
    int channels;
    double ratio;
    std::vector<float> output;
};

// --- rate, size and pitch ---------------------------------------------------------------

struct RateChange {
    uint32_t from = 0;
    uint32_t to = 0;
    bool resampled() const { return from != to; }
    double ratio() const { return double(to) / from; }
    uint64_t frames(uint64_t sourceFrames) const {
        return resampled() ? uint64_t(std::llround(double(sourceFrames) * ratio())) : sourceFrames;
    }
    uint32_t position(uint32_t frame) const { return resampled() ? uint32_t(std::llround(frame * ratio())) : frame; }
};

// `subject` names the sound in a sentence ("'pad.wav'").
void checkFitsMemory(const std::string& subject, uint64_t frames, int channels) {
    const uint64_t frameBytes = uint64_t(channels) * 2;
    // Compared as frames: a count a file's header gives may be near 2^64, and its bytes wrap.
    if (frames > SamplerMemoryBytes / frameBytes - GuardFrames)
        raiseUnexpectedError(subject + formattedC(" holds %.1f MB of sound at 16 bits, more than the sampler's memory of %llu MB.",
                                (double(frames) + GuardFrames) * double(frameBytes) / 1048576.0,
                                (unsigned long long)(SamplerMemoryBytes >> 20)));
}

// The most libsamplerate changes a rate by, either way.
constexpr double LargestRateRatio = 256;

// The frames a sound has at the sampler's rate: some, and no more than its memory holds, at a
// rate the resampler can reach from its own.
void checkResampledFrames(const std::string& subject, uint64_t frames, const RateChange& rate, int channels) {
    if (rate.resampled() && (rate.ratio() > LargestRateRatio || rate.ratio() < 1 / LargestRateRatio))
        raiseUnexpectedError(subject + formattedC(" is at %u Hz, too far from the sampler's %u Hz to be resampled.",
                                                  rate.from, rate.to));
    if (frames == 0)
        raiseUnexpectedError(subject + formattedC(" holds too few frames to be resampled from %u Hz to %u Hz.", rate.from, rate.to));
    checkFitsMemory(subject, frames, channels);
}

// The root key and fine tune of a sound pitched `cents` above the MIDI note `note`: the nearest
// key, and the fine tune that takes the sampler from it to the sound's pitch.
std::pair<int, int> keyAndFineOf(int note, double cents) {
    const double pitch = note + cents / CentsPerSemitone;
    const int key = std::clamp(int(std::lround(pitch)), 0, 127);
    const int fine = int(std::lround((key - pitch) * CentsPerSemitone / FineTuneStepCents));
    return {key, std::clamp(fine, -63, 63)};
}

void checkOption(const std::string& path, const char* what, const std::optional<int>& value, int lowest, int highest) {
    if (value && (*value < lowest || *value > highest))
        raiseUnexpectedError(formattedC("The %s given for %s, %d, lies outside the sampler's %d to %d.", what,
                                        quotedPath(path).c_str(), *value, lowest, highest));
}

void setPitch(NewSound& sound, const std::optional<SF_INSTRUMENT>& instrument, const AudioImportOptions& options,
              const std::string& path) {
    checkOption(path, "root key", options.key, 0, 127);
    checkOption(path, "fine tune", options.fine, -63, 63);
    int key = DefaultRootKey, fine = 0;
    if (instrument && instrument->basenote >= 0)  // a signed char: 0-127 or none
        std::tie(key, fine) = keyAndFineOf(instrument->basenote, instrument->detune);
    if (options.key) {
        key = *options.key;
        fine = 0;
    }
    if (options.fine) fine = *options.fine;
    sound.rootKey = uint8_t(key);
    sound.fineTune = int8_t(fine);
}

// --- the loop ---------------------------------------------------------------------------

std::optional<SoundLoop> fileLoop(const SF_INSTRUMENT& instrument, const std::string& path, uint64_t frames,
                                  std::vector<std::string>& notes) {
    if (instrument.loop_count < 1) return std::nullopt;
    const auto& loop = instrument.loops[0];
    if (loop.mode == SF_LOOP_NONE) return std::nullopt;
    if (instrument.loop_count > 1)
        notes.push_back(formattedC("%s has %d loops; the sample plays the first.", quotedPath(path).c_str(), instrument.loop_count));
    if (loop.end <= loop.start || loop.end > frames) {
        notes.push_back(formattedC("The loop of %s (frames %u to %u) does not lie inside its %llu frames; "
                                   "the sample plays without a loop.",
                                   quotedPath(path).c_str(), loop.start, loop.end, (unsigned long long)frames));
        return std::nullopt;
    }
    if (loop.mode != SF_LOOP_FORWARD)
        notes.push_back(quotedPath(path) + " loops " + (loop.mode == SF_LOOP_BACKWARD ? "backward" : "back and forth") +
                        "; the sampler loops forward.");
    return SoundLoop{loop.start, loop.end - loop.start, SamplerLoopMode::LoopWhileSounding};
}

std::optional<SoundLoop> chosenLoop(const std::optional<SF_INSTRUMENT>& instrument, const AudioImportOptions& options,
                                    const std::string& path, uint64_t frames, std::vector<std::string>& notes) {
    if (options.loop) {
        const SoundLoop& loop = *options.loop;
        if (loop.length == 0 || uint64_t(loop.start) + loop.length > frames)
            raiseUnexpectedError(formattedC("The loop given for %s (frame %u, %u frames) does not lie inside its %llu frames.",
                                            quotedPath(path).c_str(), loop.start, loop.length, (unsigned long long)frames));
        return loop;
    }
    return instrument ? fileLoop(*instrument, path, frames, notes) : std::nullopt;
}

// The loop at the new rate, within the new frames.
std::optional<SoundLoop> movedLoop(const std::optional<SoundLoop>& loop, const RateChange& rate, uint64_t frames) {
    if (!loop || !rate.resampled()) return loop;
    const uint32_t start = std::min<uint32_t>(rate.position(loop->start), uint32_t(frames - 1));
    const uint32_t end = std::clamp<uint32_t>(rate.position(loop->start + loop->length), start + 1, uint32_t(frames));
    return SoundLoop{start, end - start, loop->mode};
}

std::string resampledNote(const std::string& what, const RateChange& rate, const std::optional<SoundLoop>& loop) {
    std::string note = formattedC("%s was resampled from %u Hz to %u Hz", what.c_str(), rate.from, rate.to);
    if (loop) note += formattedC("; its loop now starts at frame %u and holds %u frames", loop->start, loop->length);
    return note + ".";
}

// --- reading ----------------------------------------------------------------------------

void readFrames(AudioFile& file, const RateChange& rate, FrameCollector& sink) {
    const SF_INFO& info = file.format();
    std::vector<float> block(size_t(ReadBlockFrames) * info.channels);
    std::optional<Resampler> resampler;
    if (rate.resampled()) resampler.emplace(info.channels, rate.ratio());
    for (sf_count_t done = 0; done < info.frames;) {
        const sf_count_t got = file.read(block.data(), std::min(ReadBlockFrames, info.frames - done), done);
        done += got;
        if (resampler) resampler->process(block.data(), long(got), done == info.frames, sink);
        else sink.add(block.data(), size_t(got));
    }
    sink.complete();
}

const char* widerSamplesOf(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24: return "24-bit samples";
    case SF_FORMAT_PCM_32: return "32-bit samples";
    case SF_FORMAT_FLOAT: return "32-bit floating-point samples";
    case SF_FORMAT_DOUBLE: return "64-bit floating-point samples";
    default: return nullptr;
    }
}

void noteSampleChanges(const std::string& path, int format, const FrameCollector& frames, std::vector<std::string>& notes) {
    if (const char* wider = widerSamplesOf(format))
        notes.push_back(quotedPath(path) + " holds " + wider + "; they were rounded to 16 bits.");
    if (frames.clipped > 0)
        notes.push_back(formattedC("%s went beyond full scale at %llu points; they were clipped.", quotedPath(path).c_str(),
                                   (unsigned long long)frames.clipped));
}

std::string soundNameOf(const std::string& path, const AudioImportOptions& options, std::vector<std::string>& notes) {
    const std::string given = options.name ? *options.name : std::filesystem::path(path).stem().string();
    std::string name = samplerNameOf(given);
    if (name.empty()) name = samplerNameOf(std::filesystem::path(path).filename().string());
    if (name != given)
        notes.push_back("The sample of " + quotedPath(path) + " is named '" + name + "' (the sampler's names hold " +
                        std::to_string(SamplerNameLength) + " characters of printable ASCII).");
    return name;
}

// `fitRate`: at the sampler's rate for it; else at the file's own.
NewSound readSound(const std::string& path, const AudioImportOptions& options, bool fitRate, std::vector<std::string>& notes) {
    AudioFile file(path);
    const SF_INFO& info = file.format();
    // A stream that does not say how long it is (a FLAC file's count of 0) is given the largest count.
    if (info.frames == SF_COUNT_MAX)
        raiseUnexpectedError(quotedPath(path) + " does not say how many frames it holds, so it cannot be imported.");
    const RateChange fitted{uint32_t(info.samplerate), samplerRateFor(uint32_t(info.samplerate))};
    // What the sampler will hold, whether the frames are fitted now or by the caller.
    checkResampledFrames(quotedPath(path), fitted.frames(uint64_t(info.frames)), fitted, info.channels);
    const RateChange rate = fitRate ? fitted : RateChange{fitted.from, fitted.from};
    const uint64_t frames = rate.frames(uint64_t(info.frames));
    const std::optional<SF_INSTRUMENT> instrument = file.instrument();

    NewSound sound;
    sound.name = soundNameOf(path, options, notes);
    sound.rate = rate.to;
    setPitch(sound, instrument, options, path);
    const std::optional<SoundLoop> loop = chosenLoop(instrument, options, path, uint64_t(info.frames), notes);
    sound.loop = movedLoop(loop, rate, frames);

    FrameCollector collected(info.channels, frames);
    readFrames(file, rate, collected);
    noteSampleChanges(path, info.format, collected, notes);
    if (rate.resampled()) notes.push_back(resampledNote(quotedPath(path), rate, sound.loop));
    sound.left = std::move(collected.left);
    sound.right = std::move(collected.right);
    return sound;
}

}  // namespace

NewSound readAudioSound(const std::string& path, const AudioImportOptions& options, std::vector<std::string>& notes) {
    return readSound(path, options, true, notes);
}

NewSound readAudioAsItIs(const std::string& path, std::vector<std::string>& notes) {
    return readSound(path, {}, false, notes);
}

NewItem importAudio(const std::string& path, const AudioImportOptions& options) {
    NewItem item;
    NewSound sound = readAudioSound(path, options, item.notes);
    addSound(item, std::move(sound));
    return item;
}

void fitSoundRate(NewSound& sound, const std::string& what, std::vector<std::string>& notes) {
    if (sound.rate == 0) raiseUnexpectedError(what + " has no sample rate.");
    const RateChange rate{sound.rate, samplerRateFor(sound.rate)};
    if (!rate.resampled() || sound.left.empty()) return;
    const int channels = sound.right.empty() ? 1 : 2;
    const uint64_t frames = rate.frames(sound.left.size());
    checkResampledFrames(what, frames, rate, channels);
    FrameCollector collected(channels, frames);
    Resampler resampler(channels, rate.ratio());
    std::vector<float> block;
    for (size_t done = 0; done < sound.left.size();) {
        const size_t count = std::min<size_t>(ReadBlockFrames, sound.left.size() - done);
        block.clear();
        for (size_t i = done; i < done + count; ++i) {
            block.push_back(sound.left[i] / FullScale);
            if (channels == 2) block.push_back(sound.right[i] / FullScale);
        }
        done += count;
        resampler.process(block.data(), long(count), done == sound.left.size(), collected);
    }
    collected.complete();
    sound.rate = rate.to;
    sound.loop = movedLoop(sound.loop, rate, frames);
    sound.left = std::move(collected.left);
    sound.right = std::move(collected.right);
    notes.push_back(resampledNote(what, rate, sound.loop));
}

}  // namespace zeth
