// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>

#include "audio/sample_player.h"
#include "cli/commands.h"
#include "cli/media.h"
#include "cli/messages.h"
#include "content/pcm.h"
#include "content/sample.h"

namespace zeth::cli {

namespace {

// Set by Ctrl+C while a sample plays; the waiting loop passes it on to the player.
std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void onInterrupt(int) { interrupted = true; }

// Catches Ctrl+C while it lives, then restores what was there before.
class InterruptCatcher {
public:
    InterruptCatcher() {
        interrupted = false;
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previous);
    }
    ~InterruptCatcher() { sigaction(SIGINT, &previous, nullptr); }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;

private:
    struct sigaction previous {};
};

// Starts the player with SIGINT blocked, so that the threads it starts (and those of the
// sound library) inherit the block and Ctrl+C always reaches this thread, never interrupting
// a system call inside the sound library.
std::unique_ptr<SamplePlayer> startPlayer(std::shared_ptr<const Pcm> pcm) {
    sigset_t interrupt, previous;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    pthread_sigmask(SIG_BLOCK, &interrupt, &previous);
    struct RestoreMask {
        sigset_t& mask;
        ~RestoreMask() { pthread_sigmask(SIG_SETMASK, &mask, nullptr); }
    } restore{previous};
    return std::make_unique<SamplePlayer>(std::move(pcm));
}

// "elapsed / total" seconds on standard error, redrawn in place; only on a terminal.
class ProgressLine {
public:
    explicit ProgressLine(const Pcm& pcm)
        : rate(pcm.rate()), frames(pcm.frames()), shown(isatty(STDERR_FILENO) && rate > 0) {}

    void show(uint32_t framesPlayed) {
        if (!shown) return;
        std::fprintf(stderr, "\r%.1f / %.1f s\033[K", double(framesPlayed) / rate, double(frames) / rate);
        std::fflush(stderr);
    }
    // Leaves the last position on its own line (overwriting a "^C" the terminal echoed), or
    // clears the line when nothing was played.
    void finish(uint32_t framesPlayed, bool played) {
        if (!shown) return;
        if (played) {
            show(framesPlayed);
            std::fprintf(stderr, "\n");
        } else {
            std::fprintf(stderr, "\r\033[K");
        }
        std::fflush(stderr);
    }

private:
    uint32_t rate;
    uint32_t frames;
    bool shown;
};

int playAudio(std::shared_ptr<const Pcm> pcm) {
    ProgressLine progress(*pcm);
    InterruptCatcher catcher;
    std::unique_ptr<SamplePlayer> player;
    try {
        player = startPlayer(std::move(pcm));
    } catch (const std::system_error& error) {
        tell("Could not start playing: %s\n", error.what());
        return ExitFailure;
    }
    while (!player->isFinished()) {
        if (interrupted) player->stop();
        progress.show(player->framesPlayed());
        std::this_thread::sleep_for(PlaybackPollPeriod);
    }
    const PlaybackResult& result = player->wait();
    const bool played = result.outcome == PlaybackOutcome::Played;
    progress.finish(player->framesPlayed(), played);
    if (!played) {
        tell("%s\n", result.message.c_str());
        return ExitFailure;
    }
    return interrupted ? ExitInterrupted : ExitOk;
}

// Finds the sample at `nodePath` of the medium and has `work` run with its audio in memory.
// Every use of the medium helpers is here.
int withSampleAudio(const std::string& media, const std::string& nodePath,
                    const std::function<int(std::shared_ptr<const Pcm>)>& work) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        YamahaAxkSample* sample = findSample(*medium, nodePath);
        if (!sample) return int(ExitFailure);
        return work(sample->holdPcm());
    });
}

}  // namespace

Command addPlayCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "play", "Play one sample on the default sound output; Ctrl+C stops it (exit status 130)");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the sample, joined with '/'")->required();
    return {sub, [media, nodePath] { return withSampleAudio(*media, *nodePath, playAudio); }};
}

}  // namespace zeth::cli
