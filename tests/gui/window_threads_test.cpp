// SPDX-License-Identifier: MIT
// The window's worker threads driven as a user drives them, on a private X display: saving a
// disk image under the progress dialog (cancel, failures, unreadable blocks), listening to a
// sample on a PulseAudio server of the test's own, and exporting a sample.

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/dataobj.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/pcm.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/drag_out.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"
#include "tests/failing_disk_image.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/pulse_server.h"
#include "tests/slow_disk_image.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::FailingDiskImage;
using testsupport::MonitorRecording;
using testsupport::noise;
using testsupport::NullSink;
using testsupport::PulseServer;
using testsupport::SlowDiskImage;


const NullSink Mono22050{"mono22050", 22050, 1};

const std::vector<int16_t> ShortFrames = noise(5000, 1);     // under a quarter of a second
const std::vector<int16_t> LongFrames = noise(22050 * 8, 2);  // eight seconds
const std::vector<int16_t> HugeFrames = noise(1500000, 3);    // 3 MB of data, held in 12 chunks
// A drive slower than a ZIP drive, so that holding the huge sample takes about 1.5 s.
constexpr double SlowDriveBytesPerSecond = 2e6;
// A drive so slow that reading the long sample (352,800 bytes) takes about 1.8 s of its 8.
constexpr double VerySlowDriveBytesPerSecond = 200e3;

testmedia::Volume soundsVolume() {
    testmedia::Volume sounds("Sounds");
    sounds.addWaveform("Short", 22050, ShortFrames);
    sounds.addWaveform("Long", 22050, LongFrames);
    sounds.addSample(testmedia::monoSample("Short", "Short", 22050));
    sounds.addSample(testmedia::monoSample("Long", "Long", 22050));
    sounds.addWaveform("Huge", 22050, HugeFrames);
    sounds.addSample(testmedia::monoSample("Huge", "Huge", 22050));
    return sounds;
}

struct Shown {
    std::string caption;
    std::string message;
};

// Answers every modal dialog at once, as a user would: message boxes are recorded and get
// OK, the cancel question gets `cancelAnswer`, a file dialog gets `chosenPath`.
class ModalAnswers : public wxModalDialogHook {
public:
    ModalAnswers() { Register(); }
    ~ModalAnswers() override { Unregister(); }

    std::vector<Shown> boxes;
    int cancelAnswer = wxID_NO;
    std::atomic<bool> cancelAsked{false};     // read by the save thread
    std::atomic<bool> cancelAnswered{false};  // read by the save thread
    std::function<void()> whileAsked;         // runs while the cancel question is open
    std::string chosenPath;
    bool progressWaited = false;  // a progress dialog waited at its end for a click

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            choosePath(*files, chosenPath);
            return wxID_OK;
        }
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) {
            progressWaited = progressWaited || dynamic_cast<wxGenericProgressDialog*>(dialog) != nullptr;
            return wxID_OK;
        }
        boxes.push_back({box->GetTitle().utf8_string(), box->GetMessage().utf8_string()});
        if (boxes.back().caption != "Cancel...") return wxID_OK;
        cancelAsked = true;
        if (whileAsked) whileAsked();
        cancelAnswered = true;
        return cancelAnswer;
    }
    void Exit(wxDialog*) override {}
};

// Presses the Cancel button of the progress dialog once it is open. The dialog runs no modal
// loop of its own (the save loop updates it), so a timer, which runs while an update lets
// events through, looks for it.
class CancelPresser : public wxTimer {
public:
    CancelPresser() { Start(20); }
    int presses = 0;

    void Notify() override {
        for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext()) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(node->GetData());
            wxWindow* cancel = progress ? progress->FindWindow(wxID_CANCEL) : nullptr;
            if (!cancel || !cancel->IsEnabled()) continue;
            wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
            click.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(click);
            ++presses;
            Stop();
            return;
        }
    }
};

