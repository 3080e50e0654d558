// SPDX-License-Identifier: MIT
#include "audio/playback.h"

#include <RtAudio.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>

#include "content/pcm.h"

namespace zeth {

namespace {

// The callback's answers to the sound library.
constexpr int ContinueStream = 0;
constexpr int StopAfterQueuedOutput = 1;

const char* const NoDeviceMessage = "No sound output device";

// ALSA writes two dozen "cannot find card" lines to standard error on a computer without a
// sound card unless it has a handler of its own; the result of playPcm says it instead.
void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaOnce() {
    static const bool silenced = [] {
        snd_lib_error_set_handler(ignoreAlsaMessage);
        return true;
    }();
    (void)silenced;
}

// Once a stream is open, the sound library reports its errors (from its own thread too)
// through a plain function without user data, instead of throwing where nothing could catch
// them. The first error is kept here; one stream plays at a time.
std::mutex streamErrorMutex;
std::string firstStreamError;

void clearStreamError() {
    std::lock_guard<std::mutex> lock(streamErrorMutex);
    firstStreamError.clear();
}

void noteStreamError(RtAudioError::Type type, const std::string& text) {
    if (type == RtAudioError::WARNING || type == RtAudioError::DEBUG_WARNING) return;
    std::lock_guard<std::mutex> lock(streamErrorMutex);
    if (firstStreamError.empty()) firstStreamError = text.empty() ? "the sound output failed" : text;
}

std::string streamError() {
    std::lock_guard<std::mutex> lock(streamErrorMutex);
    return firstStreamError;
}

PlaybackResult failed(const std::string& reason) {
    return {PlaybackOutcome::Failed, "Could not play the sample: " + reason};
}

bool readEndedShort(const Pcm& pcm) {
    const PcmFill* fill = pcm.filling();
    return fill && fill->state() != PcmFill::State::Reading && pcm.framesReady() < pcm.frames();
}

// Waits until the audio's first frames are read; false when nothing is to be played: the
// playback was stopped, or the read ended before them.
bool leadRead(const Pcm& pcm, const std::atomic<bool>& stopFlag) {
    const uint64_t lead = std::min<uint64_t>(pcm.frames(), uint64_t(pcm.rate() * PlaybackLeadSeconds));
    while (pcm.framesReady() < lead) {
        if (stopFlag.load() || readEndedShort(pcm)) return false;
        std::this_thread::sleep_for(PlaybackLeadPollPeriod);
    }
    return true;
}

// How a playback that ended without a stream error ended.
PlaybackResult playedOrReadFailed(const Pcm& pcm) {
    const PcmFill* fill = pcm.filling();
    if (fill && fill->state() == PcmFill::State::Failed) return {PlaybackOutcome::ReadFailed, fill->failure()};
    return {};
}

// Plays through an RtAudio object that exists; the cursor outlives the stream.
PlaybackResult playStream(RtAudio& audio, PlaybackCursor& cursor,
                          const std::atomic<bool>& stopFlag) {
    // The default output, not device 0: on PulseAudio, device 0 may be a sink's monitor,
    // which has no outputs.
    RtAudio::StreamParameters output;
    output.deviceId = audio.getDefaultOutputDevice();
    output.nChannels = cursor.pcm.channels();
    output.firstChannel = 0;
    RtAudio::StreamOptions options;
    // No realtime scheduling asked for: an ordinary user is not granted it anyway, and the
    // library announces it on standard error from its sound thread.
    options.flags = RTAUDIO_HOG_DEVICE;
    options.numberOfBuffers = 0;
    options.priority = 0;
    unsigned int bufferFrames = PlaybackBufferFrames;  // the library may change it; not needed

    if (!leadRead(cursor.pcm, stopFlag)) return playedOrReadFailed(cursor.pcm);
    clearStreamError();
    audio.openStream(&output, nullptr, RTAUDIO_SINT16, cursor.pcm.rate(), &bufferFrames, playbackCallback, &cursor,
                     &options, noteStreamError);
    audio.startStream();
    while (streamError().empty()) {
        std::this_thread::sleep_for(PlaybackPollPeriod);
        if (!audio.isStreamRunning()) break;
        if (stopFlag.load()) {
            audio.stopStream();  // lets the queued buffers play out, unlike abortStream
            break;
        }
    }
    if (audio.isStreamOpen()) audio.closeStream();
    std::string error = streamError();
    return error.empty() ? playedOrReadFailed(cursor.pcm) : failed(error);
}

}  // namespace

PlaybackResult playPcm(std::shared_ptr<const Pcm> pcm, const std::atomic<bool>& stopFlag,
                       std::atomic<uint32_t>& framesPlayed) {
    framesPlayed = 0;
    if (!pcm) return failed("its waveform data are not in memory");
    if (pcm->rate() == 0) return failed("its sample rate is 0 Hz");
    // Declared before the RtAudio object, so that it outlives any stream the object closes
    // when it is destroyed.
    PlaybackCursor cursor{*pcm, framesPlayed};
    silenceAlsaOnce();
    try {
        RtAudio audio;
        audio.showWarnings(false);
        if (audio.getDeviceCount() == 0) return {PlaybackOutcome::NoDevice, NoDeviceMessage};
        return playStream(audio, cursor, stopFlag);
    } catch (const RtAudioError& error) {
        return failed(error.getMessage());
    } catch (const std::bad_alloc&) {
        return failed("not enough memory");
    }
}

int playbackCallback(void* outputBuffer, void*, unsigned int frameCount, double, unsigned int, void* userData) {
    PlaybackCursor& cursor = *static_cast<PlaybackCursor*>(userData);
    int16_t* out = static_cast<int16_t*>(outputBuffer);
    const unsigned channels = cursor.pcm.channels();
    const uint32_t next = cursor.nextFrame.load();
    const uint32_t total = cursor.pcm.frames();
    const uint32_t count = next >= total ? 0 : std::min<uint32_t>(frameCount, total - next);
    if (cursor.pcm.framesReady() < uint64_t(next) + count) {
        const bool readOn = !readEndedShort(cursor.pcm);
        std::fill(out, out + size_t(frameCount) * channels, int16_t(0));
        return readOn ? ContinueStream : StopAfterQueuedOutput;
    }
    cursor.pcm.readFrames(next, count, out);
    cursor.nextFrame.store(next + count);
    if (count == frameCount) return ContinueStream;
    std::fill(out + size_t(count) * channels, out + size_t(frameCount) * channels, int16_t(0));
    return StopAfterQueuedOutput;
}

}  // namespace zeth
