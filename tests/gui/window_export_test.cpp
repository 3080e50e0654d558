// SPDX-License-Identifier: MIT
// "Export All Samples...", the context menus, "Copy Path" and the keys Space and Ctrl+E, in the
// real window on a private X display. The window's export is compared with the command-line
// tool's export-all, file by file.

#include <gtest/gtest.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/filepicker.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dirdlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>
#include <wx/progdlg.h>
#include <wx/eventfilter.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "content/sample.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/window_settings.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace zeth {
namespace {


std::vector<int16_t> wave(size_t frames, int seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(i * 53 + seed * 700);
    return out;
}

testmedia::Volume volume(const std::string& name, int seed) {
    testmedia::Volume v(name);
    v.addWaveform("L", 44100, wave(400, seed));
    v.addWaveform("R", 44100, wave(400, seed + 1));
    v.addSample(testmedia::stereoSample("Grand", "L", "R", 44100));
    v.addSample(testmedia::monoSample("Soft/ly", "L", 22050));
    v.addSample(testmedia::monoSample("Grand", "R", 22050));
    v.addSamplebank({"Bank", {"Soft/ly"}});
    return v;
}

class WindowExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Disk disk;
        disk.partitions.resize(2);
        disk.partitions[0].name = "SYSTEM";
        testmedia::addVolumes(disk.partitions[0], {volume("PIANOS", 1), volume("PADS", 5)});
        disk.partitions[1].name = "USER";
        testmedia::Volume bad("BAD");
        bad.category("smpl");  // not a category name: the catalogue cannot be read
        testmedia::addVolumes(disk.partitions[1], {volume("KEYS", 9), bad});
        testmedia::writeDisk(disk, *dir + "/disk.bin");
        cliOut = new std::string(*dir + "/cli");
        testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, {"export-all", *dir + "/disk.bin", *cliOut});
        ASSERT_EQ(1, run.status) << run.err;  // the damaged volume is reported
    }
    static void TearDownTestSuite() {
        delete dir;
        delete cliOut;
    }

    void SetUp() override {
        // Each test starts from a first run: no folder remembered from another.
        if (wxFileExists(WindowSettings::filePath())) wxRemoveFile(WindowSettings::filePath());
        frame = openMainWindow();
        frame->refreshDrives();
        ASSERT_EQ(0, frame->openDiskImage(*dir + "/disk.bin"));
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        processPendingEvents();
        diskNode = frame->browsing().imagesNode().childNodes.at(0).get();
    }
    void TearDown() override {
        frame->Destroy();
        processPendingEvents();
    }

    BrowseNode& nodeAt(const std::string& path) {
        const Outcome<BrowseNode*> found = resolveNodePath(*diskNode, path);
        EXPECT_TRUE(found.ok()) << found.message << path;
        return *found.value;
    }
    long rowOf(const BrowseNode& node) {
        for (size_t i = 0; i < frame->list().rows().size(); ++i)
            if (frame->list().rows()[i].node == &node && !frame->list().rows()[i].parentRow) return long(i);
        ADD_FAILURE() << "no row " << node.label;
        return -1;
    }
    // Selects the node's tree item (made for it when the path was followed outside the tree).
    void showInTree(BrowseNode& node) {
        ASSERT_TRUE(frame->tree().ensureItem(node));
        frame->tree().selectAndExpand(node);
        processPendingEvents();
    }
    // Shows the node's parent in the tree and the node's row selected in the list.
    void selectInList(BrowseNode& node) {
        showInTree(*node.parentNode);
        ASSERT_TRUE(frame->makeNodeCurrent(node, &frame->list()));
        processPendingEvents();
    }
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    std::string clipboardText() {
        wxClipboardLocker locker(wxTheClipboard);
        wxTextDataObject text;
        if (!locker || !wxTheClipboard->GetData(text)) return "(no text)";
        return text.GetText().utf8_string();
    }

    static std::string* dir;
    static std::string* cliOut;
    wxYamahaAxkFrame* frame = nullptr;
    BrowseNode* diskNode = nullptr;
};

std::string* WindowExportTest::dir = nullptr;
std::string* WindowExportTest::cliOut = nullptr;