// Waits on the calling thread until `condition` holds or `limit` has passed.
bool waitUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class WindowThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Disk disk;
        testmedia::Partition partition;
        partition.name = "SYSTEM";
        testmedia::addVolumes(partition, {soundsVolume()});
        disk.partitions = {partition};
        // Past the end of the partition the image goes on (sparse) for more than one of the
        // kernel copy's 8 MiB chunks, so that a cancel has a chunk boundary to stop at.
        disk.imageBytes = 12u << 20;
        testmedia::writeDisk(disk, *dir + "/disk.bin");
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        frame = openMainWindow();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        processPendingEvents();
    }

    static std::string diskPath() { return *dir + "/disk.bin"; }
    static std::string diskBytes() { return testsupport::readFile(diskPath()); }

    long rowNamed(const std::string& name) { return zeth::rowNamed(*frame, name); }
    void selectRow(const std::string& name) { zeth::selectRow(*frame, name); }
    void activateRow(const std::string& name) { zeth::activateRow(*frame, name); }

    // Opens the test disk; with `failing`, the window reads a fresh copy of it through that
    // stand-in for a medium with bad sectors (a file already open is not opened again).
    // The disk becomes the current node, as when the user selects it.
    void openDisk(std::unique_ptr<FailingDiskImage> failing = nullptr) {
        std::string path = diskPath();
        if (failing) {
            path = testsupport::makeTempDir() + "/disk.bin";
            testsupport::writeFile(path, diskBytes());
        }
        ASSERT_EQ(0, frame->openDiskImage(path));
        wxYamahaAxkTreeNode* opened = frame->browsing().alreadyOpen(path);
        ASSERT_NE(nullptr, opened);
        if (failing) {
            // The disk is opened again on the stand-in: the partitions it read at the open
            // (to see whether the image is truncated) go with the old byte source.
            OpenedMedium* medium = frame->browsing().mediumOf(*opened);
            ASSERT_NE(nullptr, medium);
            ASSERT_EQ(0, failing->openFile(path.c_str()));
            ASSERT_EQ(0, medium->disk->openSource(std::move(failing)));
        }
        frame->tree().selectAndExpand(*opened);
        processPendingEvents();
        ASSERT_EQ(opened, frame->shownNode());
    }
    void showSamples() {
        openDisk();
        activateRow("Partition A : 'SYSTEM'");
        activateRow("Vol : 'Sounds'");
        activateRow("Samples");
    }

    // The test disk's samples listed from a copy on a slow drive; `bytesRead` counts what is
    // read from that drive.
    void showSamplesOnSlowDrive(std::shared_ptr<std::atomic<uint64_t>>& bytesRead,
                                double bytesPerSecond = SlowDriveBytesPerSecond,
                                std::vector<ByteRange> badSectors = {}, int readError = EIO) {
        auto slow = std::make_unique<SlowDiskImage>(bytesPerSecond);
        bytesRead = slow->bytesRead;
        slow->failing = std::move(badSectors);
        slow->readError = readError;
        openDisk(std::move(slow));
        activateRow("Partition A : 'SYSTEM'");
        activateRow("Vol : 'Sounds'");
        activateRow("Samples");
    }
    // The percentage a "Reading… N %" label shows, or -1 for any other label.
    static int readingPercent(const std::string& label) {
        const std::string prefix = "Reading\u2026 ";
        int percent = -1;
        if (label.compare(0, prefix.size(), prefix) != 0) return -1;
        if (std::sscanf(label.c_str() + prefix.size(), "%d %%", &percent) != 1) return -1;
        return percent;
    }

    // Export as .wav of the selected sample into the path `answers` gives, to its end.
    void exportSelected(ModalAnswers& answers, const std::string& path) {
        answers.chosenPath = path;
        frame->exportSample(*frame->currentSample());
        ASSERT_TRUE(processEventsUntil([&] { return !frame->sampleExportTask().isBusy(); }, std::chrono::seconds(20)));
    }
    void clickExport() {
        wxCommandEvent click(wxEVT_BUTTON, frame->panel().exportButton()->GetId());
        click.SetEventObject(frame->panel().exportButton());
        frame->panel().exportButton()->GetEventHandler()->ProcessEvent(click);
    }
    std::string exportLabel() { return frame->panel().exportButton()->GetLabel().utf8_string(); }
    std::string statusText() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    void clickListen() {
        wxCommandEvent click(wxEVT_BUTTON, frame->panel().listenButton()->GetId());
        click.SetEventObject(frame->panel().listenButton());
        frame->panel().listenButton()->GetEventHandler()->ProcessEvent(click);
    }
    std::string listenLabel() { return frame->panel().listenButton()->GetLabel().utf8_string(); }
    // Lets the window handle its events until `condition` holds; false after `limit`.
    bool processEventsUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
        return zeth::processEventsUntil(condition, limit);
    }

    static std::string* dir;
    wxYamahaAxkFrame* frame = nullptr;
};

std::string* WindowThreadsTest::dir = nullptr;

// ---- Save Disk Image ----

TEST_F(WindowThreadsTest, SavesAByteForByteCopyOfTheDisk) {
    openDisk();
    ModalAnswers answers;
    const std::string out = testsupport::makeTempDir() + "/copy.bin";
    frame->saveDiskImage(out);
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_TRUE(testsupport::readFile(out) == diskBytes());
    EXPECT_EQ("Disk image saved: " + out, frame->GetStatusBar()->GetStatusText().utf8_string());
}

TEST_F(WindowThreadsTest, RefusesToSaveOntoTheDiskItselfAndLeavesItIntact) {
    const std::string before = diskBytes();
    const std::string link = testsupport::makeTempDir() + "/link.bin";
    ASSERT_EQ(0, symlink(diskPath().c_str(), link.c_str()));
    openDisk();
    for (const std::string& out : {diskPath(), link}) {
        SCOPED_TRACE(out);
        ModalAnswers answers;
        frame->saveDiskImage(out);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ("Error", answers.boxes[0].caption);
        EXPECT_EQ("'" + out + "' is a medium open in this program ('" + diskPath() +
                      "'); nothing was written. Choose another file.",
                  answers.boxes[0].message);
        EXPECT_TRUE(diskBytes() == before);
    }
}

