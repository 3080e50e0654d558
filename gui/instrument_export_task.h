// SPDX-License-Identifier: MIT
#pragma once

#include <wx/event.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "browse/private_instrument_export.h"

namespace zeth {

class WindowServices;

// "Export as Instrument..." without stopping the window: the export runs on a thread of its
// own, on a second opening of the medium (PrivateInstrumentExport), while the status bar shows
// how far it is; Escape (or File > "Cancel Instrument Export") stops it and leaves no file.
// The outcome is handed, on the GUI thread, to whoever started it. One export at a time.
class wxYamahaAxkInstrumentExport : public wxEvtHandler {
public:
    static constexpr int ProgressPollMilliseconds = 100;

    using Ended = std::function<void(const Outcome<InstrumentFiles>&)>;

    // The progress goes on `window`'s status line; `ended` tells the outcome.
    wxYamahaAxkInstrumentExport(WindowServices& window, Ended ended);
    // An export under way is stopped (its files go) and its thread joined.
    ~wxYamahaAxkInstrumentExport() override;
    wxYamahaAxkInstrumentExport(const wxYamahaAxkInstrumentExport&) = delete;
    wxYamahaAxkInstrumentExport& operator=(const wxYamahaAxkInstrumentExport&) = delete;

    // Runs the prepared export; the caller made sure none is under way.
    void start(std::unique_ptr<PrivateInstrumentExport> prepared);
    // Stops the export under way and waits for its thread (one chunk of reading at most).
    void cancel();
    bool isBusy() const { return job != nullptr; }
    // Another export was asked for while this one is under way: the status bar says so, for a
    // few seconds instead of the progress.
    void refuseAnother();

private:
    // On the GUI thread once the export's thread has ended (or is about to).
    void ended(uint64_t request);
    void showProgress();

    WindowServices& window;
    Ended whenEnded;
    std::unique_ptr<PrivateInstrumentExport> job;
    std::thread worker;
    Outcome<InstrumentFiles> outcome;  // set by the worker before it ends
    uint64_t requests = 0;            // an answer from the thread of an earlier export is dropped
    std::chrono::steady_clock::time_point refusedAt;  // when another export was last refused
    wxTimer progressTimer;
};

}  // namespace zeth
