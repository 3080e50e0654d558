// SPDX-License-Identifier: MIT
#include "gui/instrument_export_task.h"

#include <system_error>

#include "browse/browse_node.h"
#include "gui/window_services.h"

namespace zeth {

namespace {

const char* const AnotherRefused = "An instrument is being exported already: wait for it, or press Esc to cancel it";
constexpr std::chrono::seconds RefusalShown{4};

}  // namespace

wxYamahaAxkInstrumentExport::wxYamahaAxkInstrumentExport(WindowServices& window, Ended ended)
    : window(window), whenEnded(std::move(ended)), progressTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showProgress(); });
}

wxYamahaAxkInstrumentExport::~wxYamahaAxkInstrumentExport() {
    progressTimer.Stop();
    if (job) job->progress.stop = true;
    if (worker.joinable()) worker.join();
}

void wxYamahaAxkInstrumentExport::start(std::unique_ptr<PrivateInstrumentExport> prepared) {
    if (isBusy() || !prepared) return;
    job = std::move(prepared);
    refusedAt = {};
    showProgress();
    progressTimer.Start(ProgressPollMilliseconds);
    const uint64_t request = ++requests;
    try {
        worker = std::thread([this, request] {
            outcome = job->run();
            CallAfter([this, request] { ended(request); });
        });
    } catch (const std::system_error&) {
        outcome = job->run();  // no thread to spare: exported here, the window waiting
        ended(request);
    }
}

void wxYamahaAxkInstrumentExport::cancel() {
    if (!job) return;
    job->progress.stop = true;
    if (worker.joinable()) worker.join();  // a stopped export removes its files before it ends
    ended(requests);
}

void wxYamahaAxkInstrumentExport::ended(uint64_t request) {
    if (request != requests || !job) return;
    if (worker.joinable()) worker.join();  // it has nothing left to do but end
    progressTimer.Stop();
    job.reset();
    whenEnded(outcome);
}

void wxYamahaAxkInstrumentExport::refuseAnother() {
    refusedAt = std::chrono::steady_clock::now();
    window.showStatus(AnotherRefused);
}

void wxYamahaAxkInstrumentExport::showProgress() {
    if (!job || std::chrono::steady_clock::now() - refusedAt < RefusalShown) return;
    const InstrumentExportProgress& progress = job->progress;
    wxString status = "Exporting instrument '" + displayText(fileNamePart(job->outputPath())) + "'";
    const uint32_t count = progress.sampleCount.load(), read = progress.samplesRead.load();
    if (count > 0 && read < count)
        status += wxString::Format(": %u of %u samples read, %d %%", read, count, int(progress.fractionRead() * 100));
    else if (count > 0)
        status += ": writing the files";
    window.showStatus(status + " (Esc cancels)");
}

}  // namespace zeth
