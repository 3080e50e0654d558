// SPDX-License-Identifier: MIT
#include "audio/sample_player.h"

#include <exception>

namespace zeth {

SamplePlayer::SamplePlayer(std::shared_ptr<const Pcm> played) : pcm(std::move(played)), thread([this] { run(); }) {}

SamplePlayer::~SamplePlayer() {
    stop();
    if (thread.joinable()) thread.join();
}

const PlaybackResult& SamplePlayer::wait() {
    if (thread.joinable()) thread.join();
    return result;
}

// Nothing may escape a thread's body: that would end the program.
void SamplePlayer::run() {
    try {
        result = playPcm(pcm, stopRequested, position);
    } catch (const std::exception& error) {
        result = {PlaybackOutcome::Failed, std::string("Could not play the sample: ") + error.what()};
    }
    finished = true;
}

}  // namespace zeth
