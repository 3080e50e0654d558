// The commands that act on the current node's data: saving a disk image and listening.

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "browse/output_guard.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"

namespace zeth {

namespace {

constexpr int ProgressPollMilliseconds = 200;
constexpr long ProgressStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH | wxPD_REMAINING_TIME;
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
    wxFileDialog dialog(this, "Save disk image...", "", displayText(suggestedImageName(medium ? medium->path : "")),
                        "Binary file (*.bin)|*.bin|All files (*.*)|*.*",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT | wxFD_CHANGE_DIR, wxDefaultPosition, wxDefaultSize,
                        "filedlg");
    if (dialog.ShowModal() != wxID_OK) return;
    saveDiskImage(fileSystemPath(dialog.GetPath()));
}

void wxYamahaAxkFrame::saveDiskImage(const std::string& path) {
    YamahaAxkDisk* disk = currentNode && currentNode->element ? currentNode->element->asDisk() : nullptr;
    if (!disk) return;
    OpenedMedium* medium = browseTree.mediumOf(*currentNode);
    const std::string refusal = refuseOutputOntoMedium(medium ? medium->path : "", path);
    if (!refusal.empty()) {
        showError("Error", refusal);
        return;
    }
    wxYamahaAxkThreadSaveBinary thread(this, *disk);
    thread.start(path);
    wxProgressDialog progress("Saving disk image", "", 100, this, ProgressStyle);
    // The copy goes on while the cancel question is open; "Yes" stops it where it has got to.
    while (thread.IsAlive()) {
        wxMilliSleep(ProgressPollMilliseconds);
        const wxString message = thread.result.load() == 0 ? "Finished" : "Saving file...";
        if (progress.Update(int(thread.progress.load() * 100), message)) continue;
        if (wxMessageBox("Are you sure you want to cancel?", "Cancel...", wxYES_NO | wxICON_QUESTION) == wxYES) {
            thread.stopRequested = 1;
            break;
        }
        progress.Resume();
    }
    thread.Wait();
    if (thread.result.load() != 0) {
        const bool cancelled = thread.stopRequested.load() != 0;
        wxString message = cancelled ? "Operation cancelled!" : "Operation failed!";
        if (!cancelled && disk->source()->mediumGone())
            message += "\n\n" + (medium ? displayText(medium->path) : wxString("The disk")) +
                       " could no longer be read: the drive or its medium went away. The file holds the copy up "
                       "to there.";
        wxMessageDialog dialog(this, message, cancelled ? "Warning" : "Error",
                               wxOK | (cancelled ? wxICON_EXCLAMATION : wxICON_ERROR));
        dialog.ShowModal();
    } else {
        SetStatusText("Saved the disk image " + displayText(path));
        if (disk->unreadableBytes() > 0) {
            wxMessageDialog dialog(this, unreadableBlocksMessage(*disk), "Warning", wxOK | wxICON_EXCLAMATION);
            dialog.ShowModal();
        }
    }
}

void wxYamahaAxkFrame::onListen(wxCommandEvent& event) {
    // A click while the sample plays stops it.
    if (playThread && playThread->isPlaying()) {
        onStopPlayback(event);
        return;
    }
    if (YamahaAxkSample* sample = currentSample()) listenSample(*sample);
}

void wxYamahaAxkFrame::listenSample(YamahaAxkSample& sample) {
    listenButton->Disable();
    listenButton->SetLabel("(please wait...)");
    bool held = false;
    {
        wxBusyCursor busy;
        held = guardReading(currentNode, [&] { sample.holdWaveformData(); });
    }
    listenButton->Enable();
    listenButton->SetLabel("Listen");
    if (!held) return;
    stopPlayback();
    playThread = std::make_unique<wxYamahaAxkThreadPlaySample>(this, sample.heldPcm());
    playThread->start();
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
        listenButton->SetLabel("Stop");
        waveformView->followPlayback();
    }
}

void wxYamahaAxkFrame::playbackEnded(const std::string& problem) {
    listenButton->SetLabel("Listen");
    if (!problem.empty()) showError("Listen", problem);
}

}  // namespace zeth
