// SPDX-License-Identifier: MIT
#include "gui/worker_threads.h"

#include <cerrno>

#include "browse/opened_medium.h"
#include "disk/disk.h"
#include "image/staged_output.h"
#include "gui/frame.h"
#include "image/unexpected_error.h"

namespace zeth {

wxYamahaAxkThreadSaveBinary::wxYamahaAxkThreadSaveBinary(wxYamahaAxkFrame* frame, YamahaAxkDisk& disk)
    : wxThread(wxTHREAD_JOINABLE), frame(frame), disk(disk) {
    if (Create() != wxTHREAD_NO_ERROR) raiseUnexpectedError();
}

wxYamahaAxkThreadSaveBinary::~wxYamahaAxkThreadSaveBinary() = default;

void wxYamahaAxkThreadSaveBinary::start(std::unique_ptr<StagedOutput> opened) {
    output = std::move(opened);
    if (Run() != wxTHREAD_NO_ERROR) raiseUnexpectedError();
}

wxThread::ExitCode wxYamahaAxkThreadSaveBinary::Entry() {
    int copied = 1;
    try {
        errno = 0;
        copied = saveDiskInto(disk, *output, &progress, &stopRequested, false);
        if (copied != 0) reason = errno;
        refusal = output->refused();
    } catch (const UnexpectedError&) {
        copied = 1;  // a disk element that cannot be copied
    }
    result = copied;
    return nullptr;
}

wxYamahaAxkThreadPlaySample::wxYamahaAxkThreadPlaySample(wxYamahaAxkFrame* frame, std::shared_ptr<const Pcm> audio)
    : wxThread(wxTHREAD_JOINABLE), frame(frame), pcm(std::move(audio)) {
    if (Create() != wxTHREAD_NO_ERROR) raiseUnexpectedError();
}

void wxYamahaAxkThreadPlaySample::start() {
    if (Run() != wxTHREAD_NO_ERROR) raiseUnexpectedError();
}

wxThread::ExitCode wxYamahaAxkThreadPlaySample::Entry() {
    frame->CallAfter([target = frame] { target->playbackStarted(); });
    PlaybackResult played = playPcm(pcm, stopRequested, framesPlayed);
    result = played.outcome == PlaybackOutcome::Played ? 0 : 1;
    playing = false;
    frame->CallAfter([target = frame, message = played.message] { target->playbackEnded(message); });
    return nullptr;
}

}  // namespace zeth
