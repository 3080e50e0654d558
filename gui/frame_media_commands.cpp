// SPDX-License-Identifier: MIT
// The commands that act on the current node's data: saving a disk image and listening.

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/frame.h"

namespace zeth {

namespace {

constexpr int ProgressPollMilliseconds = 200;
constexpr int ReadingPollMilliseconds = 100;
// The progress closes by itself when the copy ends; the status line says how it ended.
constexpr long ProgressStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH | wxPD_REMAINING_TIME | wxPD_AUTO_HIDE;
// A failing drive can have thousands of bad blocks; the message box names the first few.
constexpr size_t MostRangesShown = 10;

// After a copy that met unreadable blocks: how many bytes were written as zeros, and where.
wxString unreadableBlocksMessage(const YamahaAxkDisk& disk) {
    wxString text = wxString::Format("%llu byte(s) could not be read and were written as zeros.",
                                     (unsigned long long)disk.unreadableBytes());
    const std::vector<ByteRange>& ranges = disk.unreadableRanges();
    for (size_t i = 0; i < ranges.size() && i < MostRangesShown; ++i)
        text += wxString::Format("\nbytes %llu to %llu", (unsigned long long)ranges[i].offset,
                                 (unsigned long long)(ranges[i].end() - 1));
    if (ranges.size() > MostRangesShown)
        text += wxString::Format("\nand %zu more range(s)", ranges.size() - MostRangesShown);
    return text;
}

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
    OpenedMedium* medium = browseTree.mediumOf(*currentNode);
    auto output = std::make_unique<StagedOutput>(path);
    if (!output->open() && output->refused()) return showError("Error", output->problem());
    if (!output->isOpen()) {
        wxMessageDialog dialog(this, "Operation failed!\n\n" + displayText(output->problem()), "Error",
                               wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return;
    }
    wxYamahaAxkThreadSaveBinary thread(this, *disk, medium ? medium->path : "");
    thread.start(std::move(output));
    wxProgressDialog progress("Saving disk image", "", 100, this, ProgressStyle);
    // The copy waits while the cancel question is open, asked once a press; "Yes" stops it and its
    // file goes, "No" lets it go on.
    while (thread.IsAlive()) {
        wxMilliSleep(ProgressPollMilliseconds);
        const wxString message = thread.finished.load() ? "Finished" : "Saving file...";
        if (progress.Update(int(thread.progress.fraction.load() * 100), message)) continue;
        thread.progress.stop = CopyPaused;
        const bool stop =
            wxMessageBox("Are you sure you want to cancel?", "Cancel...", wxYES_NO | wxICON_QUESTION) == wxYES;
        thread.progress.stop = stop ? CopyStops : CopyGoesOn;
        if (stop) break;
        progress.Resume();
    }
    thread.Wait();
    progress.Hide();
    // A copy that ended before it saw the stop is whole and stays; one cut short leaves no file.
    if (!thread.copied.ok()) {
        if (thread.copied.kind == BrowseResult::Kind::Cancelled) return SetStatusText("Save cancelled: no file was left");
        SetStatusText("");
        wxMessageDialog dialog(this, "Operation failed!\n\n" + displayText(thread.copied.message), "Error",
                               wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return;
    }
    SetStatusText("Disk image saved: " + displayText(path));
    if (disk->unreadableBytes() > 0) {
        wxMessageDialog dialog(this, unreadableBlocksMessage(*disk), "Warning", wxOK | wxICON_EXCLAMATION);
        dialog.ShowModal();
    }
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
