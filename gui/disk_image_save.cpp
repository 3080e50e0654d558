// SPDX-License-Identifier: MIT
#include "gui/disk_image_save.h"

#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include "browse/output_guard.h"
#include "disk/disk.h"
#include "gui/window_services.h"
#include "gui/worker_threads.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

constexpr int ProgressPollMilliseconds = 200;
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

void showErrorBox(wxWindow* parent, const wxString& caption, const std::string& message) {
    wxMessageDialog dialog(parent, displayText(message), caption, wxOK | wxICON_ERROR);
    dialog.ShowModal();
}

void showFailure(wxWindow* parent, const std::string& why) {
    wxMessageDialog dialog(parent, "Operation failed!\n\n" + displayText(why), "Error", wxOK | wxICON_ERROR);
    dialog.ShowModal();
}

}  // namespace

// The copy runs on a thread of its own while the progress dialog waits in its loop.
void saveDiskImageShowingProgress(WindowServices& window, YamahaAxkDisk& disk, const std::string& mediumPath,
                                  const std::string& path) {
    auto output = std::make_unique<StagedOutput>(path);
    if (!output->open() && output->refused()) return showErrorBox(window.boxParent(), "Error", output->problem());
    if (!output->isOpen()) return showFailure(window.boxParent(), output->problem());
    wxYamahaAxkThreadSaveBinary thread(disk, mediumPath);
    thread.start(std::move(output));
    wxProgressDialog progress("Saving disk image", "", 100, window.boxParent(), ProgressStyle);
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
        if (thread.copied.kind == BrowseResult::Kind::Cancelled)
            return window.showStatus("Save cancelled: no file was left");
        window.showStatus("");
        return showFailure(window.boxParent(), thread.copied.message);
    }
    window.showStatus("Disk image saved: " + displayText(path));
    if (disk.unreadableBytes() > 0) {
        wxMessageDialog dialog(window.boxParent(), unreadableBlocksMessage(disk), "Warning",
                               wxOK | wxICON_EXCLAMATION);
        dialog.ShowModal();
    }
}

}  // namespace zeth
