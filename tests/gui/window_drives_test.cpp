// SPDX-License-Identifier: MIT
// Drives as the window shows them, listed from a fake system tree (sysfs) whose devices are
// files standing in for /dev/X: their labels, and drives plugged in and out while the window
// runs, with a node of a drive that goes away current, while a file is browsed, while a
// dialog is open, and during a save.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/waveform_view.h"
#include "image/size_text.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {


// Opens and reads of one file, seen by the kernel (inotify): the proof that nothing touched it.
class FileWatch {
public:
    explicit FileWatch(const std::string& path) {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) inotify_add_watch(fd, path.c_str(), IN_ACCESS | IN_OPEN);
    }
    ~FileWatch() {
        if (fd >= 0) ::close(fd);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    bool touched() {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd, buffer, sizeof buffer) > 0;
    }

private:
    int fd = -1;
};

// A small disk with one volume and one sample.
void writeSamplerDisk(const std::string& path) {
    testmedia::Volume volume("VOL");
    volume.addWaveform("Tone", 10000, std::vector<int16_t>(200000, 100));  // larger than a few tracks
    volume.addSample(testmedia::monoSample("Tone", "Tone", 10000));
    testmedia::writeOneVolumeDisk(volume, path);
}

class WindowDrivesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = testsupport::makeTempDir();
        sys = root + "/sys/block";
        dev = root + "/dev/";
        std::filesystem::create_directories(sys);
        std::filesystem::create_directories(dev);
        std::filesystem::create_directories(root + "/gone");
        writeSamplerDisk(dev + "sdb");
        addDrive("sdb", "SanDisk ", "SDCFH-004G  ", "1");
        testsupport::writeFile(dev + "sdc", std::string(65536, 'x'));  // no sampler disk: grey
        addDrive("sdc", "Iomega", "ZIP 100", "1");
        addDrive("sr0", nullptr, nullptr, "1", 0);
        writeSamplerDisk(root + "/file.bin");

        frame = openMainWindow();
        frame->listDrivesFrom(DriveSystemPaths{sys, dev});
        frame->refreshDrives();
        processPendingEvents();
        recorder = std::make_unique<ModalRecorder>();
    }
    void TearDown() override {
        recorder.reset();
        frame->Destroy();
        processPendingEvents();
    }

    // A drive in the fake system tree; its size is the size of its stand-in file unless given.
    void addDrive(const std::string& name, const char* vendor, const char* model, const char* removable,
                  int64_t bytes = -1) {
        const std::string dir = sys + "/" + name;
        std::filesystem::create_directories(dir + "/device");
        if (bytes < 0) bytes = int64_t(std::filesystem::file_size(dev + name));
        testsupport::writeFile(dir + "/size", std::to_string(bytes / 512) + "\n");
        testsupport::writeFile(dir + "/removable", std::string(removable) + "\n");
        if (vendor) testsupport::writeFile(dir + "/device/vendor", vendor);
        if (model) testsupport::writeFile(dir + "/device/model", model);
    }
    // Unplugged: gone from the system tree, its stand-in moved where no path of the window leads.
    std::string unplug(const std::string& name) {
        std::filesystem::remove_all(sys + "/" + name);
        const std::string moved = root + "/gone/" + name;
        std::filesystem::rename(dev + name, moved);
        return moved;
    }
    std::string sdbLabel() const { return dev + "sdb (SanDisk SDCFH-004G, " + sizeOf(dev + "sdb") + ")"; }
    static std::string sizeOf(const std::string& path) {
        char text[27];
        formatSize(std::filesystem::file_size(path) / 512 * 512, text);
        return text;
    }
    std::vector<std::string> driveLabels() {
        std::vector<std::string> labels;
        for (auto& drive : frame->browsing().computerNode().childNodes) labels.push_back(drive->label);
        return labels;
    }
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (long i = 0; i < frame->list().GetItemCount(); ++i)
            names.push_back(frame->list().GetItemText(i, 0).utf8_string());
        return names;
    }
    BrowseNode* driveNode(const std::string& label) {
        for (auto& drive : frame->browsing().computerNode().childNodes)
            if (drive->label == label) return drive.get();
        ADD_FAILURE() << "no drive " << label;
        return nullptr;
    }
    // Opens the node's folder in the tree and selects its row, as a user does.
    void select(BrowseNode& node) {
        if (!node.parentNode->parentNode) {  // a medium's own node: selected in the tree
            ASSERT_TRUE(frame->tree().ensureItem(node));
            frame->tree().SelectItem(frame->tree().itemOf(node));
            processPendingEvents();
            ASSERT_EQ(frame->shownNode(), &node);
            return;
        }
        ASSERT_TRUE(frame->tree().ensureItem(*node.parentNode));
        frame->tree().SelectItem(frame->tree().itemOf(*node.parentNode));
        processPendingEvents();
        for (long row = 0; row < frame->list().GetItemCount(); ++row)
            if (frame->list().nodeAt(row) == &node)
                frame->list().SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        processPendingEvents();
        ASSERT_EQ(frame->shownNode(), &node);
    }
    BrowseNode* below(BrowseNode& medium, const std::string& path) {
        if (path.empty()) return &medium;
        const Outcome<BrowseNode*> found = resolveNodePath(medium, path);
        EXPECT_TRUE(found.ok()) << found.message << path;
        return found.value;
    }
    bool panelEmpty() {
        for (wxWindow* part : {static_cast<wxWindow*>(frame->panel().parameterList()), static_cast<wxWindow*>(frame->panel().textView()),
                               static_cast<wxWindow*>(frame->panel().picture()),
                               static_cast<wxWindow*>(frame->panel().listenButton()),
                               static_cast<wxWindow*>(frame->panel().exportButton())})
            if (part->IsShown()) return false;
        return true;
    }
    std::string status() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    void waitForPicture() {
        for (int i = 0; i < 1000 && frame->panel().picture()->isReading(); ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
    }

    std::string root, sys, dev;
    wxYamahaAxkFrame* frame = nullptr;
    std::unique_ptr<ModalRecorder> recorder;
};

