// SPDX-License-Identifier: MIT
#include "gui/export_all_task.h"

#include <wx/control.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/utils.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "browse/export_all.h"
#include "browse/shelf_export.h"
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

// How far a shelf export is, told from its jobs and read by the progress dialog; a stop asked
// for there ends the export between files.
class ShelfProgressState : public ShelfListener {
public:
    void mediumStarted(const ShelfMedium& medium) override {
        const std::lock_guard<std::mutex> hold(mutex);
        current = medium.path;
    }
    void mediumDone(const ShelfMedium&, const MediumRecord&) override { ++done; }
    bool keepGoing() override { return !stopAsked.load(); }

    std::string currentMedium() {
        const std::lock_guard<std::mutex> hold(mutex);
        return current;
    }

    std::atomic<size_t> done{0};
    std::atomic<bool> stopAsked{false};
    std::atomic<bool> finished{false};

private:
    std::mutex mutex;
    std::string current;
};

// A thread joined however the scope ends.
class JoinedThread {
public:
    template <class Work>
    explicit JoinedThread(Work work) : thread(std::move(work)) {}
    ~JoinedThread() { thread.join(); }
    JoinedThread(const JoinedThread&) = delete;
    JoinedThread& operator=(const JoinedThread&) = delete;

private:
    std::thread thread;
};

constexpr int ProgressTickMs = 40;
constexpr size_t ShownReasons = 10;

// The summary, then what went wrong with the media that are not whole.
std::string shelfSummaryWithReasons(const ShelfReport& report, const std::string& folder) {
    std::string text = shelfSummary(report, folder);
    size_t shown = 0;
    for (const MediumRecord& record : report.records) {
        if (record.result != ShelfStatus::Partly && record.result != ShelfStatus::Failed) continue;
        for (const std::string& reason : record.reasons)
            if (shown++ < ShownReasons) text += (shown == 1 ? "\n\n" : "\n") + reason;
    }
    if (shown > ShownReasons) text += "\n(and " + std::to_string(shown - ShownReasons) + " more)";
    return text;
}

ShelfReport runShelfShowingProgress(WindowServices& window, const ShelfPlan& plan, const std::string& mediaFolder,
                                    const std::string& folder, const ShelfRun& run) {
    ShelfProgressState state;
    ShelfReport report;
    const int total = int(std::max<size_t>(plan.media.size(), 1));
    wxProgressDialog progress("Exporting media", "", total, window.boxParent(), ExportProgressStyle);
    {
        const JoinedThread worker([&] {
            report = exportShelf(plan, folder, run, state);
            state.finished = true;
        });
        while (!state.finished) {
            if (!progress.Update(int(std::min<size_t>(state.done, size_t(total))), pathBelow(mediaFolder, state.currentMedium())))
                state.stopAsked = true;
            wxMilliSleep(ProgressTickMs);
        }
    }
    progress.Update(total);
    return report;
}

}  // namespace

void exportShelfShowingProgress(WindowServices& window, const std::string& mediaFolder, const std::string& folder,
                                std::optional<InstrumentFormat> instruments) {
    ShelfPlan plan;
    {
        wxBusyCursor busy;
        plan = planShelf({mediaFolder}, folder);
    }
    ShelfRun run;
    run.options.instruments = instruments;
    run.jobs = std::max(1u, std::thread::hardware_concurrency());
    const ShelfReport report = runShelfShowingProgress(window, plan, mediaFolder, folder, run);
    wxMessageDialog summary(window.boxParent(), displayLines(shelfSummaryWithReasons(report, folder)),
                            "Export All Samples", wxOK | (report.whole() ? wxICON_INFORMATION : wxICON_EXCLAMATION));
    summary.ShowModal();
    window.showStatus(wxString::Format("Exported %zu media (%zu unchanged since the last export) to ", report.records.size(),
                                       report.count(ShelfStatus::SkippedUnchanged)) +
                      displayText(folder));
}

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