TEST_F(WindowExportTest, ADiskNodeWritesWhatTheToolsExportAllWrites) {
    const std::map<std::string, std::string> expected = filesBelow(*cliOut);
    ASSERT_EQ(9u, expected.size());
    ASSERT_TRUE(expected.count("A - SYSTEM/PIANOS/Grand (2).wav"));
    ASSERT_TRUE(expected.count("B - USER/KEYS/Soft_ly.wav"));
    const std::string out = *dir + "/window-disk";
    fs::create_directory(out);
    ModalRecorder boxes;
    {
        wxBusyCursorSuspender notBusy;  // the summary box is modal
        frame->exportAllSamples(*diskNode, out);
    }
    EXPECT_EQ(expected, filesBelow(out));
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("Export All Samples", boxes.shown[0].caption);
    EXPECT_EQ(0u, boxes.shown[0].message.find("Written: 9 of 9 samples, to '" + out +
                                              "'\nSkipped as damaged: 0\nParts that could not be read: 1\n"
                                              "Bytes that could not be read (written as zeros): 0\n\nSkipped "))
        << boxes.shown[0].message;
}

// Lets the real Export All dialog run: types `folder` into it, keeps what the dialog then says
// under it, and presses OK; answers any other dialog with OK. A dialog still open after that is
// cancelled.
class ExportAllUser : public wxModalDialogHook {
public:
    explicit ExportAllUser(std::string folder) : folder(std::move(folder)) { Register(); }
    ~ExportAllUser() override { Unregister(); }
    std::string note;
    bool stayedOpen = false;

protected:
    int Enter(wxDialog* dialog) override {
        auto* picker = dynamic_cast<wxDirPickerCtrl*>(dialog->FindWindow("folder"));
        if (!picker) return wxID_OK;
        steps.Bind(wxEVT_TIMER, [this, dialog, picker, step = 0](wxTimerEvent&) mutable {
            ++step;
            if (step == 1) {
                picker->SetPath(wxString::FromUTF8(folder));
                wxFileDirPickerEvent changed(wxEVT_DIRPICKER_CHANGED, picker, picker->GetId(), picker->GetPath());
                picker->GetEventHandler()->ProcessEvent(changed);
            } else {
                // Nothing of the dialog is looked at after this tick: once it ends, it is gone.
                steps.Stop();
                const wxWindow* shownNote = dialog->FindWindow("folderNote");
                note = shownNote ? shownNote->GetLabel().utf8_string() : "(no note)";
                stayedOpen = pressOk(*dialog);
            }
        });
        steps.Start(30);
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

private:
    std::string folder;
    wxTimer steps;
};

TEST_F(WindowExportTest, ExportAllCreatesAFolderThatIsNotThereAfterSayingSo) {
    const std::string folder = testsupport::makeTempDir() + "/new/samples";
    showInTree(nodeAt("A/PIANOS"));
    {
        ExportAllUser user(folder);
        command(IdExportAllSamples);
        EXPECT_EQ("This folder does not exist yet: the export creates it.", user.note);
        EXPECT_FALSE(user.stayedOpen);
    }
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(filesBelow(folder).empty());
}

// The progress of Export All names the file being written as it reads, '&' and all.
TEST_F(WindowExportTest, TheProgressNamesTheFileAsItReads) {
    testmedia::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "USER";
    testmedia::addVolumes(disk.partitions[0], {volume("Plucks & Bells", 3)});
    const std::string folder = testsupport::makeTempDir();
    testmedia::writeDisk(disk, folder + "/amp.bin");
    ASSERT_EQ(0, frame->openDiskImage(folder + "/amp.bin"));
    std::vector<std::string> shown;
    wxTimer look;
    look.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* window : wxTopLevelWindows)
            if (dynamic_cast<wxGenericProgressDialog*>(window))
                for (wxWindow* child : window->GetChildren())
                    if (auto* text = dynamic_cast<wxStaticText*>(child))
                        shown.push_back(text->GetLabelText().utf8_string());
    });
    look.Start(1);
    ModalRecorder boxes;
    BrowseNode* amp = frame->browsing().alreadyOpen(folder + "/amp.bin");
    ASSERT_NE(nullptr, amp);
    frame->exportAllSamples(*amp, folder + "/out");
    look.Stop();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& text) {
        return text.find("Plucks & Bells/") != std::string::npos;
    })) << testing::PrintToString(std::set<std::string>(shown.begin(), shown.end()));
}

