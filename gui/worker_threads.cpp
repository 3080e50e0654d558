// SPDX-License-Identifier: MIT
#include "gui/worker_threads.h"

#include <cerrno>

#include "browse/disk_copy.h"
#include "disk/disk.h"
#include "image/staged_output.h"
#include "gui/frame.h"
#include "image/unexpected_error.h"

namespace zeth {

wxYamahaAxkThreadSaveBinary::wxYamahaAxkThreadSaveBinary(YamahaAxkDisk& disk, std::string mediumPath)
    : wxThread(wxTHREAD_JOINABLE), disk(disk), mediumPath(std::move(mediumPath)) {
    if (Create() != wxTHREAD_NO_ERROR) raiseUnexpectedError("No thread could be made to save the disk image");
}

wxYamahaAxkThreadSaveBinary::~wxYamahaAxkThreadSaveBinary() = default;

void wxYamahaAxkThreadSaveBinary::start(std::unique_ptr<StagedOutput> opened) {
    output = std::move(opened);
    if (Run() != wxTHREAD_NO_ERROR) raiseUnexpectedError("No thread could be started to save the disk image");
}

wxThread::ExitCode wxYamahaAxkThreadSaveBinary::Entry() {
    copied = copyWholeDisk(disk, mediumPath, *output, progress);
    finished = true;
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
    frame->CallAfter([target = frame, played] { target->playbackEnded(played.outcome, played.message); });
    return nullptr;
}

}  // namespace zeth
