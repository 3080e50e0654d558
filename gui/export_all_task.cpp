// SPDX-License-Identifier: MIT
#include "gui/export_all_task.h"

#include <wx/control.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>

#include "browse/export_all.h"
#include "browse/opened_medium.h"
#include "gui/window_services.h"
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

void exportAllShowingProgress(WindowServices& window, OpenedMedium& medium, wxYamahaAxkTreeNode& node,
                              const std::string& folder, std::optional<InstrumentFormat> instruments) {
    BatchExport batch(medium.path, folder, instruments);
    {
        wxBusyCursor busy;
        batch.gatherNode(node);  // what cannot be read is noted in the batch, not raised
    }
    BatchExportTotals totals;
    {
        // Cancel is looked at between files: a file is either written whole or not at all.
        const int total = int(std::max<size_t>(batch.jobs().size() + batch.instrumentJobs().size(), 1));
        wxProgressDialog progress("Exporting samples", "", total, window.boxParent(), ExportProgressStyle);
        totals = runBatchExport(batch, [&](size_t done, const std::string& nextPath) {
            return progress.Update(int(done), pathBelow(folder, nextPath));
        });
        progress.Update(total);
    }
    if (FileImageBase* source = medium.source()) totals.unreadableBytes = source->unreadableBytes();
    const bool clean = !totals.cancelled && totals.problems.empty() && totals.unreadableBytes == 0;
    wxMessageDialog summary(window.boxParent(), displayLines(batchExportSummary(totals, folder)),
                            "Export All Samples", wxOK | (clean ? wxICON_INFORMATION : wxICON_EXCLAMATION));
    summary.ShowModal();
    wxString status = wxString::Format("Exported %zu of %zu samples", totals.written, totals.gathered);
    if (totals.instrumentsGathered)
        status += wxString::Format(" and %zu of %zu instruments", totals.instrumentsWritten, totals.instrumentsGathered);
    window.showStatus(status + " to " + displayText(folder));
}

}  // namespace zeth