TEST_F(WindowThreadsTest, AnOutputThatCannotBeCreatedSaysWhy) {
    openDisk();
    ModalAnswers answers;
    const std::string out = testsupport::makeTempDir() + "/no such folder/copy.bin";
    frame->saveDiskImage(out);
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("Error", answers.boxes[0].caption);
    EXPECT_EQ("Operation failed!\n\nCould not write '" + out + "': No such file or directory", answers.boxes[0].message);
    EXPECT_EQ("", frame->GetStatusBar()->GetStatusText().utf8_string());
}

// The copy's first chunk is held until the cancel question is open; while it stays open (half a
// second here) no further chunk is started. "Yes" then stops the copy and removes its file,
// "No" lets it go on to a whole copy.
TEST_F(WindowThreadsTest, TheCancelQuestionPausesTheCopy) {
    constexpr uint64_t SecondChunk = 8u << 20;  // where the kernel copy's second chunk starts
    struct Case {
        int answer;
        std::vector<std::string> messages;
        bool completeCopy;
    };
    // One question and no more boxes: the progress closes by itself, the status line says how it ended.
    const Case cases[] = {
        {wxID_NO, {"Are you sure you want to cancel?"}, true},
        {wxID_YES, {"Are you sure you want to cancel?"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer == wxID_YES ? "Yes" : "No");
        ModalAnswers answers;
        answers.cancelAnswer = c.answer;
        std::atomic<uint64_t> furthest{0};
        auto medium = std::make_unique<FailingDiskImage>();
        medium->beforeKernelCopy = [&](uint64_t offset) {
            if (offset == 0) waitUntil([&] { return answers.cancelAsked.load(); }, std::chrono::seconds(20));
            furthest = std::max(furthest.load(), offset);
        };
        bool movedWhileAsked = true;
        answers.whileAsked = [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            movedWhileAsked = furthest.load() >= SecondChunk;
        };
        openDisk(std::move(medium));
        const std::string out = testsupport::makeTempDir() + "/copy.bin";
        CancelPresser presser;
        frame->saveDiskImage(out);
        EXPECT_EQ(1, presser.presses);
        EXPECT_FALSE(movedWhileAsked);
        std::vector<std::string> messages;
        for (const Shown& box : answers.boxes) messages.push_back(box.message);
        EXPECT_EQ(c.messages, messages);
        ASSERT_FALSE(answers.boxes.empty());
        EXPECT_EQ("Cancel...", answers.boxes[0].caption);
        EXPECT_FALSE(answers.progressWaited) << "the progress waited to be closed";
        for (wxWindow* window : wxTopLevelWindows)
            EXPECT_FALSE(dynamic_cast<wxGenericProgressDialog*>(window) && window->IsShown());
        const std::string status = frame->GetStatusBar()->GetStatusText().utf8_string();
        if (c.completeCopy) {
            EXPECT_TRUE(testsupport::readFile(out) == diskBytes());
            EXPECT_EQ("Disk image saved: " + out, status);
        } else {
            EXPECT_FALSE(std::filesystem::exists(out)) << "a cancelled copy leaves no partial file";
            EXPECT_EQ("Save cancelled: no file was left", status);
        }
    }
}

// A failing drive may have many bad blocks: the message names the first ten.
TEST_F(WindowThreadsTest, UnreadableBlocksAreWrittenAsZerosAndNamedAfterTheCopy) {
    constexpr uint64_t Block = DiskImage::FileBlockSize;
    struct Case {
        const char* name;
        size_t badBlocks;  // every third block from the middle of the disk on
        std::string tail;  // the message's last line
    };
    const Case cases[] = {{"one", 1, ""}, {"twelve", 12, "and 2 more range(s)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected = diskBytes();
        const uint64_t firstBlock = expected.size() / 2 / Block;
        ASSERT_LT((firstBlock + 3 * c.badBlocks) * Block, expected.size());
        auto medium = std::make_unique<FailingDiskImage>();
        std::string message =
            std::to_string(c.badBlocks * Block) + " byte(s) could not be read and were written as zeros.";
        for (size_t i = 0; i < c.badBlocks; ++i) {
            const uint64_t start = (firstBlock + 3 * i) * Block;
            medium->failing.push_back({start + 5, 1});  // one byte loses its whole block
            expected.replace(start, Block, Block, '\0');
            if (i < 10) message += "\nbytes " + std::to_string(start) + " to " + std::to_string(start + Block - 1);
        }
        if (!c.tail.empty()) message += "\n" + c.tail;
        openDisk(std::move(medium));
        ModalAnswers answers;
        const std::string out = testsupport::makeTempDir() + "/copy.bin";
        frame->saveDiskImage(out);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ("Warning", answers.boxes[0].caption);
        EXPECT_EQ(message, answers.boxes[0].message);
        EXPECT_TRUE(testsupport::readFile(out) == expected);
    }
}

// ---- Export as .wav ----

TEST_F(WindowThreadsTest, ExportWritesWhatTheToolWritesAndNeverOntoTheDisk) {
    showSamples();
    selectRow("Short");
    YamahaAxkSample* sample = frame->currentSample();
    ASSERT_NE(nullptr, sample);
    const std::string folder = testsupport::makeTempDir();
    std::string toolError;
    ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_CLI_PATH) + " export '" + diskPath() +
                                             "' A/Sounds/Samples/Short '" + folder + "/tool.wav'",
                                         nullptr, &toolError))
        << toolError;

    ModalAnswers answers;
    exportSelected(answers, folder + "/window.wav");
    EXPECT_EQ("Exported: " + folder + "/window.wav", statusText());
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    const std::string written = testsupport::readFile(folder + "/window.wav");
    EXPECT_GT(written.size(), 2 * ShortFrames.size());
    EXPECT_TRUE(written == testsupport::readFile(folder + "/tool.wav"));

    const std::string before = diskBytes();
    exportSelected(answers, diskPath());
    ASSERT_EQ(1u, answers.boxes.size());
    EXPECT_EQ("Error", answers.boxes[0].caption);
    EXPECT_EQ("'" + diskPath() + "' is a medium open in this program ('" + diskPath() +
                  "'); nothing was written. Choose another file.",
              answers.boxes[0].message);
    EXPECT_TRUE(diskBytes() == before);
}

