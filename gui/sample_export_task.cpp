// SPDX-License-Identifier: MIT
#include "gui/sample_export_task.h"

#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <system_error>

#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "gui/panel_pane.h"
#include "gui/window_services.h"

namespace zeth {

namespace {

const char* const ExportLabel = "Export as .wav";
const char* const ExportCancelled = "Export cancelled: nothing was written";

// The status line after an export that failed: its sentence's first line (the box says the rest).
wxString failedStatus(const std::string& why) {
    return "Not exported: " + displayText(why.substr(0, why.find('\n')));
}

}  // namespace

wxString progressLabel(const char* what, double fraction) {
    return wxString::FromUTF8(what) + wxString::FromUTF8("\u2026 ") + wxString::Format("%d %%", int(fraction * 100));
}

wxYamahaAxkSampleExport::wxYamahaAxkSampleExport(WindowServices& window, wxYamahaAxkPanelPane& panel)
    : window(window), panel(panel), progressTimer(this) {
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showProgress(); });
}

wxYamahaAxkSampleExport::~wxYamahaAxkSampleExport() {
    progressTimer.Stop();
    stopWriting = true;
    if (writer.joinable()) writer.join();
}

void wxYamahaAxkSampleExport::start(YamahaAxkSample& sample, const std::string& path) {
    if (isBusy()) return;
    Outcome<std::unique_ptr<StagedOutput>> opened = openOutput(path);
    if (!opened.ok()) {
        window.showStatus(failedStatus(opened.message));  // no earlier export's progress stays there
        return window.showResult("Error", opened.result());
    }
    output = std::move(opened.value);
    outPath = path;
    onButton = true;
    if (std::shared_ptr<const Pcm> audio = panel.shownAudio()) return write(sample, std::move(audio));
    // A picture kept from an earlier visit has no audio with it: it is read again.
    if (panel.audioReadFraction() < 0) panel.readShownAudioAgain();
    if (panel.audioReadFraction() < 0) return writeHeldHere(sample);
    stage = Stage::Reading;
    window.showStatus("Exporting: " + displayText(outPath));
    showProgress();
    progressTimer.Start(ProgressPollMilliseconds);
}

void wxYamahaAxkSampleExport::audioReadEnded() {
    if (stage != Stage::Reading) return;
    YamahaAxkSample* sample = shownSample();
    if (!sample) return finish(ExportCancelled);
    if (std::shared_ptr<const Pcm> audio = panel.shownAudio()) return write(*sample, std::move(audio));
    writeHeldHere(*sample);
}

void wxYamahaAxkSampleExport::writeHeldHere(YamahaAxkSample& sample) {
    bool held = false;
    {
        wxBusyCursor busy;
        held = window.guardReading(window.shownNode(), [&] { sample.holdWaveformData(); });
    }
    if (!held) return finish(failedStatus("the sample's audio could not be read"));
    write(sample, sample.heldPcm());
}

void wxYamahaAxkSampleExport::write(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio) {
    Outcome<std::unique_ptr<HeldSampleWav>> prepared = HeldSampleWav::prepare(sample, std::move(audio), std::move(output));
    if (!prepared.ok()) {
        finish(failedStatus(prepared.message));
        window.showResult("Error", prepared.result());
        return;
    }
    wav = std::move(prepared.value);
    // Both are known now, on the thread that owns the sample; the writing touches neither.
    warnings = unreadableSampleWarning(sample);
    if (!wav->droppedLoop().empty()) warnings += (warnings.empty() ? "" : "\n") + wav->droppedLoop();
    stage = Stage::Writing;
    stopWriting = false;
    window.showStatus("Exporting: " + displayText(outPath));
    showProgress();
    progressTimer.Start(ProgressPollMilliseconds);
    const uint64_t request = ++requests;
    try {
        writer = std::thread([this, request] {
            written = wav->write(stopWriting);
            CallAfter([this, request] { writingEnded(request); });
        });
    } catch (const std::system_error&) {
        written = wav->write(stopWriting);  // no thread to spare: written here
        writingEnded(request);
    }
}

void wxYamahaAxkSampleExport::writingEnded(uint64_t request) {
    if (request != requests || stage != Stage::Writing) return;
    if (writer.joinable()) writer.join();  // it has nothing left to do but end
    wav.reset();
    // A write that ended before it saw the stop is whole and stays.
    if (!written.ok() && stopWriting.load()) return finish(ExportCancelled);
    if (!written.ok()) {
        finish(failedStatus(written.message));
        window.showResult("Error", written);
        return;
    }
    finish("Exported: " + displayText(outPath));
    if (!warnings.empty()) {
        wxMessageDialog box(window.boxParent(), displayText(warnings), "Warning", wxOK | wxICON_EXCLAMATION);
        box.ShowModal();
    }
}

void wxYamahaAxkSampleExport::cancel() {
    if (stage == Stage::Reading) return finish(ExportCancelled);
    if (stage != Stage::Writing) return;
    stopWriting = true;
    if (writer.joinable()) writer.join();  // a stopped write removes its file before it ends
    writingEnded(requests);
}

void wxYamahaAxkSampleExport::sampleLeft() {
    if (stage == Stage::Reading) return cancel();
    if (!showsOnButton()) return;
    onButton = false;
    panel.setExportLabel(ExportLabel);
}

void wxYamahaAxkSampleExport::showProgress() {
    if (!isBusy()) return;
    const bool reading = stage == Stage::Reading;
    const double fraction = reading ? panel.audioReadFraction() : wav->fractionWritten();
    if (fraction < 0) return;
    const wxString label = progressLabel(reading ? "Reading" : "Writing", fraction);
    if (onButton) panel.setExportLabel(label);
    window.showStatus("Exporting " + displayText(outPath) + ": " + label);
}

void wxYamahaAxkSampleExport::finish(const wxString& status) {
    progressTimer.Stop();
    output.reset();  // an export that never wrote leaves no file
    stage = Stage::Idle;
    if (onButton) panel.setExportLabel(ExportLabel);
    onButton = false;
    if (!status.empty()) window.showStatus(status);
}

YamahaAxkSample* wxYamahaAxkSampleExport::shownSample() {
    wxYamahaAxkTreeNode* node = window.shownNode();
    return node ? sampleOfNode(*node) : nullptr;
}

}  // namespace zeth
