// SPDX-License-Identifier: MIT
#include "gui/new_medium_write.h"

#include <wx/progdlg.h>
#include <wx/utils.h>

#include <atomic>
#include <thread>

#include "browse/output_guard.h"
#include "gui/window_services.h"

namespace zeth {

namespace {

constexpr int ProgressPollMilliseconds = 100;
constexpr long ProgressStyle = wxPD_CAN_ABORT | wxPD_APP_MODAL | wxPD_SMOOTH | wxPD_REMAINING_TIME | wxPD_AUTO_HIDE;

// The write on a thread of its own, joined on every way out.
class WriteThread {
public:
    WriteThread(NewMediumDraft draft, std::unique_ptr<StagedOutput> output)
        : draft(std::move(draft)), output(std::move(output)) {
        thread = std::thread([this] { run(); });
    }
    ~WriteThread() { join(); }
    WriteThread(const WriteThread&) = delete;
    WriteThread& operator=(const WriteThread&) = delete;

    void join() {
        if (thread.joinable()) thread.join();
    }
    bool finished() const { return ended.load(); }

    NewMediumProgress progress;
    BrowseResult result;  // read once joined
    std::vector<std::string> notes;

private:
    void run() {
        result = writeNewMedium(draft, *output, progress, notes);  // committed when whole
        output.reset();  // a write that failed or stopped leaves nothing
        ended = true;
    }

    const NewMediumDraft draft;
    std::unique_ptr<StagedOutput> output;
    std::atomic<bool> ended{false};
    std::thread thread;
};

}  // namespace

BrowseResult writeNewMediumShowingProgress(WindowServices& window, const NewMediumDraft& draft,
                                           const std::string& path, std::vector<std::string>& notes) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) return output.result();
    const char* title = draft.kind == DraftKind::Floppy ? "Writing floppy image" : "Writing disk image";
    WriteThread writing(draft, std::move(output.value));
    {
        wxProgressDialog progress(title, "Writing the new medium...", 100, window.boxParent(), ProgressStyle);
        while (!writing.finished()) {
            wxMilliSleep(ProgressPollMilliseconds);
            if (!progress.Update(int(writing.progress.fraction.load() * 100))) writing.progress.stop = true;
        }
    }
    writing.join();
    notes = writing.notes;
    if (writing.result.kind == BrowseResult::Kind::Cancelled)
        return BrowseResult::cancelled("Writing cancelled: no file was left.");
    return writing.result;
}

}  // namespace zeth
