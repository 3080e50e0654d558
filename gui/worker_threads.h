// SPDX-License-Identifier: MIT
#pragma once

#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "audio/playback.h"
#include "browse/browse_result.h"
#include "browse/disk_copy.h"

namespace zeth {

class wxYamahaAxkFrame;
class YamahaAxkDisk;
class StagedOutput;
class Pcm;

// Copies a whole disk to an image file while the window shows the progress. Joinable: the
// window waits for it before it lets it go. `progress` and `finished` are shared with the GUI
// thread, each written whole by one side; `copied` is read once the thread has ended.
class wxYamahaAxkThreadSaveBinary : public wxThread {
public:
    // The disk to copy, and the path of the medium it is read from, are given here, on the GUI
    // thread; raises the unexpected error when no thread can be created.
    wxYamahaAxkThreadSaveBinary(YamahaAxkDisk& disk, std::string mediumPath);
    ~wxYamahaAxkThreadSaveBinary() override;

    // Runs the copy into `opened`, an output opened on the GUI thread; raises the unexpected
    // error when the thread cannot run.
    void start(std::unique_ptr<StagedOutput> opened);
    bool TestDestroy() override { return progress.stop.load() == CopyStops || wxThread::TestDestroy(); }

    DiskCopyProgress progress;           // the GUI thread sets `stop` to pause or cancel
    std::atomic<bool> finished{false};   // the copy has returned
    BrowseResult copied;                 // how it ended, once the thread has ended

protected:
    ExitCode Entry() override;

private:
    YamahaAxkDisk& disk;
    std::string mediumPath;
    std::unique_ptr<StagedOutput> output;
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