TEST_F(WindowDrivesTest, DrivesAreLabelledByWhatTheSystemSaysOfThem) {
    const std::vector<std::string> expected = {
        sdbLabel() + "  <NONAME>",
        dev + "sdc (Iomega ZIP 100, 64.00 KBytes)",
        dev + "sr0 (CD-ROM, no disc)",
    };
    EXPECT_EQ(driveLabels(), expected);
    EXPECT_EQ(listedNames(), expected);
    EXPECT_TRUE(driveNode(expected[0])->bold);
    EXPECT_TRUE(driveNode(expected[1])->grey);
    EXPECT_TRUE(driveNode(expected[2])->grey);
    // The tree shows the same words.
    frame->tree().Expand(frame->tree().itemOf(frame->browsing().computerNode()));
    EXPECT_EQ(frame->tree().GetItemText(frame->tree().itemOf(*driveNode(expected[0]))).utf8_string(), expected[0]);
}

// Unplugged while one of its nodes is current: the window shows "My Computer" with the drives
// that are left, the panel is empty, nothing can be saved, and the gone drive is not read.
TEST_F(WindowDrivesTest, ADriveUnpluggedWhileItsNodeIsCurrentLeavesNothingOfIt) {
    struct Case {
        const char* name;
        std::string path;  // below the drive's disk node
        bool saveable;
    };
    const Case cases[] = {
        {"the disk", "", true},
        {"a partition", "A", false},
        {"a sample with its picture", "A/VOL/Samples/Tone", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BrowseNode* disk = driveNode(sdbLabel() + "  <NONAME>");
        ASSERT_NE(disk, nullptr);
        frame->guardReading(disk, [&] { prepareNode(*disk); });
        BrowseNode* node = below(*disk, c.path);
        ASSERT_NE(node, nullptr);
        select(*node);
        waitForPicture();
        EXPECT_EQ(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled(), c.saveable);
        EXPECT_FALSE(panelEmpty());

        const std::string moved = unplug("sdb");
        FileWatch watch(moved);
        frame->drivesChanged({{DriveChangeKind::Removed, "sdb"}});
        processPendingEvents();
        waitForPicture();

        EXPECT_FALSE(watch.touched());
        EXPECT_EQ(frame->shownNode(), &frame->browsing().computerNode());
        EXPECT_EQ(frame->tree().GetSelection(), frame->tree().itemOf(frame->browsing().computerNode()));
        EXPECT_TRUE(panelEmpty());
        EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
        const std::vector<std::string> left = {dev + "sdc (Iomega ZIP 100, 64.00 KBytes)", dev + "sr0 (CD-ROM, no disc)"};
        EXPECT_EQ(driveLabels(), left);
        EXPECT_EQ(listedNames(), left);
        EXPECT_EQ(status(), "Drive removed: " + dev + "sdb");
        EXPECT_TRUE(recorder->shown.empty());

        // Plugged in again for the next case.
        std::filesystem::rename(moved, dev + "sdb");
        addDrive("sdb", "SanDisk ", "SDCFH-004G  ", "1");
        frame->drivesChanged({{DriveChangeKind::Added, "sdb"}});
        processPendingEvents();
        EXPECT_EQ(status(), "Drive plugged in: " + sdbLabel());
    }
}

// Whoever browses an opened file keeps the place: the drives below "My Computer" change, the
// current node, the panel and the tree's selection stay.
TEST_F(WindowDrivesTest, ADrivePluggedInWhileAFileIsBrowsedLeavesTheFileAsItIs) {
    ASSERT_EQ(frame->openDiskImage(root + "/file.bin"), 0);
    BrowseNode* file = frame->browsing().imagesNode().childNodes.back().get();
    frame->guardReading(file, [&] { prepareNode(*file); });
    BrowseNode* sample = below(*file, "A/VOL/Samples/Tone");
    ASSERT_NE(sample, nullptr);
    select(*sample);
    waitForPicture();
    const wxTreeItemId selected = frame->tree().GetSelection();
    const int parameterRows = frame->panel().parameterList()->GetItemCount();
    ASSERT_GT(parameterRows, 0);
    ASSERT_NE(frame->panel().picture()->shownPeaks(), nullptr);
    frame->tree().Expand(frame->tree().itemOf(frame->browsing().computerNode()));

    testsupport::writeFile(dev + "sdd", std::string(1 << 20, '\0'));
    addDrive("sdd", "Generic-", "SD/MMC  ", "1");
    frame->drivesChanged({{DriveChangeKind::Added, "sdd"}, {DriveChangeKind::MediumChanged, "sdd"}});
    processPendingEvents();

    EXPECT_EQ(frame->shownNode(), sample);
    EXPECT_EQ(frame->tree().GetSelection(), selected);
    EXPECT_EQ(frame->panel().parameterList()->GetItemCount(), parameterRows);
    EXPECT_TRUE(frame->panel().picture()->IsShown());
    EXPECT_NE(frame->panel().picture()->shownPeaks(), nullptr);
    EXPECT_EQ(driveLabels().size(), 4u);
    EXPECT_EQ(driveLabels()[2], dev + "sdd (Generic- SD/MMC, 1.00 MBytes)");
    // The new drive is in the tree, which stays open.
    EXPECT_TRUE(frame->tree().IsExpanded(frame->tree().itemOf(frame->browsing().computerNode())));
    EXPECT_TRUE(frame->tree().itemOf(*driveNode(dev + "sdd (Generic- SD/MMC, 1.00 MBytes)")).IsOk());
    EXPECT_EQ(status(), "Drive plugged in: " + dev + "sdd (Generic- SD/MMC, 1.00 MBytes); Medium changed: " + dev +
                            "sdd (Generic- SD/MMC, 1.00 MBytes)");
}

// While a dialog is open its operation may hold a drive's nodes: the refresh comes at once,
// and the replaced nodes stay alive, retired, until the window is idle in its main loop.
TEST_F(WindowDrivesTest, ARefreshDuringADialogRetiresTheNodesItHolds) {
    recorder.reset();  // a real dialog this time
    const std::string diskLabel = sdbLabel() + "  <NONAME>";
    BrowseNode* disk = driveNode(diskLabel);
    ASSERT_NE(disk, nullptr);
    select(*disk);
    wxDialog dialog(frame, wxID_ANY, "Holding the disk");
    bool refreshedInDialog = false, diskKeptInDialog = false;
    wxTimer close;
    close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        unplug("sdb");
        frame->drivesChanged({{DriveChangeKind::Removed, "sdb"}});
        refreshedInDialog = frame->shownNode() == &frame->browsing().computerNode() && driveLabels().size() == 2;
        processPendingEvents();  // idle inside the dialog's loop frees nothing
        diskKeptInDialog = frame->browsing().retiredCount() == 3 && disk->label == diskLabel;
        dialog.EndModal(wxID_OK);
    });
    close.StartOnce(50);
    dialog.ShowModal();
    EXPECT_TRUE(refreshedInDialog);
    EXPECT_TRUE(diskKeptInDialog);
    processPendingEvents();
    EXPECT_EQ(frame->browsing().retiredCount(), 0u);
    EXPECT_EQ(frame->shownNode(), &frame->browsing().computerNode());
    EXPECT_EQ(driveLabels().size(), 2u);
    EXPECT_TRUE(panelEmpty());
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
}