TEST_F(WindowThreadsTest, AFailedExportSaysSoOnTheStatusLine) {
    showSamples();
    selectRow("Short");
    const std::string folder = testsupport::makeTempDir();
    struct Case {
        std::string out;
        std::string status;
    };
    const Case cases[] = {
        {folder + "/no such folder/warm.wav", "Not exported: "},
        {diskPath(), "Not exported: '" + diskPath() + "' is a medium open in this program ('" + diskPath() +
                         "'); nothing was written. Choose another file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        ModalAnswers answers;
        // Past the save dialog, which would not take a folder that is not there.
        frame->sampleExportTask().start(*frame->currentSample(), c.out);
        ASSERT_TRUE(processEventsUntil([&] { return !frame->sampleExportTask().isBusy(); }, std::chrono::seconds(20)));
        EXPECT_EQ(0u, statusText().find(c.status)) << statusText();
        EXPECT_EQ(std::string::npos, statusText().find("Exporting")) << statusText();
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ("Error", answers.boxes[0].caption);
        EXPECT_FALSE(std::filesystem::exists(folder + "/no such folder"));
    }
}

// A bad block inside a sample's waveform: the export is written (zeros for the lost bytes) and
// then the user is told how many bytes could not be read, as the tool tells it.
TEST_F(WindowThreadsTest, ExportWarnsOfBytesThatCouldNotBeRead) {
    std::string frames;
    for (size_t i = 0; i < 16; ++i) {
        frames += char(uint16_t(ShortFrames[i]) >> 8);
        frames += char(uint16_t(ShortFrames[i]) & 0xff);
    }
    const size_t data = diskBytes().find(frames);
    ASSERT_NE(std::string::npos, data);
    auto medium = std::make_unique<FailingDiskImage>();
    medium->failing.push_back({data + 4096, 1});  // one byte loses its whole block
    openDisk(std::move(medium));
    activateRow("Partition A : 'SYSTEM'");
    activateRow("Vol : 'Sounds'");
    activateRow("Samples");
    struct Case {
        const char* sample;
        bool warned;
    };
    for (const Case& c : {Case{"Short", true}, Case{"Long", false}}) {
        SCOPED_TRACE(c.sample);
        selectRow(c.sample);
        ModalAnswers answers;
        exportSelected(answers, testsupport::makeTempDir() + "/out.wav");
        EXPECT_TRUE(std::filesystem::exists(answers.chosenPath));
        ASSERT_EQ(c.warned ? 1u : 0u, answers.boxes.size());
        if (c.warned) {
            EXPECT_EQ("Warning", answers.boxes[0].caption);
            EXPECT_EQ(std::to_string(DiskImage::FileBlockSize) + " byte(s) of '" + c.sample +
                          "' could not be read and were written as zeros.",
                      answers.boxes[0].message);
        }
    }
}

// Every medium the window has open is refused as an output, not only the one selected: a save,
// an export and Export All leave the other image as it was.
TEST_F(WindowThreadsTest, NoOpenMediumBecomesTheOutputOfASaveOrAnExport) {
    const std::string folder = testsupport::makeTempDir();
    // The other image lies where Export All would write a sample: inside the chosen folder.
    const std::string victim = folder + "/A - SYSTEM/Sounds/Short.wav";
    std::filesystem::create_directories(folder + "/A - SYSTEM/Sounds");
    testsupport::writeFile(victim, diskBytes());
    ASSERT_EQ(0, frame->openDiskImage(victim));
    showSamples();
    const std::string victimBytes = testsupport::readFile(victim);
    const std::string refusal =
        "'" + victim + "' is a medium open in this program ('" + victim + "'); nothing was written. Choose another file.";

    wxYamahaAxkTreeNode* disk = frame->shownNode()->parentNode->parentNode->parentNode;
    ASSERT_EQ(nullptr, disk->parentNode->parentNode);  // below "Disk Images"
    {
        ModalAnswers answers;
        frame->fillFileList(disk);
        frame->setCurrentNode(disk);
        frame->saveDiskImage(victim);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ(refusal, answers.boxes[0].message);
    }
    EXPECT_TRUE(testsupport::readFile(victim) == victimBytes);
    {
        showSamples();
        selectRow("Short");
        ModalAnswers answers;
        exportSelected(answers, victim);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_EQ(refusal, answers.boxes[0].message);
    }
    EXPECT_TRUE(testsupport::readFile(victim) == victimBytes);
    {
        ModalAnswers answers;
        frame->exportAllSamples(*disk, folder);
        ASSERT_EQ(1u, answers.boxes.size());
        EXPECT_NE(std::string::npos, answers.boxes[0].message.find("Written: 2 of 3 samples")) << answers.boxes[0].message;
        EXPECT_NE(std::string::npos, answers.boxes[0].message.find(refusal)) << answers.boxes[0].message;
    }
    EXPECT_TRUE(testsupport::readFile(victim) == victimBytes);
    EXPECT_TRUE(std::filesystem::exists(folder + "/A - SYSTEM/Sounds/Long.wav"));
}

// ---- Listen ----

// On a slow drive, Export as .wav waits for the picture's read with the window going on and the
// button showing the read; the file is written from that one read, and a second export from
// the audio already held reads nothing of the drive.
TEST_F(WindowThreadsTest, ExportOnASlowDriveWritesFromThePicturesReadWhileTheWindowGoesOn) {
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead);
    const std::string folder = testsupport::makeTempDir();
    std::string toolError;
    ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_CLI_PATH) + " export '" + diskPath() +
                                             "' A/Sounds/Samples/Huge '" + folder + "/tool.wav'",
                                         nullptr, &toolError))
        << toolError;
    const uint64_t before = bytesRead->load();
    TickCounter counter;
    ModalAnswers answers;
    answers.chosenPath = folder + "/window.wav";
    selectRow("Huge");
    frame->exportSample(*frame->currentSample());
    // Back at once: the read of about 1.5 s is still under way.
    ASSERT_TRUE(frame->sampleExportTask().waitsForAudio());
    EXPECT_TRUE(frame->panel().picture()->isReading());
    std::vector<int> percents;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            if (!frame->sampleExportTask().isBusy()) return true;
            if (frame->sampleExportTask().waitsForAudio()) percents.push_back(readingPercent(exportLabel()));
            return false;
        },
        std::chrono::seconds(20)));
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }));
    EXPECT_GT(counter.ticks, 20u);  // the window handled its timer all along
    EXPECT_EQ("Export as .wav", exportLabel());
    EXPECT_EQ("Exported: " + folder + "/window.wav", statusText());
    EXPECT_TRUE(testsupport::readFile(folder + "/window.wav") == testsupport::readFile(folder + "/tool.wav"));
    const uint64_t read = bytesRead->load() - before;
    EXPECT_GE(read, 2 * HugeFrames.size());
    EXPECT_LE(read, 3 * HugeFrames.size());  // once, for the picture and the file together

    const uint64_t second = bytesRead->load();
    exportSelected(answers, folder + "/again.wav");
    EXPECT_EQ(second, bytesRead->load());
    EXPECT_TRUE(testsupport::readFile(folder + "/again.wav") == testsupport::readFile(folder + "/tool.wav"));
}

