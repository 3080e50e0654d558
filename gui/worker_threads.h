// SPDX-License-Identifier: MIT
#pragma once

#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/playback.h"
#include "image/save_range.h"

namespace zeth {

class wxYamahaAxkFrame;
class YamahaAxkDisk;
class StagedOutput;
class Pcm;

// Copies a whole disk to an image file while the window shows the progress. Joinable: the
// window waits for it before it lets it go. The fields are shared with the GUI thread, each
// one written whole by one side.
class wxYamahaAxkThreadSaveBinary : public wxThread {
public:
    // The disk to copy is given here, on the GUI thread; raises the unexpected error when no
    // thread can be created.
    wxYamahaAxkThreadSaveBinary(wxYamahaAxkFrame* frame, YamahaAxkDisk& disk);
    ~wxYamahaAxkThreadSaveBinary() override;

    // Runs the copy into `opened`, an output opened on the GUI thread; raises the unexpected
    // error when the thread cannot run.
    void start(std::unique_ptr<StagedOutput> opened);
    bool TestDestroy() override { return stopRequested.load() == CopyStops || wxThread::TestDestroy(); }

    wxYamahaAxkFrame* frame;
    std::atomic<int> result{1};           // 1 until the copy returns, then 0 done, 1 failed or cancelled
    std::atomic<char> stopRequested{CopyGoesOn};  // set by the GUI thread to pause or cancel
    std::atomic<double> progress{0.0};    // fraction copied
    std::atomic<int> reason{0};           // errno of a failed copy; 0 when not known
    std::atomic<bool> refusal{false};     // the output was refused as it was put in place
    std::unique_ptr<StagedOutput> output;  // read by the GUI thread once the copy has ended

protected:
    ExitCode Entry() override;

private:
    YamahaAxkDisk& disk;
};

// Plays a sample's audio once, keeping it alive while it plays. The GUI thread asks it to stop
// through `stopRequested`; the button changes it asks for are made on the GUI thread.
class wxYamahaAxkThreadPlaySample : public wxThread {
public:
    wxYamahaAxkThreadPlaySample(wxYamahaAxkFrame* frame, std::shared_ptr<const Pcm> audio);
    ~wxYamahaAxkThreadPlaySample() override = default;

    void start();
    bool TestDestroy() override { return stopRequested.load() || wxThread::TestDestroy(); }
    bool isPlaying() const { return playing.load(); }

    wxYamahaAxkFrame* frame;
    std::atomic<int> result{1};  // 0 once the sample was played to its end or stopped
    std::atomic<bool> stopRequested{false};
    std::atomic<uint32_t> framesPlayed{0};

protected:
    ExitCode Entry() override;

private:
    std::shared_ptr<const Pcm> pcm;
    std::atomic<bool> playing{true};
};

}  // namespace zeth
