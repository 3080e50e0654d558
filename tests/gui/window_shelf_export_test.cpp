// SPDX-License-Identifier: MIT
// "Export All Samples..." of a folder of media in the real window on a private X display: the
// files and manifest the command-line tool's export-all of the folder writes, and a second
// export that passes over what is unchanged. The export runs on threads of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/filepicker.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/timer.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/window_settings.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/instrument_fixtures.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace zeth {
namespace {

// A stereo and a mono sample, their audio told apart by `period`.
testmedia::Volume volume(const std::string& name, unsigned period) {
    testmedia::Volume sounds(name);
    sounds.addWaveform("L", 44100, instrumenttest::sineCycles(period, 6));
    sounds.addWaveform("R", 44100, instrumenttest::sineCycles(period + 1, 6));
    sounds.addSample(testmedia::stereoSample("Grand", "L", "R", 44100));
    sounds.addSample(testmedia::monoSample("Soft", "L", 22050));
    return sounds;
}

// The exported files below `root`, without the manifest's own.
std::map<std::string, std::string> exportedBelow(const std::string& root) {
    std::map<std::string, std::string> files = filesBelow(root);
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind("a5k-delvane-manifest", 0) == 0 ? files.erase(it) : std::next(it);
    return files;
}

std::map<std::string, int64_t> modificationTimes(const std::string& root) {
    std::map<std::string, int64_t> times;
    for (const auto& file : exportedBelow(root)) {
        struct stat info;
        stat((root + "/" + file.first).c_str(), &info);
        times[file.first] = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return times;
}

// Acts in the real Export All dialog as a user does: chooses "Every medium in a folder of
// media", types the two folders, presses OK; keeps whether the selected node could be chosen
// and the text of every message box shown after it (answered with OK).
class FolderExportUser : public wxModalDialogHook {
public:
    FolderExportUser(std::string media, std::string folder) : media(std::move(media)), folder(std::move(folder)) {
        Register();
    }
    ~FolderExportUser() override { Unregister(); }

    bool nodeChoiceEnabled = true;
    bool stayedOpen = false;
    std::vector<std::string> boxes;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            boxes.push_back(box->GetMessage().utf8_string());
            return wxID_OK;
        }
        auto* source = dynamic_cast<wxRadioBox*>(dialog->FindWindow("source"));
        auto* mediaPicker = dynamic_cast<wxDirPickerCtrl*>(dialog->FindWindow("media"));
        auto* folderPicker = dynamic_cast<wxDirPickerCtrl*>(dialog->FindWindow("folder"));
        if (!source || !mediaPicker || !folderPicker) return wxID_CANCEL;
        nodeChoiceEnabled = source->IsItemEnabled(0);
        steps.Bind(wxEVT_TIMER, [=](wxTimerEvent&) {
            steps.Stop();
            source->SetSelection(1);
            wxCommandEvent chosen(wxEVT_RADIOBOX, source->GetId());
            chosen.SetInt(1);
            source->GetEventHandler()->ProcessEvent(chosen);
            mediaPicker->SetPath(wxString::FromUTF8(media));
            folderPicker->SetPath(wxString::FromUTF8(folder));
            stayedOpen = pressOk(*dialog);
        });
        steps.Start(30);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::string media;
    std::string folder;
    wxTimer steps;
};

class WindowShelfExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (wxFileExists(WindowSettings::filePath())) wxRemoveFile(WindowSettings::filePath());
        dir = testsupport::makeTempDir();
        shelf = dir + "/shelf";
        fs::create_directories(shelf + "/sub/deeper");
        testmedia::writeOneVolumeDisk(volume("PIANOS", 40), shelf + "/pianos.bin", "MAIN");
        testmedia::writeOneVolumeDisk(volume("PADS", 50), shelf + "/sub/pads.iso", "MAIN");
        testmedia::writeArchive(testmedia::archiveFromVolume(volume("KEYS", 60), "Keys\r\n"),
                                shelf + "/sub/deeper/keys.a3k");
        testsupport::writeFile(shelf + "/sub/notes.bin", "not a disk\n");
        frame = openMainWindow();
    }
    void TearDown() override {
        frame->Destroy();
        processPendingEvents();
    }
    std::vector<std::string> exportThroughTheDialog(const std::string& out) {
        FolderExportUser user(shelf, out);
        wxCommandEvent event(wxEVT_MENU, IdExportAllSamples);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
        EXPECT_FALSE(user.nodeChoiceEnabled) << "no node is selected";
        EXPECT_FALSE(user.stayedOpen);
        return user.boxes;
    }

    std::string dir, shelf;
    wxYamahaAxkFrame* frame = nullptr;
};

TEST_F(WindowShelfExportTest, AFolderOfMediaWritesWhatTheToolWritesAndPassesOverItTheSecondTime) {
    const testsupport::CliRun tool = testsupport::runProgram(DELVANE_CLI_PATH, {"export-all", shelf, dir + "/tool"});
    ASSERT_EQ(tool.status, 0) << tool.err;
    const std::string out = dir + "/window";

    std::vector<std::string> boxes = exportThroughTheDialog(out);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Media: 4 (written: 3, partly written: 0, failed: 0, unchanged: 0, not media: 1)"),
              std::string::npos)
        << boxes[0];
    const std::map<std::string, std::string> files = exportedBelow(out);
    EXPECT_EQ(files.size(), 6u);
    EXPECT_EQ(files, exportedBelow(dir + "/tool"));
    EXPECT_TRUE(files.count("sub/deeper/keys/KEYS/Grand.wav"));
    EXPECT_TRUE(fs::exists(out + "/a5k-delvane-manifest.json"));

    const std::map<std::string, int64_t> times = modificationTimes(out);
    boxes = exportThroughTheDialog(out);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Media: 4 (written: 0, partly written: 0, failed: 0, unchanged: 4, not media: 0)"),
              std::string::npos)
        << boxes[0];
    EXPECT_EQ(modificationTimes(out), times) << "nothing written again";
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText().utf8_string(),
              "Exported 4 media (4 unchanged since the last export) to " + out);
}

}  // namespace
}  // namespace zeth