// Waiting for the audio to export ends when the button is pressed again or another sample is
// selected: no file is written, no box is shown, and the status bar says so.
TEST_F(WindowThreadsTest, WaitingToExportOnASlowDriveCanBeCancelled) {
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead);
    const struct {
        const char* how;
        std::function<void()> cancel;
    } cases[] = {
        {"Export pressed again", [&] { clickExport(); }},
        {"another sample selected", [&] { selectRow("Short"); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.how);
        ModalAnswers answers;
        answers.chosenPath = testsupport::makeTempDir() + "/out.wav";
        selectRow("Short");
        ASSERT_TRUE(processEventsUntil([&] { return !frame->panel().picture()->isReading(); }, std::chrono::seconds(20)));
        selectRow("Huge");
        frame->exportSample(*frame->currentSample());
        ASSERT_TRUE(processEventsUntil([&] { return readingPercent(exportLabel()) > 0; }, std::chrono::seconds(20)))
            << exportLabel();
        test.cancel();
        EXPECT_FALSE(frame->sampleExportTask().isBusy());
        EXPECT_EQ("Export as .wav", exportLabel());
        EXPECT_EQ("Export cancelled: nothing was written", statusText());
        ASSERT_TRUE(processEventsUntil([&] { return !frame->panel().picture()->isReading(); }, std::chrono::seconds(20)));
        processPendingEvents();
        EXPECT_FALSE(std::filesystem::exists(answers.chosenPath));
        EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    }
}

