// SPDX-License-Identifier: MIT
// The commands that act on the current node's data: saving a disk image and listening.

#include <wx/filedlg.h>
#include <wx/utils.h>

#include "browse/output_guard.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/disk_image_save.h"
#include "gui/frame.h"

namespace zeth {

namespace {

constexpr int ReadingPollMilliseconds = 100;

}  // namespace

void wxYamahaAxkFrame::onSaveDiskImage(wxCommandEvent&) {
    if (!currentNode || currentNode->nodeKind != NodeElement || !currentNode->element ||
        currentNode->element->kind() != KindDisk)
        return;
    OpenedMedium* medium = browseTree.mediumOf(*currentNode);
    wxFileDialog dialog(this, saveDiskImageTitle(*currentNode->element->asDisk()), "",
                        displayText(suggestedImageName(medium ? medium->path : "")),
                        "Binary file (*.bin)|*.bin|All files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    saveDiskImage(fileSystemPath(dialog.GetPath()));
}

void wxYamahaAxkFrame::saveDiskImage(const std::string& path) {
    YamahaAxkDisk* disk = currentNode && currentNode->element ? currentNode->element->asDisk() : nullptr;
    if (!disk) return;
    const OpenedMedium* medium = browseTree.mediumOf(*currentNode);
    saveDiskImageShowingProgress(*this, *disk, medium ? medium->path : "", path);
}

void wxYamahaAxkFrame::onListen(wxCommandEvent& event) {
    // A click while the sample plays stops it.
    if (playThread && playThread->isPlaying()) {
        onStopPlayback(event);
        return;
    }
    // A click while the audio is read for it stops waiting.
    if (listenWaiting) {
        stopWaitingToListen();
        return;
    }
    YamahaAxkSample* sample = currentSample();
    if (sample && panelPane->shown().offers(NodeCommand::Listen)) listenSample(*sample);
}

void wxYamahaAxkFrame::listenSample(YamahaAxkSample& sample) {
    if (std::shared_ptr<const Pcm> audio = panelPane->shownAudio()) return play(std::move(audio));
    if (panelPane->audioReadFraction() < 0) panelPane->readShownAudioAgain();
    if (panelPane->audioReadFraction() < 0) return listenHeldHere(sample);
    listenWaiting = true;
    showReadingProgress();
    readingTimer.Start(ReadingPollMilliseconds);
}

void wxYamahaAxkFrame::showReadingProgress() {
    const double fraction = panelPane->audioReadFraction();
    if (!listenWaiting || fraction < 0) return;
    panelPane->setListenLabel(progressLabel("Reading", fraction));
}

void wxYamahaAxkFrame::stopWaitingToListen() {
    if (!listenWaiting) return;
    listenWaiting = false;
    readingTimer.Stop();
    panelPane->setListenLabel("Listen");
}

void wxYamahaAxkFrame::audioReadEnded() {
    sampleExport->audioReadEnded();
    if (!listenWaiting) return;
    if (std::shared_ptr<const Pcm> audio = panelPane->shownAudio()) {
        // The label stays on the finished read until the sound starts and it becomes "Stop".
        panelPane->setListenLabel(progressLabel("Reading", 1.0));
        listenWaiting = false;
        readingTimer.Stop();
        return play(std::move(audio));
    }
    stopWaitingToListen();
    // The picture's read could not hold the audio: the core's own read says why.
    if (YamahaAxkSample* sample = currentSample()) listenHeldHere(*sample);
}

void wxYamahaAxkFrame::play(std::shared_ptr<const Pcm> audio) {
    stopPlayback();
    playThread = std::make_unique<wxYamahaAxkThreadPlaySample>(this, std::move(audio));
    playThread->start();
}

void wxYamahaAxkFrame::listenHeldHere(YamahaAxkSample& sample) {
    panelPane->enableListen(false);
    panelPane->setListenLabel("(please wait...)");
    bool held = false;
    {
        wxBusyCursor busy;
        held = guardReading(currentNode, [&] { sample.holdWaveformData(); });
    }
    panelPane->enableListen(true);
    panelPane->setListenLabel("Listen");
    if (held) play(sample.heldPcm());
}

void wxYamahaAxkFrame::onStopPlayback(wxCommandEvent&) {
    if (playThread) playThread->stopRequested = true;
}

void wxYamahaAxkFrame::stopPlayback() {
    if (!playThread) return;
    playThread->stopRequested = true;
    playThread->Wait();
    playThread.reset();
}

void wxYamahaAxkFrame::playbackStarted() {
    if (playThread && playThread->isPlaying()) {
        panelPane->setListenLabel("Stop");
        panelPane->followPlayback();
    }
}

void wxYamahaAxkFrame::playbackEnded(const std::string& problem) {
    panelPane->setListenLabel("Listen");
    if (!problem.empty()) showError("Listen", problem);
}

}  // namespace zeth
