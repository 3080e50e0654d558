// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "audio/playback.h"

namespace zeth {

// Plays a sample's audio once on a thread of its own, for programs without a GUI toolkit (the
// window has its own thread class around playPcm); the player keeps the audio alive.
// Destroying the player stops the playback and waits for its thread.
class SamplePlayer {
public:
    // Starts playing at once; throws std::system_error when no thread can be started.
    explicit SamplePlayer(std::shared_ptr<const Pcm> pcm);
    ~SamplePlayer();
    SamplePlayer(const SamplePlayer&) = delete;
    SamplePlayer& operator=(const SamplePlayer&) = delete;

    // Asks the playback to stop (it does within PlaybackPollPeriod plus the queued output);
    // returns at once. May be called from any thread.
    void stop() { stopRequested = true; }
    bool isFinished() const { return finished; }
    // Frames handed to the sound output so far.
    uint32_t framesPlayed() const { return position; }
    // Waits until the playback has ended and returns how it ended.
    const PlaybackResult& wait();

private:
    void run();

    std::shared_ptr<const Pcm> pcm;
    std::atomic<bool> stopRequested{false};
    std::atomic<uint32_t> position{0};
    std::atomic<bool> finished{false};
    PlaybackResult result;  // written by the thread before `finished`; read after joining
    std::thread thread;     // last: starts once the fields above exist
};

}  // namespace zeth