// A drag starts at the mouse press and cannot wait: while the picture reads the sample it
// starts at once, the status bar says so, and the drop, which asks for the data as the drop
// target does, gets the file once the read has ended, written from that one read.
TEST_F(WindowThreadsTest, ADragStartedOnASlowDriveCarriesTheFileOnceTheReadHasEnded) {
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead);
    const uint64_t before = bytesRead->load();
    FileListDragOut dragOut(frame->list(), *frame, frame->panel());
    ModalAnswers answers;
    selectRow("Huge");
    wxYamahaAxkTreeNode* huge = frame->shownNode();
    std::unique_ptr<wxFileDataObject> data = dragOut.dataFor(*huge);
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(frame->panel().picture()->isReading());  // back at once, the read still under way
    EXPECT_TRUE(data->GetFilenames().empty());      // nothing written before the drop
    EXPECT_EQ(0u, statusText().rfind("Reading 'Huge' (", 0)) << statusText();
    EXPECT_NE(std::string::npos, statusText().find("the drop gets its file once it is read")) << statusText();

    // The drop: the target asks for the size of the data, then for the data.
    std::vector<char> dropped(data->GetDataSize(data->GetPreferredFormat()));
    ASSERT_TRUE(data->GetDataHere(data->GetPreferredFormat(), dropped.data()));
    EXPECT_FALSE(frame->panel().picture()->isReading());
    EXPECT_NE(nullptr, frame->panel().picture()->shownPeaks());
    ASSERT_EQ(1u, data->GetFilenames().size());
    EXPECT_NE(std::string::npos, std::string(dropped.begin(), dropped.end()).find("Huge.wav"));
    const std::string dragged = testsupport::readFile(fileSystemPath(data->GetFilenames()[0]));
    const std::string toolFile = testsupport::makeTempDir() + "/tool.wav";
    std::string toolError;
    ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_CLI_PATH) + " export '" + diskPath() +
                                             "' A/Sounds/Samples/Huge '" + toolFile + "'",
                                         nullptr, &toolError))
        << toolError;
    EXPECT_TRUE(dragged == testsupport::readFile(toolFile));
    const uint64_t read = bytesRead->load() - before;
    EXPECT_GE(read, 2 * HugeFrames.size());
    EXPECT_LE(read, 3 * HugeFrames.size());
    // The read's answer through the event queue finds it done: nothing shown twice, no box.
    processPendingEvents();
    dragOut.tellWhyTheDropGotNoFile();
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_EQ(1u, data->GetFilenames().size());
}

using testsupport::ScopedEnvironment;

// Without a sound server (and no sound card) there is nothing to play on. The sound library
// remembers devices it has seen for the rest of the process, so this comes before any test
// that starts a server (each test runs in a process of its own under ctest).
TEST_F(WindowThreadsTest, ListenWithoutASoundServerSaysWhyAndOffersListenAgain) {
    if (access("/proc/asound/cards", F_OK) == 0 &&
        testsupport::readFile("/proc/asound/cards").find("no soundcards") == std::string::npos)
        GTEST_SKIP() << "this computer has a sound card";
    ScopedEnvironment nowhere("PULSE_SERVER", "unix:" + testsupport::makeTempDir() + "/none");
    showSamples();
    selectRow("Short");
    ModalAnswers answers;
    clickListen();
    ASSERT_TRUE(processEventsUntil([&] { return !answers.boxes.empty(); }, std::chrono::seconds(20)));
    EXPECT_EQ("Listen", answers.boxes[0].caption);
    EXPECT_EQ("No sound output device", answers.boxes[0].message);
    EXPECT_EQ("Listen", listenLabel());
    EXPECT_TRUE(frame->panel().listenButton()->IsEnabled());
}

class ListenTest : public WindowThreadsTest {
protected:
    static void SetUpTestSuite() {
        WindowThreadsTest::SetUpTestSuite();
        if (!PulseServer::installed()) return;
        try {
            server = std::make_unique<PulseServer>(std::vector<NullSink>{Mono22050});
            serverAddress = std::make_unique<ScopedEnvironment>("PULSE_SERVER", server->address());
        } catch (const std::exception& error) {
            serverError = error.what();
        }
    }
    static void TearDownTestSuite() {
        serverAddress.reset();
        server.reset();
        WindowThreadsTest::TearDownTestSuite();
    }
    void SetUp() override {
        if (!serverError.empty()) FAIL() << serverError;
        if (!server) GTEST_SKIP() << "pulseaudio and pulseaudio-utils are not installed";
        WindowThreadsTest::SetUp();
        showSamples();
    }

    // Presses "Listen" on the sample's row and waits until the button offers "Stop".
    void startListening(const std::string& sampleName) {
        selectRow(sampleName);
        ASSERT_EQ("Listen", listenLabel());
        clickListen();
        ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Stop"; }, std::chrono::seconds(10)));
    }
    bool playing() { return frame->playThread && frame->playThread->isPlaying(); }

    static std::unique_ptr<PulseServer> server;
    static std::unique_ptr<ScopedEnvironment> serverAddress;
    static std::string serverError;
};

std::unique_ptr<PulseServer> ListenTest::server;
std::unique_ptr<ScopedEnvironment> ListenTest::serverAddress;
std::string ListenTest::serverError;

TEST_F(ListenTest, PlaysTheSampleOnceWhileTheButtonReadsStop) {
    MonitorRecording recording(*server, Mono22050);
    ModalAnswers answers;
    startListening("Short");
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(10)));
    EXPECT_FALSE(playing());
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_EQ(testsupport::soundMismatch(recording.stop(), ShortFrames), "");
}