// Saving a drive that went away ends at once with the read failure reported, not a file of
// zeros and not a hang; the removal then takes the drive from the window.
TEST_F(WindowDrivesTest, ASaveOfADriveThatWentAwayFailsAndSaysWhy) {
    BrowseNode* disk = driveNode(sdbLabel() + "  <NONAME>");
    ASSERT_NE(disk, nullptr);
    select(*disk);
    ASSERT_TRUE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
    // The card is pulled: its reads end before its size (the stand-in is cut short).
    const uintmax_t size = std::filesystem::file_size(dev + "sdb");
    std::filesystem::resize_file(dev + "sdb", 4096);
    const std::string out = root + "/copy.bin";
    frame->saveDiskImage(out);
    ASSERT_EQ(recorder->shown.size(), 1u);
    // The tool's sentence, word for word.
    EXPECT_EQ(recorder->shown[0].message, "Operation failed!\n\n'" + dev +
                                         "sdb' could no longer be read: the drive or its medium went away; '" + out +
                                         "' holds the copy up to there");
    EXPECT_LT(std::filesystem::file_size(out), size);
    unplug("sdb");
    frame->drivesChanged({{DriveChangeKind::Removed, "sdb"}});
    processPendingEvents();
    EXPECT_EQ(frame->shownNode(), &frame->browsing().computerNode());
    EXPECT_TRUE(panelEmpty());
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
}

