// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace zeth {

class Pcm;

// How one playback ended.
enum class PlaybackOutcome {
    Played,    // played to its end, or until it was asked to stop
    NoDevice,  // this computer has no sound output device; nothing was played
    Failed,    // the sound system refused or lost the stream, or the sample cannot be played
    ReadFailed,  // the audio's read, still under way when playing began, failed; played up to there
};

struct PlaybackResult {
    PlaybackOutcome outcome = PlaybackOutcome::Played;
    std::string message;  // a sentence for the user; empty when played
};

// The audio callback's user data for one playPcm call: the audio in memory and the number of
// the next frame. The callback touches nothing else.
struct PlaybackCursor {
    const Pcm& pcm;
    std::atomic<uint32_t>& nextFrame;  // frames handed to the sound output so far
};

constexpr unsigned PlaybackBufferFrames = 512;
constexpr std::chrono::milliseconds PlaybackPollPeriod{100};
// Audio still being read starts playing once this much of it (or all of it) is in memory.
constexpr double PlaybackLeadSeconds = 0.5;
constexpr std::chrono::milliseconds PlaybackLeadPollPeriod{2};

// Plays the audio once on the default sound output, at its own rate, as signed 16-bit frames
// (one channel for mono, left and right for stereo), until its end or until `stopFlag` is seen
// set (looked at every PlaybackPollPeriod; the frames already queued still play). Audio still
// being read (see PcmFill) plays once its lead is read, and never past what is read: should the
// read fall behind, the output gets silence until it catches up; should it fail, the playback
// ends there with the read's reason.
// `framesPlayed` counts the frames handed to the output, for a progress display read from any
// thread; it leads what is heard by the output's latency. The audio is kept alive until this
// returns, whatever its sample does meanwhile. Never throws for sound-system errors: they come
// back as the result.
PlaybackResult playPcm(std::shared_ptr<const Pcm> pcm, const std::atomic<bool>& stopFlag,
                       std::atomic<uint32_t>& framesPlayed);

// The sound library's callback (its userData is a PlaybackCursor): fills `frameCount` frames
// of `outputBuffer` and returns 0, or 1 once the audio has ended, after writing silence into
// the rest of that buffer. It never reads the medium: a buffer whose frames are not read yet
// is silence, and the frames wait for the next one.
int playbackCallback(void* outputBuffer, void* inputBuffer, unsigned int frameCount, double streamTime,
                     unsigned int status, void* userData);

}  // namespace zeth
