// SPDX-License-Identifier: MIT
// The commands that act on the current node's data: saving a disk image and listening.

#include <wx/filedlg.h>
#include <wx/utils.h>

#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "browse/waveform_peaks.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/disk_image_save.h"
#include "gui/frame.h"

namespace zeth {

namespace {


}  // namespace

void wxYamahaAxkFrame::onSaveDiskImage(wxCommandEvent&) {
    if (currentNode && browseTree.newMediumOf(*currentNode)) return onWriteNewMedium();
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
    YamahaAxkSample* sample = currentSample();
    if (sample && panelPane->shown().offers(NodeCommand::Listen)) listenSample(*sample);
}

void wxYamahaAxkFrame::listenSample(YamahaAxkSample& sample) {
    if (std::shared_ptr<const Pcm> audio = panelPane->shownAudio()) return play(std::move(audio));
    if (!panelPane->isReadingAudio()) panelPane->readShownAudioAgain();
    // The read plays from its first stretch on while the rest comes in behind.
    if (std::shared_ptr<const Pcm> audio = panelPane->audioBeingRead()) return play(std::move(audio));
    listenHeldHere(sample);  // the picture cannot read it: the core's own read says why
}

// The read under a playback met blocks the medium could not deliver: they played as silence.
void wxYamahaAxkFrame::audioReadEnded() {
    sampleExport->audioReadEnded();
    const WaveformPeaks* peaks = panelPane->shownPeaks();
    YamahaAxkSample* sample = currentSample();
    if (!playThread || !playThread->isPlaying() || !peaks || peaks->unreadable.empty() || !sample) return;
    SetStatusText("Parts of '" + displayText(fileNameFor(sample->name())) +
                  "' could not be read from the medium: they play as silence.");
}

void wxYamahaAxkFrame::play(std::shared_ptr<const Pcm> audio) {
    // Joins the previous thread before its object is replaced, so two samples never play at once.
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
    // Only asks the thread to stop, so the window does not block. The thread object stays until
    // stopPlayback joins it.
    if (playThread) playThread->stopRequested = true;
}

void wxYamahaAxkFrame::stopPlayback() {
    if (!playThread) return;
    // The request must come before Wait(), or the window would hang until the sample had played to
    // its end.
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

void wxYamahaAxkFrame::playbackEnded(PlaybackOutcome outcome, const std::string& problem) {
    panelPane->setListenLabel("Listen");
    // A read that failed under the playback leaves the picture saying so too: no box.
    if (outcome == PlaybackOutcome::ReadFailed) return SetStatusText("Playback stopped: " + displayText(problem));
    if (!problem.empty()) showError("Listen", problem);
}

}  // namespace zeth
