#include "audio/sample_player.h"

#include <exception>

namespace zeth {

SamplePlayer::SamplePlayer(YamahaAxkSample& sample) : thread([this, &sample] { run(sample); }) {}

SamplePlayer::~SamplePlayer() {
    stop();
    if (thread.joinable()) thread.join();
}

const PlaybackResult& SamplePlayer::wait() {
    if (thread.joinable()) thread.join();
    return result;
}

// Nothing may escape a thread's body: that would end the program.
void SamplePlayer::run(YamahaAxkSample& sample) {
    try {
        result = playSample(sample, stopRequested, position);
    } catch (const std::exception& error) {
        result = {PlaybackOutcome::Failed, std::string("Could not play the sample: ") + error.what()};
    }
    finished = true;
}

}  // namespace zeth