TEST_F(WindowExportTest, AVolumeOrASamplebankGivesItsOwnSamplesInTheSameLayout) {
    const std::map<std::string, std::string> all = filesBelow(*cliOut);
    struct Case {
        const char* path;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases = {
        {"A/Vol : 'PADS'", {"A - SYSTEM/PADS/Grand (2).wav", "A - SYSTEM/PADS/Grand.wav", "A - SYSTEM/PADS/Soft_ly.wav"}},
        {"A/Vol : 'PADS'/Samplebanks/Bank", {"A - SYSTEM/PADS/Soft_ly.wav"}},
        {"B", {"B - USER/KEYS/Grand (2).wav", "B - USER/KEYS/Grand.wav", "B - USER/KEYS/Soft_ly.wav"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string out = *dir + "/window-part" + std::to_string(n++);
        fs::create_directory(out);
        ModalRecorder boxes;
        // The File menu's command asks for the folder for the node made current by its row.
        selectInList(nodeAt(c.path));
        command(IdExportAllSamples);
        ASSERT_EQ(1u, boxes.shown.size()) << boxes.shown.back().caption << ": " << boxes.shown.back().message;
        EXPECT_EQ("Export All Samples", boxes.shown[0].caption);
        EXPECT_EQ("", boxes.shown[0].message);  // the folder dialog, not a message box
        frame->exportAllSamples(*frame->shownNode(), out);
        std::map<std::string, std::string> written = filesBelow(out);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : written) {
            names.push_back(name);
            EXPECT_EQ(all.at(name), bytes) << name;
        }
        EXPECT_EQ(c.files, names);
        ASSERT_EQ(2u, boxes.shown.size());
        EXPECT_EQ("Export All Samples", boxes.shown[1].caption);
    }
}

TEST_F(WindowExportTest, EachNodesMenuHoldsItsCommands) {
    struct Case {
        const char* path;
        std::vector<std::string> items;
    };
    const std::vector<Case> cases = {
        {"", {"Export All Samples...", "Save Disk Image..."}},
        {"A", {"Export All Samples...", "", "Copy Path"}},
        {"A/Vol : 'PIANOS'/Samples", {"Export All Samples...", "", "Copy Path"}},
        {"A/Vol : 'PIANOS'/Waveforms", {"Copy Path"}},
        {"A/Vol : 'PIANOS'/Samples/Grand", {"Listen", "Export as .wav...", "Export as Instrument...", "", "Copy Path"}},
        {"A/Vol : 'PIANOS'/Samplebanks/Bank", {"Export as Instrument...", "Export All Samples...", "", "Copy Path"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<wxMenu> menu = frame->nodeMenu(nodeAt(c.path));
        std::vector<std::string> items;
        for (wxMenuItem* item : menu->GetMenuItems()) items.push_back(item->GetItemLabelText().utf8_string());
        EXPECT_EQ(c.items, items);
    }
}

TEST_F(WindowExportTest, CopyPathGivesTheRightClickedNodesPathForTheTool) {
    for (const char* path : {"A/Vol : 'PIANOS'/Samples/Soft\\/ly", "B/Vol : 'KEYS'/Samplebanks/Bank",
                             "A/Vol : 'PADS'/Waveforms/L"}) {
        SCOPED_TRACE(path);
        BrowseNode& node = nodeAt(path);
        showInTree(*diskNode);  // something else is current
        showInTree(*node.parentNode);
        // The right-clicked row becomes current; its menu's command then acts on it.
        ASSERT_TRUE(frame->makeNodeCurrent(node, &frame->list()));
        EXPECT_EQ(&node, frame->shownNode());
        command(IdCopyPath);
        const std::string copied = clipboardText();
        EXPECT_EQ(&node, resolveNodePath(*diskNode, copied).value) << copied;
        testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, {"info", *dir + "/disk.bin", copied});
        EXPECT_EQ(0, run.status) << run.err;
        EXPECT_NE(std::string::npos, run.out.find("Name\t" + node.label)) << run.out;
    }
    // In the tree: the right-clicked item is selected first.
    BrowseNode& partition = nodeAt("B");
    ASSERT_TRUE(frame->tree().ensureItem(partition));
    ASSERT_TRUE(frame->makeNodeCurrent(partition, &frame->tree()));
    EXPECT_EQ(frame->tree().GetSelection(), frame->tree().itemOf(partition));
    command(IdCopyPath);
    EXPECT_EQ("Partition B : 'USER'", clipboardText());
}

TEST_F(WindowExportTest, SpaceListensAndCtrlEExportsTheSelectedSample) {
    BrowseNode& grand = nodeAt("A/Vol : 'PIANOS'/Samples/Grand");
    selectInList(grand);
    frame->list().SetFocus();
    processPendingEvents();
    ModalRecorder boxes;  // a playback without a sound device says so
    wxUIActionSimulator keys;
    keys.Char(WXK_SPACE);
    // Listen plays once the picture's read has held the audio.
    for (int wait = 0; wait < 1000 && !frame->playThread; ++wait) {
        processPendingEvents();
        wxMilliSleep(10);
    }
    EXPECT_TRUE(frame->playThread);
    frame->stopPlayback();
    EXPECT_EQ(&grand, frame->shownNode());  // the list's own Space did not act on the row

    keys.Char('e', wxMOD_CONTROL);
    processPendingEvents();
    bool exportDialog = false;
    for (const auto& shown : boxes.shown) exportDialog |= shown.kind == "wxFileDialog";
    EXPECT_TRUE(exportDialog);

    // The arrows still move through the list; on a folder, Space opens it as before.
    const long row = rowOf(grand);
    keys.Char(WXK_DOWN);
    processPendingEvents();
    EXPECT_EQ(frame->list().rows()[size_t(row + 1)].node, frame->shownNode());
    showInTree(nodeAt("A/Vol : 'PIANOS'"));
    ASSERT_TRUE(frame->makeNodeCurrent(nodeAt("A/Vol : 'PIANOS'/Samples"), &frame->list()));
    frame->list().SetFocus();
    keys.Char(WXK_SPACE);
    processPendingEvents();
    EXPECT_EQ("Samples", frame->tree().GetItemText(frame->tree().GetSelection()).utf8_string());
}

}  // namespace
}  // namespace zeth

namespace zeth {
namespace {

// Presses the progress dialog's Cancel once `firstFile` exists: the press is seen by the export
// between files, as a user's would be.
class CancelAfterFirstFile : public wxEventFilter {
public:
    explicit CancelAfterFirstFile(std::string firstFile) : firstFile(std::move(firstFile)) {
        wxEvtHandler::AddFilter(this);
    }
    ~CancelAfterFirstFile() override { wxEvtHandler::RemoveFilter(this); }

    int FilterEvent(wxEvent&) override {
        if (pressed || !fs::exists(firstFile)) return Event_Skip;
        for (wxWindow* window : wxTopLevelWindows) {
            auto* progress = dynamic_cast<wxGenericProgressDialog*>(window);
            wxWindow* cancel = progress ? progress->FindWindow(wxID_CANCEL) : nullptr;
            if (!cancel) continue;
            pressed = true;
            wxCommandEvent press(wxEVT_BUTTON, wxID_CANCEL);
            press.SetEventObject(cancel);
            cancel->GetEventHandler()->ProcessEvent(press);
        }
        return Event_Skip;
    }

    bool pressed = false;

private:
    std::string firstFile;
};

TEST_F(WindowExportTest, CancelInTheProgressDialogKeepsTheFilesWritten) {
    const std::string out = *dir + "/window-cancel";
    fs::create_directory(out);
    ModalRecorder boxes;
    CancelAfterFirstFile canceller(out + "/A - SYSTEM/PADS/Grand.wav");
    frame->exportAllSamples(*diskNode, out);
    ASSERT_TRUE(canceller.pressed);
    const std::map<std::string, std::string> written = filesBelow(out), all = filesBelow(*cliOut);
    ASSERT_FALSE(written.empty());
    EXPECT_LT(written.size(), all.size());
    for (const auto& [name, bytes] : written) EXPECT_EQ(all.at(name), bytes) << name;  // each one whole
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ(0u, boxes.shown[0].message.find("Cancelled: the files written so far are kept.\nWritten: " +
                                              std::to_string(written.size()) + " of 9 samples"))
        << boxes.shown[0].message;
}

}  // namespace
}  // namespace zeth