// A drive's device is never the output of a save, with or without a sampler disk in it.
TEST_F(WindowDrivesTest, NoDriveBecomesTheOutputOfASaveOfAnotherDisk) {
    struct Case {
        std::string drive;
        const char* what;
    };
    ASSERT_EQ(frame->openDiskImage(root + "/file.bin"), 0);
    BrowseNode* file = frame->browsing().imagesNode().childNodes.back().get();
    select(*file);
    ASSERT_EQ(frame->shownNode(), file);
    // The first holds a sampler disk, which the window reads; the second none.
    for (const Case& c : {Case{dev + "sdb", "is a medium open in this program"},
                          Case{dev + "sdc", "is a drive listed in this window"}}) {
        const std::string& drive = c.drive;
        SCOPED_TRACE(drive);
        recorder->shown.clear();
        const std::string before = testsupport::readFile(drive);
        frame->saveDiskImage(drive);
        ASSERT_EQ(recorder->shown.size(), 1u);
        EXPECT_EQ(recorder->shown[0].message, "'" + drive + "' " + c.what + " ('" + drive +
                                                  "'); nothing was written. Choose another file.");
        EXPECT_TRUE(testsupport::readFile(drive) == before);
    }
}

// The system's events reach the window from the monitor's thread and refresh the drives on
// the GUI thread.
TEST_F(WindowDrivesTest, EventsFromTheMonitorsThreadRefreshTheDrives) {
    class OneEvent : public DriveEventSource {
    public:
        OneEvent() {
            if (::pipe2(ends, O_CLOEXEC) != 0) ends[0] = ends[1] = -1;
        }
        ~OneEvent() override {
            for (int end : ends)
                if (end >= 0) ::close(end);
        }
        int descriptor() const override { return ends[0]; }
        std::vector<DriveChange> receive() override {
            char byte;
            if (::read(ends[0], &byte, 1) != 1) return {};
            return {{DriveChangeKind::Removed, "sdc"}};
        }
        void fire() { ASSERT_EQ(::write(ends[1], "x", 1), 1); }
        int ends[2];
    };
    auto source = std::make_unique<OneEvent>();
    OneEvent& events = *source;
    frame->watchDrives(std::move(source));
    unplug("sdc");
    events.fire();
    for (int i = 0; i < 1000 && driveLabels().size() == 3; ++i) {
        wxMilliSleep(10);
        processPendingEvents();
    }
    EXPECT_EQ(driveLabels(), (std::vector<std::string>{sdbLabel() + "  <NONAME>", dev + "sr0 (CD-ROM, no disc)"}));
    EXPECT_EQ(status(), "Drive removed: " + dev + "sdc");
}

}  // namespace
}  // namespace zeth