TEST_F(ListenTest, PressingStopEndsThePlaybackAndOffersListenAgain) {
    MonitorRecording recording(*server, Mono22050);
    startListening("Long");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    clickListen();
    const Clock::time_point stopped = Clock::now();
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(10)));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - stopped).count(), 2.0);
    EXPECT_FALSE(playing());
    // What was handed to the output is heard, and nothing more: far less than the sample.
    const uint32_t played = frame->playThread->framesPlayed.load();
    EXPECT_GT(played, 0u);
    EXPECT_LT(played, LongFrames.size() / 2);
    const std::vector<int16_t> handedOver(LongFrames.begin(), LongFrames.begin() + played);
    EXPECT_EQ(testsupport::soundMismatch(recording.stop(), handedOver), "");
}

TEST_F(ListenTest, SelectingAnotherRowStopsTheSoundAndLetsTheDataGo) {
    auto recording = std::make_unique<MonitorRecording>(*server, Mono22050);
    startListening("Long");
    const std::weak_ptr<const Pcm> longAudio = frame->panel().picture()->shownAudio();
    EXPECT_FALSE(longAudio.expired());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Clock::time_point selected = Clock::now();
    selectRow("Short");
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - selected).count(), 2.0);
    EXPECT_EQ(nullptr, frame->playThread);  // stopped and joined
    EXPECT_TRUE(longAudio.expired());
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(10)));
    // The start of the sample was heard, and then silence.
    const std::vector<int16_t> recorded = recording->stop();
    const size_t sounding = size_t(std::count_if(recorded.begin(), recorded.end(), [](int16_t v) { return v != 0; }));
    EXPECT_GT(sounding, 0u);
    EXPECT_LT(sounding, LongFrames.size() / 2);
    // The other sample plays as usual afterwards.
    startListening("Short");
    EXPECT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(10)));
}

// The frames of `sample` that `recorded` holds from its first sound on, as long as they agree.
size_t framesFromTheStart(const std::vector<int16_t>& recorded, const std::vector<int16_t>& sample) {
    const auto first = std::find_if(recorded.begin(), recorded.end(), [](int16_t v) { return v != 0; });
    size_t same = 0;
    while (first + same < recorded.end() && same < sample.size() && first[same] == sample[same]) ++same;
    return same;
}

// Where `frames` lie in the disk image file, found by their bytes as stored (big-endian).
uint64_t offsetOfFrames(const std::string& image, const std::vector<int16_t>& frames) {
    std::string stored;
    for (size_t i = 0; i < 64; ++i) {
        stored += char(uint16_t(frames[i]) >> 8);
        stored += char(uint16_t(frames[i]) & 0xff);
    }
    return image.find(stored);
}

// On a drive slower than the first part of the sample takes to play, Listen sounds while the
// read is still under way, and what is heard is the sample whole: no gap, no repeat, no zeros.
// The one read serves the picture and the playback.
TEST_F(ListenTest, ListenOnASlowDriveSoundsWhileTheReadGoesOnAndPlaysEveryFrame) {
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead, VerySlowDriveBytesPerSecond);
    auto whole = std::make_unique<MonitorRecording>(*server, Mono22050);
    auto start = std::make_unique<MonitorRecording>(*server, Mono22050);
    ModalAnswers answers;
    const uint64_t before = bytesRead->load();
    selectRow("Long");
    clickListen();
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Stop"; }, std::chrono::seconds(10)));
    // A second of the sample handed to the output, with the read still under way.
    ASSERT_TRUE(processEventsUntil([&] { return frame->playThread->framesPlayed.load() > 22050; },
                                   std::chrono::seconds(20)));
    ASSERT_TRUE(frame->panel().picture()->isReading());
    const std::vector<int16_t> heardFirst = start->stop();
    EXPECT_TRUE(frame->panel().picture()->isReading()) << "the read ended before the first sound was recorded";
    EXPECT_GT(framesFromTheStart(heardFirst, LongFrames), 22050u / 4);

    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(20)));
    EXPECT_EQ(testsupport::soundMismatch(whole->stop(), LongFrames), "");
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_EQ("", statusText());
    ASSERT_NE(nullptr, frame->panel().picture()->shownPeaks());
    const uint64_t read = bytesRead->load() - before;
    EXPECT_GE(read, 2 * LongFrames.size());
    EXPECT_LT(read, 3 * LongFrames.size());  // once, for the picture and the playback together
}

