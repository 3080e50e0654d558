// SPDX-License-Identifier: MIT
// "Export All Samples...": every sample below a node written as WAV files into a chosen folder,
// with the layout and names of the command-line tool's export-all, and on request its
// samplebanks and programs as instruments beside them.

#include <wx/control.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "browse/export_all.h"
#include "browse/node_commands.h"
#include "browse/sample_export.h"
#include "gui/export_all_dialog.h"
#include "gui/frame.h"
#include "image/file_image_base.h"

namespace zeth {

namespace {

constexpr long ExportProgressStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_AUTO_HIDE | wxPD_SMOOTH |
                                     wxPD_ELAPSED_TIME | wxPD_REMAINING_TIME;

// The file's path below the chosen folder, for the progress dialog, whose label would take a
// name's '&' for a mnemonic.
wxString pathBelow(const std::string& folder, const std::string& path) {
    return wxControl::EscapeMnemonics(
        displayText(path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size() + 1) : path));
}

}  // namespace

void wxYamahaAxkFrame::onExportAllSamples(wxCommandEvent&) {
    if (!currentNode || !canExportAllSamples(*currentNode)) return;
    // Opens on the folder and the choice used last (this run or before); a path can be typed.
    wxYamahaAxkExportAllDialog dialog(this, lastExportFolder, exportAllInstruments);
    if (dialog.ShowModal() != wxID_OK || dialog.folder().empty()) return;
    lastExportFolder = dialog.folder();
    exportAllInstruments = dialog.instruments();
    exportAllSamples(*currentNode, fileSystemPath(dialog.folder()), exportAllInstruments);
}

void wxYamahaAxkFrame::exportAllSamples(wxYamahaAxkTreeNode& node, const std::string& folder,
                                        std::optional<InstrumentFormat> instruments) {
    OpenedMedium* medium = browseTree.mediumOf(node);
    if (!medium) return;
    BatchExport batch(medium->path, folder, instruments);
    {
        wxBusyCursor busy;
        batch.gatherNode(node);  // what cannot be read is noted in the batch, not raised
    }
    BatchExportTotals totals;
    {
        // Cancel is looked at between files: a file is either written whole or not at all.
        const int total = int(std::max<size_t>(batch.jobs().size() + batch.instrumentJobs().size(), 1));
        wxProgressDialog progress("Exporting samples", "", total, this, ExportProgressStyle);
        totals = runBatchExport(batch, [&](size_t done, const std::string& nextPath) {
            return progress.Update(int(done), pathBelow(folder, nextPath));
        });
        progress.Update(total);
    }
    if (FileImageBase* source = medium->source()) totals.unreadableBytes = source->unreadableBytes();
    const bool clean = !totals.cancelled && totals.problems.empty() && totals.unreadableBytes == 0;
    wxMessageDialog summary(this, displayLines(batchExportSummary(totals, folder)), "Export All Samples",
                            wxOK | (clean ? wxICON_INFORMATION : wxICON_EXCLAMATION));
    summary.ShowModal();
    wxString status = wxString::Format("Exported %zu of %zu samples", totals.written, totals.gathered);
    if (totals.instrumentsGathered)
        status += wxString::Format(" and %zu of %zu instruments", totals.instrumentsWritten, totals.instrumentsGathered);
    SetStatusText(status + " to " + displayText(folder));
}

}  // namespace zeth
