// SPDX-License-Identifier: MIT
#pragma once

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "browse/browse_result.h"

namespace zeth {

class HeldSampleWav;
class Pcm;
class StagedOutput;
class WindowServices;
class YamahaAxkSample;
class wxYamahaAxkPanelPane;

// "<what>… N %", the label a button shows while its command waits for reading or writing.
wxString progressLabel(const char* what, double fraction);

// "Export as .wav" of the selected sample without stopping the window. The audio comes from
// the picture's read of the sample (no second read of the medium): while that read is under way
// the export button shows "Reading… N %"; the file is then written on a thread of its own
// ("Writing… N %") and the outcome is told on the GUI thread, with the same status line and
// warnings as ever. A click on the button meanwhile, or leaving the sample while its audio is
// read, cancels; a cancelled export leaves no file.
class wxYamahaAxkSampleExport : public wxEvtHandler {
public:
    static constexpr int ProgressPollMilliseconds = 100;

    // The audio comes from `panel`'s picture and its progress shows on the panel's export button.
    wxYamahaAxkSampleExport(WindowServices& window, wxYamahaAxkPanelPane& panel);
    // A file still being written is stopped, and goes.
    ~wxYamahaAxkSampleExport() override;
    wxYamahaAxkSampleExport(const wxYamahaAxkSampleExport&) = delete;
    wxYamahaAxkSampleExport& operator=(const wxYamahaAxkSampleExport&) = delete;

    // Writes the window's shown sample into `outPath`, which the user has chosen. The output
    // is opened first: one that is refused (a file an open medium reads) or cannot be created
    // is told at once, and nothing is read.
    void start(YamahaAxkSample& sample, const std::string& outPath);
    // Stops waiting or writing; the status bar says so and no file is left.
    void cancel();
    bool isBusy() const { return stage != Stage::Idle; }
    bool waitsForAudio() const { return stage == Stage::Reading; }
    // Whether the export's progress is on the export button of the sample now shown.
    bool showsOnButton() const { return isBusy() && onButton; }

    // Called when the picture's read of the shown element ends.
    void audioReadEnded();
    // Called when the selection leaves the sample: a wait for its audio ends
    // (the picture stops reading it); a file being written goes on, its progress in the status bar.
    void sampleLeft();

private:
    enum class Stage { Idle, Reading, Writing };

    void write(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio);
    // The audio held on the GUI thread when the picture's read could not hold it (damaged data,
    // unreadable blocks): the core's read says why, or gives the audio with zeros and the warning.
    void writeHeldHere(YamahaAxkSample& sample);
    // On the GUI thread once the writing thread has ended (or is about to).
    void writingEnded(uint64_t request);
    void showProgress();
    // Back to idle: the button reads "Export as .wav" again, the status bar `status`.
    void finish(const wxString& status);
    YamahaAxkSample* shownSample();

    WindowServices& window;
    wxYamahaAxkPanelPane& panel;
    Stage stage = Stage::Idle;
    bool onButton = false;  // the exported sample is still the one shown
    std::string outPath;
    std::string warnings;  // bytes written as zeros, a loop left out: told once the file is written
    std::unique_ptr<StagedOutput> output;  // opened at the start, until the file is written
    std::unique_ptr<HeldSampleWav> wav;
    std::thread writer;
    std::atomic<bool> stopWriting{false};
    BrowseResult written;  // set by the writing thread before it ends
    uint64_t requests = 0;  // an answer from the thread of an earlier export is dropped
    wxTimer progressTimer;
};

}  // namespace zeth