// Another row selected, or the window closed, while the sample plays from a read still under
// way: the playback and the read both end at once, and the audio is let go.
TEST_F(ListenTest, LeavingASampleThatPlaysWhileItIsReadStopsBothAndLetsTheDataGo) {
    const struct {
        const char* how;
        bool closesWindow;
    } cases[] = {{"another row selected", false}, {"the window closed", true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.how);
        if (!frame) frame = openMainWindow();
        std::shared_ptr<std::atomic<uint64_t>> bytesRead;
        showSamplesOnSlowDrive(bytesRead, VerySlowDriveBytesPerSecond);
        selectRow("Long");
        clickListen();
        ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Stop"; }, std::chrono::seconds(10)));
        ASSERT_TRUE(frame->panel().picture()->isReading());
        std::weak_ptr<const Pcm> audio = frame->panel().picture()->audioBeingRead();
        ASSERT_FALSE(audio.expired());
        const Clock::time_point leaving = Clock::now();
        if (test.closesWindow) {
            frame->Close(true);
            frame = nullptr;
            processPendingEvents();
        } else {
            selectRow("Short");
            EXPECT_EQ(nullptr, frame->playThread);  // stopped and joined
            EXPECT_EQ("Listen", listenLabel());
        }
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - leaving).count(), 2.0);
        EXPECT_TRUE(audio.expired());
        processPendingEvents();
    }
}

// A read that fails half-way (the drive went away) ends the playback where the read ended,
// with the reason on the status line and no box; what played is the sample's start, exactly.
TEST_F(ListenTest, AReadThatFailsUnderThePlaybackStopsItWithTheReasonOnTheStatusLine) {
    const uint64_t longData = offsetOfFrames(diskBytes(), LongFrames);
    ASSERT_NE(std::string::npos, longData);
    const uint64_t goneAt = longData + 2 * 22050 * 3;  // three seconds in
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead, VerySlowDriveBytesPerSecond, {{goneAt, 4096}}, ENODEV);
    auto recording = std::make_unique<MonitorRecording>(*server, Mono22050);
    ModalAnswers answers;
    selectRow("Long");
    clickListen();
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Stop"; }, std::chrono::seconds(10)));
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(20)));
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    EXPECT_EQ("Playback stopped: The waveform could not be read to its end: the medium went away while it was read.",
              statusText());
    const uint32_t played = frame->playThread->framesPlayed.load();
    EXPECT_GT(played, 0u);
    EXPECT_LE(played, (goneAt - longData) / 2);
    const std::vector<int16_t> start(LongFrames.begin(), LongFrames.begin() + played);
    EXPECT_EQ(testsupport::soundMismatch(recording->stop(), start), "");
    ASSERT_NE(nullptr, frame->panel().picture()->shownPeaks());
    EXPECT_NE("", frame->panel().picture()->shownPeaks()->problem);
}

// Bad sectors under a sample that plays while it is read play as silence, as they are read,
// and the rest plays on; the status line says so once the read has ended.
TEST_F(ListenTest, BadSectorsUnderAPlaybackWhileReadingPlayAsSilenceAndAreNamed) {
    const uint64_t longData = offsetOfFrames(diskBytes(), LongFrames);
    ASSERT_NE(std::string::npos, longData);
    const uint64_t badAt = longData + 2 * 22050 * 2;  // two seconds in
    std::shared_ptr<std::atomic<uint64_t>> bytesRead;
    showSamplesOnSlowDrive(bytesRead, VerySlowDriveBytesPerSecond, {{badAt, 100}});
    auto recording = std::make_unique<MonitorRecording>(*server, Mono22050);
    ModalAnswers answers;
    selectRow("Long");
    clickListen();
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Stop"; }, std::chrono::seconds(10)));
    ASSERT_TRUE(frame->panel().picture()->isReading());
    ASSERT_TRUE(processEventsUntil([&] { return !frame->panel().picture()->isReading(); }, std::chrono::seconds(20)));
    EXPECT_EQ("Parts of 'Long' could not be read from the medium: they play as silence.", statusText());
    ASSERT_TRUE(processEventsUntil([&] { return listenLabel() == "Listen"; }, std::chrono::seconds(20)));
    EXPECT_TRUE(answers.boxes.empty()) << answers.boxes[0].message;
    // Zeros where the picture hatches, which covers the bad bytes, and the sample elsewhere.
    ASSERT_NE(nullptr, frame->panel().picture()->shownPeaks());
    const std::vector<FrameRange>& lost = frame->panel().picture()->shownPeaks()->unreadable;
    ASSERT_EQ(1u, lost.size());
    EXPECT_LE(lost[0].first, (badAt - longData) / 2);
    EXPECT_GE(lost[0].end, (badAt + 100 - longData) / 2);
    std::vector<int16_t> heard = LongFrames;
    std::fill(heard.begin() + lost[0].first, heard.begin() + lost[0].end, int16_t(0));
    EXPECT_EQ(testsupport::soundMismatch(recording->stop(), heard), "");
}

TEST_F(ListenTest, ClosingTheWindowWhilePlayingEndsCleanly) {
    startListening("Long");
    const wxWindow* closed = frame;
    const Clock::time_point closing = Clock::now();
    frame->Close(true);
    frame = nullptr;
    processPendingEvents();  // the window is deleted here, after its play thread has ended
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - closing).count(), 2.0);
    for (wxWindowList::compatibility_iterator node = wxTopLevelWindows.GetFirst(); node; node = node->GetNext())
        EXPECT_NE(closed, node->GetData()) << "the window is still there";
}

}  // namespace
}  // namespace zeth
