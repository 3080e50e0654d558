// SPDX-License-Identifier: MIT
// The main window driven as a user drives it, on a private X display: start-up, opening
// images and archives, browsing down and up, the panel, the sampler model, damaged media and
// help. Modal boxes are answered by a hook that records them.

#include <gtest/gtest.h>
#include <wx/toolbar.h>
#include <wx/treectrl.h>
#include <unistd.h>
#include <wx/dnd.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpwnd.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/ids.h"
#include "image/unexpected_error.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/cd_builder.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {


testmedia::Volume pianos() {
    testmedia::Volume volume("PIANOS");
    volume.addWaveform("GrandL", 44100, {1, 2, 3});
    volume.addWaveform("GrandR", 44100, {4, 5, 6});
    volume.addSample({"Grand", "GrandL", "GrandR", {}, {}, 320});
    volume.addSample({"Soft", "GrandL", "", {}, {}, 320});
    testmedia::ProgramDesc program;
    program.name = "Prog";
    program.effects[0] = {5, 5, {}};
    program.assignments = {{"Grand", testmedia::TypeSample, 0, 0}};
    volume.addProgram(program);
    volume.addSequence("Song", testmedia::Bytes(6, 0));
    testmedia::HeaderFields wrongSizes;
    wrongSizes.sizeWord1 = wrongSizes.sizeWord2 = 3;
    volume.category("SMPL").add("Cracked", testmedia::waveformFile("Cracked", 8000, {9}, wrongSizes));
    volume.addSample({"UsesCracked", "Cracked", "", {}, {}, 320});
    return volume;
}

class WindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Disk disk;
        testmedia::Partition system;
        system.name = "SYSTEM";
        testmedia::addVolumes(system, {pianos()});
        testmedia::Partition user;
        user.name = "USER";
        testmedia::Volume bad("BAD");
        bad.category("smpl");  // not a category name: the catalogue cannot be read
        testmedia::Volume lost("LOST");
        lost.addSample(testmedia::monoSample("Orphan", "Missing", 22050));  // names no waveform of its volume
        testmedia::addVolumes(user, {testmedia::Volume("EMPTY"), bad, lost});
        disk.partitions = {system, user};
        testmedia::writeDisk(disk, *dir + "/disk.bin");
        testmedia::writeArchive(testmedia::archiveFromVolume(pianos(), "Archived by hand\r\nsecond line\r\n"),
                                *dir + "/piano.a3k");
        testsupport::writeFile(*dir + "/notes.txt", std::string(4096, 'x'));
        testmedia::Volume strings("STRINGS");
        strings.namePadding = testmedia::NamePadding::Spaces;
        strings.waveformHeaderLength = testmedia::kFloppyWaveformHeader;
        strings.addWaveform("Cello", 32000, {7, 8, 9});
        strings.addSample(testmedia::monoSample("Cello", "Cello", 32000));
        testmedia::writeFloppy(testmedia::floppyFromVolume(strings, "STRINGS"), *dir + "/strings.ima");
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        frame = openMainWindow();
        frame->refreshDrives();
        processPendingEvents();
    }
    void TearDown() override {
        frame->Destroy();
        processPendingEvents();
    }

    // The labels of the file list's rows, in order.
    std::vector<std::string> listedNames() {
        std::vector<std::string> names;
        for (long i = 0; i < frame->list().GetItemCount(); ++i)
            names.push_back(frame->list().GetItemText(i, 0).utf8_string());
        return names;
    }
    long rowNamed(const std::string& name) { return zeth::rowNamed(*frame, name); }
    void selectRow(const std::string& name) { zeth::selectRow(*frame, name); }
    void activateRow(const std::string& name) { zeth::activateRow(*frame, name); }
    // The parameter rows, "label=value" each.
    std::vector<std::string> panelRows() {
        std::vector<std::string> rows;
        for (long i = 0; i < frame->panel().parameterList()->GetItemCount(); ++i)
            rows.push_back(frame->panel().parameterList()->GetItemText(i, 0).utf8_string() + "=" +
                           frame->panel().parameterList()->GetItemText(i, 1).utf8_string());
        return rows;
    }
    std::string selectedTreeLabel() {
        return frame->tree().GetItemText(frame->tree().GetSelection()).utf8_string();
    }
    void openImage(const std::string& path) {
        frame->openDiskImage(path);
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        processPendingEvents();
    }
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    // From "Disk Images", opens each row but the last and selects the last.
    void walkFromTheImages(const std::vector<std::string>& rows) {
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        processPendingEvents();
        for (size_t i = 0; i + 1 < rows.size(); ++i) activateRow(rows[i]);
        selectRow(rows.back());
    }

    static std::string* dir;
    wxYamahaAxkFrame* frame = nullptr;
};

std::string* WindowTest::dir = nullptr;

TEST_F(WindowTest, StartsWithMyComputerSelectedAndNothingToSave) {
    EXPECT_EQ("A5000 Delvane", frame->GetTitle().utf8_string());
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdModelA5000)->IsChecked());
    EXPECT_EQ(ModelA5000, frame->model());
    EXPECT_FALSE(frame->panel().parameterList()->IsShown());
    EXPECT_FALSE(frame->panel().textView()->IsShown());
    EXPECT_FALSE(frame->panel().listenButton()->IsShown());
    EXPECT_EQ("My Computer", selectedTreeLabel());
    EXPECT_EQ(&frame->browsing().computerNode(), frame->shownNode());
    // The list shows the drives, with no ".." row above them.
    EXPECT_EQ(frame->browsing().computerNode().childNodes.size(), size_t(frame->list().GetItemCount()));
    for (const std::string& name : listedNames()) EXPECT_NE("..", name);
    // The three top items, in this order.
    wxTreeItemIdValue cookie;
    wxTreeItemId item = frame->tree().GetFirstChild(frame->tree().GetRootItem(), cookie);
    for (const char* label : {"My Computer", "Disk Images", "A3kTovra Files"}) {
        ASSERT_TRUE(item.IsOk());
        EXPECT_EQ(label, frame->tree().GetItemText(item).utf8_string());
        item = frame->tree().GetNextChild(frame->tree().GetRootItem(), cookie);
    }
}

TEST_F(WindowTest, BrowsesAnImageDownAndUp) {
    openImage(*dir + "/disk.bin");
    EXPECT_EQ("Disk Images", selectedTreeLabel());
    EXPECT_EQ((std::vector<std::string>{"disk.bin"}), listedNames());  // a top node has no ".." row

    activateRow("disk.bin");
    EXPECT_EQ("disk.bin", selectedTreeLabel());
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
    EXPECT_EQ((std::vector<std::string>{"..", "Partition A : 'SYSTEM'", "Partition B : 'USER'"}), listedNames());
    EXPECT_EQ("Type=Disk", panelRows().at(0));

    activateRow("Partition A : 'SYSTEM'");
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
    activateRow("Vol : 'PIANOS'");
    EXPECT_EQ((std::vector<std::string>{"..", "Programs", "Samplebanks", "Samples", "Sequences", "Waveforms"}),
              listedNames());
    activateRow("Samples");
    EXPECT_EQ((std::vector<std::string>{"..", "Grand", "Soft", "UsesCracked"}), listedNames());
    EXPECT_FALSE(frame->list().GetItemText(rowNamed("Grand"), 1).empty());  // its size
    EXPECT_TRUE(frame->list().GetItemText(0, 1).empty());                  // ".." has none

    // A sample is in the tree: activating it opens it, showing its waveforms.
    activateRow("Grand");
    EXPECT_EQ("Grand", selectedTreeLabel());
    EXPECT_EQ((std::vector<std::string>{"..", "GrandL", "GrandR"}), listedNames());
    activateRow("..");
    EXPECT_EQ("Samples", selectedTreeLabel());
    activateRow("..");
    EXPECT_EQ("Vol : 'PIANOS'", selectedTreeLabel());
    EXPECT_EQ(6u, listedNames().size());

    // A file not shown in the tree becomes current without changing the list.
    activateRow("Sequences");
    activateRow("Song");
    EXPECT_EQ("Sequences", selectedTreeLabel());
    EXPECT_EQ((std::vector<std::string>{"..", "Song"}), listedNames());
    EXPECT_EQ("Song", frame->shownNode()->label);
}

// The same disk kept as a CD image opens under its sheet's (or image's) name and browses as the
// plain image does.
TEST_F(WindowTest, BrowsesTheDiskOfACdImage) {
    const std::string plain = testsupport::readFile(*dir + "/disk.bin");
    const testmedia::CdKind kinds[] = {testmedia::CdKind::Mode1Cue, testmedia::CdKind::Mode2Cue,
                                       testmedia::CdKind::CloneCd, testmedia::CdKind::Iso};
    int n = 0;
    for (testmedia::CdKind kind : kinds) {
        SCOPED_TRACE(testmedia::cdKindName(kind));
        const testmedia::CdFiles files = testmedia::writeCdImage(testmedia::Bytes(plain.begin(), plain.end()), kind,
                                                                 *dir + "/cd" + std::to_string(++n));
        const std::string name = files.open.substr(files.open.rfind('/') + 1);
        openImage(files.open);
        activateRow(name);
        EXPECT_EQ(name, selectedTreeLabel());
        EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
        {
            // The copy holds the disc's sectors: named as an image, never as the sheet that was opened.
            ModalRecorder saveDialog(wxID_CANCEL);
            command(IdSaveDiskImage);
            ASSERT_EQ(1u, saveDialog.shown.size());
            const std::string stem = name.substr(0, name.rfind('.'));
            EXPECT_EQ(stem + (kind == testmedia::CdKind::Iso ? " copy.iso" : " copy.bin"), saveDialog.shown[0].message);
        }
        EXPECT_EQ((std::vector<std::string>{"..", "Partition A : 'SYSTEM'", "Partition B : 'USER'"}), listedNames());
        activateRow("Partition A : 'SYSTEM'");
        activateRow("Vol : 'PIANOS'");
        activateRow("Samples");
        EXPECT_EQ((std::vector<std::string>{"..", "Grand", "Soft", "UsesCracked"}), listedNames());
    }
}

TEST_F(WindowTest, AFloppyImageIsADiskWithOneVolume) {
    openImage(*dir + "/strings.ima");
    activateRow("strings.ima");
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdSaveDiskImage)->IsEnabled());
    EXPECT_EQ((std::vector<std::string>{"..", "Vol : 'STRINGS         '"}), listedNames());
    EXPECT_EQ((std::vector<std::string>{"Type=Floppy disk", "Size=1.41 MBytes", "File system=FAT12"}), panelRows());
    activateRow("Vol : 'STRINGS         '");
    activateRow("Samples");
    EXPECT_EQ((std::vector<std::string>{"..", "Cello           "}), listedNames());
    selectRow("Cello           ");
    std::vector<std::string> rows = panelRows();
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ("Name=Cello           ", rows[1]);
    EXPECT_EQ("SampleRate=32000 Hz", rows[3]);
    EXPECT_TRUE(frame->panel().listenButton()->IsShown());
}

TEST_F(WindowTest, ASampleShowsItsRowsAndItsButtons) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    activateRow("Partition A : 'SYSTEM'");
    activateRow("Vol : 'PIANOS'");
    activateRow("Samples");
    selectRow("Grand");
    std::vector<std::string> rows = panelRows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ("Type=Sample", rows[0]);
    EXPECT_EQ("Name=Grand", rows[1]);
    EXPECT_TRUE(frame->panel().listenButton()->IsShown());
    EXPECT_TRUE(frame->panel().exportButton()->IsShown());
    EXPECT_EQ("Listen", frame->panel().listenButton()->GetLabel().utf8_string());

    // A heading empties the panel; deselecting leaves no current node.
    activateRow("..");
    selectRow("Waveforms");
    EXPECT_FALSE(frame->panel().parameterList()->IsShown());
    EXPECT_FALSE(frame->panel().listenButton()->IsShown());
    frame->list().SetItemState(rowNamed("Waveforms"), 0, wxLIST_STATE_SELECTED);
    processPendingEvents();
    EXPECT_EQ(nullptr, frame->shownNode());
    EXPECT_EQ(0, frame->panel().parameterList()->GetItemCount());
}

TEST_F(WindowTest, TheSamplerModelChangesAProgramsRowsAtOnce) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    activateRow("Partition A : 'SYSTEM'");
    activateRow("Vol : 'PIANOS'");
    activateRow("Programs");
    selectRow("Prog");
    std::vector<std::vector<std::string>> rowsByModel;
    for (int id : {IdModelA3000, IdModelA4000, IdModelA5000}) {
        SCOPED_TRACE(id);
        frame->GetMenuBar()->FindItem(id)->Check(true);
        command(id);
        EXPECT_EQ(SamplerModel(id - IdModelA3000), frame->model());
        rowsByModel.push_back(panelRows());
        EXPECT_FALSE(rowsByModel.back().empty());
    }
    EXPECT_NE(rowsByModel[0], rowsByModel[2]);
}

TEST_F(WindowTest, FilesThatCannotBeOpenedAreReportedAndAddNothing) {
    ModalRecorder boxes;
    const std::string notes = *dir + "/notes.txt", missing = *dir + "/missing.bin";
    openImage(notes);
    frame->openArchive(notes);
    openImage(missing);
    ASSERT_EQ(3u, boxes.shown.size());
    EXPECT_EQ("Error loading disk image file", boxes.shown[0].caption);
    EXPECT_EQ("File '" + notes + "' is not a valid Yamaha disk image", boxes.shown[0].message);
    EXPECT_EQ("Error loading A3kTovra file", boxes.shown[1].caption);
    EXPECT_EQ("File '" + notes + "' is not a volume archive", boxes.shown[1].message);
    EXPECT_EQ("Could not open file '" + missing + "': No such file or directory", boxes.shown[2].message);
    EXPECT_EQ("Disk Images", selectedTreeLabel());
    EXPECT_TRUE(listedNames().empty());
}

TEST_F(WindowTest, AnArchiveShowsItsVolumeAndItsText) {
    ASSERT_EQ(0, frame->openArchive(*dir + "/piano.a3k"));
    frame->tree().selectAndExpand(frame->browsing().archivesNode());
    processPendingEvents();
    activateRow("piano.a3k");
    EXPECT_EQ((std::vector<std::string>{"..", "A3kFileInfo.txt", "Vol: 'PIANOS'"}), listedNames());
    selectRow("A3kFileInfo.txt");
    EXPECT_TRUE(frame->panel().textView()->IsShown());
    EXPECT_FALSE(frame->panel().parameterList()->IsShown());
    EXPECT_EQ("Archived by hand\nsecond line\n", frame->panel().textView()->GetValue().utf8_string());
    activateRow("Vol: 'PIANOS'");
    EXPECT_EQ(6u, listedNames().size());
}

// Every node of a damaged disk, reached the way a user reaches it, leaves the window running;
// what cannot be read is said in the panel, never in a box, and the list follows the node.
TEST_F(WindowTest, ADamagedDiskCanBeWalkedNodeByNode) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    activateRow("Partition B : 'USER'");
    EXPECT_EQ((std::vector<std::string>{"..", "Vol : 'BAD'", "Vol : 'EMPTY'", "Vol : 'LOST'"}), listedNames());
    // The damaged volume's size could not be read: it is listed grey, without a size.
    EXPECT_TRUE(frame->list().GetItemText(rowNamed("Vol : 'BAD'"), 1).empty());
    ModalRecorder boxes;
    selectRow("Vol : 'BAD'");
    activateRow("Vol : 'BAD'");
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    EXPECT_EQ("Vol : 'BAD'", selectedTreeLabel());
    EXPECT_EQ((std::vector<std::string>{".."}), listedNames());
    EXPECT_TRUE(frame->panel().noticeText()->IsShown());
    EXPECT_EQ("Volume 'BAD' could not be read: its directory is damaged",
              frame->panel().shown().notice);
    // Its healthy sibling is still browsable, through the ".." of the damaged node.
    activateRow("..");
    EXPECT_EQ("Partition B : 'USER'", selectedTreeLabel());
    activateRow("Vol : 'EMPTY'");
    EXPECT_EQ(6u, listedNames().size());
    EXPECT_FALSE(frame->panel().noticeText()->IsShown());
}

// Selects `node` in the tree, then each row of its list, then goes down into each child the
// tree shows; `visit` runs after each selection. Gives the number of selections.
size_t selectEveryNodeBelow(wxYamahaAxkFrame& window, BrowseNode& node, const std::function<void()>& visit) {
    if (!window.tree().ensureItem(node)) return 0;
    window.tree().SelectItem(window.tree().itemOf(node));
    processPendingEvents();
    visit();
    size_t selections = 1;
    std::vector<BrowseNode*> children;
    for (const auto& child : node.childNodes) children.push_back(child.get());
    for (long row = 0; row < window.list().GetItemCount(); ++row, ++selections) {
        window.list().SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                      wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        processPendingEvents();
        visit();
    }
    for (BrowseNode* child : children)
        if (child->inTree) selections += selectEveryNodeBelow(window, *child, visit);
    return selections;
}

// The demo disk cut off half-way, every node selected as a user would: the window writes
// nothing to its terminal (the reading layers' line only with --debug), shows no box, and its
// panel says each thing that could not be read once.
TEST_F(WindowTest, ACutDiskWalkedNodeByNodeWritesNothingToTheTerminal) {
    const std::string demo = *dir + "/demo.bin", cut = *dir + "/cut.bin";
    ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + testsupport::quoted(demo)));
    testsupport::writeFile(cut, testsupport::readFile(demo).substr(0, 398848));
    for (const bool debugging : {true, false}) {
        SCOPED_TRACE(debugging ? "with --debug" : "without --debug");
        wxYamahaAxkFrame* window = openMainWindow();
        ModalRecorder boxes;
        std::vector<std::string> repeated;
        setDebugDiagnostics(debugging);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int opened = window->openDiskImage(cut);
        const size_t selections = opened == 0 ? selectEveryNodeBelow(*window, *window->browsing().imagesNode().childNodes.back(), [&] {
            const std::string line = testsupport::repeatedLine(window->panel().shown().notice);
            if (!line.empty()) repeated.push_back(line);
        }) : 0;
        const std::string written = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
        setDebugDiagnostics(false);
        ASSERT_EQ(0, opened);
        EXPECT_GE(selections, 20u);
        EXPECT_EQ(debugging, written.find("Unexpected error!") != std::string::npos) << written;
        if (!debugging) {
            EXPECT_EQ("", written);
        }
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
        EXPECT_TRUE(repeated.empty()) << repeated[0];
        window->Destroy();
        processPendingEvents();
    }
}

// Selecting a damaged node in the tree while another image is shown: the list and the panel
// show the damaged node, and ".." leads to its parent, not into the other image.
TEST_F(WindowTest, TheListAndThePanelFollowTheSelectionOntoADamagedNode) {
    openImage(*dir + "/strings.ima");
    openImage(*dir + "/disk.bin");
    BrowseNode* disk = nullptr;
    for (const auto& child : frame->browsing().imagesNode().childNodes)
        if (child->label == "disk.bin") disk = child.get();
    ASSERT_NE(nullptr, disk);
    ASSERT_TRUE(frame->prepareNode(*disk));
    BrowseNode* user = disk->childNodes.at(1).get();
    ASSERT_TRUE(frame->prepareNode(*user));
    BrowseNode* bad = user->childNodes.at(0).get();
    ASSERT_EQ("Vol : 'BAD'", bad->label);
    activateRow("strings.ima");
    ASSERT_EQ("strings.ima", selectedTreeLabel());

    ModalRecorder boxes;
    ASSERT_TRUE(frame->tree().ensureItem(*bad));
    frame->tree().SelectItem(frame->tree().itemOf(*bad));
    processPendingEvents();
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    EXPECT_EQ(bad, frame->shownNode());
    EXPECT_EQ((std::vector<std::string>{".."}), listedNames());
    EXPECT_EQ(user, frame->list().nodeAt(0));
    EXPECT_TRUE(panelRows().empty());  // not the floppy's rows
    EXPECT_TRUE(frame->panel().noticeText()->IsShown());
    activateRow("..");
    EXPECT_EQ("Partition B : 'USER'", selectedTreeLabel());
    EXPECT_EQ((std::vector<std::string>{"..", "Vol : 'BAD'", "Vol : 'EMPTY'", "Vol : 'LOST'"}), listedNames());
}

// Up, by the ".." row, Backspace or Alt+Up, the folder just left is the selected row.
TEST_F(WindowTest, GoingUpSelectsTheFolderLeft) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    auto pressKey = [&](int code, int modifiers) {
        wxKeyEvent key(wxEVT_KEY_DOWN);
        key.m_keyCode = code;
        key.m_altDown = (modifiers & wxMOD_ALT) != 0;
        key.SetEventObject(&frame->list());
        frame->list().GetEventHandler()->ProcessEvent(key);
        processPendingEvents();
    };
    struct Way {
        const char* name;
        std::function<void()> goUp;
    };
    const Way ways[] = {
        {"..", [&] { activateRow(".."); }},
        {"Backspace", [&] { pressKey(WXK_BACK, wxMOD_NONE); }},
        {"Alt+Up", [&] { pressKey(WXK_UP, wxMOD_ALT); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        activateRow("Partition A : 'SYSTEM'");
        activateRow("Vol : 'PIANOS'");
        activateRow("Samples");
        way.goUp();
        EXPECT_EQ("Vol : 'PIANOS'", selectedTreeLabel());
        const long selected = frame->list().GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        ASSERT_GE(selected, 0);
        EXPECT_EQ("Samples", frame->list().GetItemText(selected, 0).utf8_string());
        EXPECT_EQ("Samples", frame->shownNode()->label);
        way.goUp();
        way.goUp();
        EXPECT_EQ("disk.bin", selectedTreeLabel());
        EXPECT_EQ("Partition A : 'SYSTEM'", frame->shownNode()->label);
    }
}

// The tool bar holds the program's commands, each enabled as the selected node's commands say.
TEST_F(WindowTest, TheToolBarOffersTheSelectedNodesCommands) {
    wxToolBar* tools = frame->GetToolBar();
    ASSERT_NE(nullptr, tools);
    const int ids[] = {IdOpenDiskImage, IdSaveDiskImage, IdExportWav, IdListen, IdExportInstrument,
                       IdExportAllSamples, IdRefresh};
    for (int id : ids) {
        SCOPED_TRACE(id);
        const wxToolBarToolBase* tool = tools->FindById(id);
        ASSERT_NE(nullptr, tool);
        EXPECT_TRUE(tool->GetNormalBitmapBundle().IsOk());
        EXPECT_FALSE(tool->GetShortHelp().empty());
    }
    openImage(*dir + "/disk.bin");
    struct Case {
        std::vector<std::string> rows;  // activated, then the last one selected
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {{"disk.bin"}, {IdOpenDiskImage, IdSaveDiskImage, IdExportAllSamples, IdRefresh}},
        // Export All is always offered: without a node to export, it exports a folder of media.
        {{"disk.bin", "Partition A : 'SYSTEM'", "Vol : 'PIANOS'", "Samples", "Grand"},
         {IdOpenDiskImage, IdExportWav, IdListen, IdExportInstrument, IdExportAllSamples, IdRefresh}},
        {{"disk.bin", "Partition B : 'USER'", "Vol : 'LOST'", "Samples", "Orphan"},  // its waveform is missing
         {IdOpenDiskImage, IdExportAllSamples, IdRefresh}},
        {{"disk.bin", "Partition A : 'SYSTEM'", "Vol : 'PIANOS'"}, {IdOpenDiskImage, IdExportAllSamples, IdRefresh}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows.back());
        walkFromTheImages(c.rows);
        tools->UpdateWindowUI();
        for (int id : ids) {
            SCOPED_TRACE(tools->FindById(id)->GetShortHelp().utf8_string());
            const bool wanted = std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end();
            EXPECT_EQ(wanted, tools->GetToolEnabled(id));
            // The File menu's item agrees, where there is one.
            if (wxMenuItem* item = frame->GetMenuBar()->FindItem(id)) {
                wxUpdateUIEvent update(id);
                update.SetEventObject(frame);
                frame->ProcessWindowEvent(update);
                if (update.GetSetEnabled()) {
                    EXPECT_EQ(wanted, update.GetEnabled());
                }
                if (id == IdSaveDiskImage) {
                    EXPECT_EQ(wanted, item->IsEnabled());
                }
            }
        }
    }
}

// A node found damaged is grey in the tree as in the list: when its row is listed, and when the
// panel finds it damaged.
TEST_F(WindowTest, ADamagedNodeIsGreyInTheTreeAsInTheList) {
    openImage(*dir + "/disk.bin");
    struct Case {
        std::vector<std::string> path;  // rows activated, then the last one selected
    };
    const Case cases[] = {
        {{"disk.bin", "Partition B : 'USER'", "Vol : 'LOST'", "Samples", "Orphan"}},
        {{"disk.bin", "Partition B : 'USER'", "Vol : 'BAD'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        walkFromTheImages(c.path);
        wxYamahaAxkTreeNode* node = frame->shownNode();
        ASSERT_EQ(c.path.back(), node->label);
        ASSERT_TRUE(node->grey);
        const wxTreeItemId item = frame->tree().itemOf(*node);
        ASSERT_TRUE(item.IsOk());
        EXPECT_EQ(*wxLIGHT_GREY, frame->tree().GetItemTextColour(item));
    }
}

// A name from the medium is shown as it reads, '&' and all, where the toolkit takes '&' for a mnemonic.
TEST_F(WindowTest, AnAmpersandInANameIsShownAsRead) {
    testmedia::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "USER";
    testmedia::Volume damaged("Plucks & Bells");
    damaged.category("smpl");
    testmedia::addVolumes(disk.partitions[0], {damaged});
    const std::string path = testsupport::makeTempDir() + "/amp.bin";
    testmedia::writeDisk(disk, path);
    openImage(path);
    activateRow("amp.bin");
    activateRow("Partition A : 'USER'");
    selectRow("Vol : 'Plucks & Bells'");
    ASSERT_TRUE(frame->panel().noticeText()->IsShown());
    wxString shown = frame->panel().noticeText()->GetLabelText();
    shown.Replace("\n", " ");  // wrapped to the panel
    EXPECT_NE(wxNOT_FOUND, shown.Find("Volume 'Plucks & Bells' could not be read")) << shown;
}

// Damage is shown inline as the user arrows over it: what could be read, and a notice of what
// could not; Listen and Export only where the sample's data can be reached.
TEST_F(WindowTest, DamageIsShownInThePanelAndNothingUnreadableIsOffered) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    struct Case {
        std::vector<std::string> path;  // rows activated, then the last one selected
        std::string notice;             // a line of the notice; empty: none shown
        bool rows;
        bool buttons;
    };
    const Case cases[] = {
        {{"Partition B : 'USER'", "Vol : 'BAD'"},
         "Volume 'BAD' could not be read: its directory is damaged", false, false},
        {{"Partition B : 'USER'", "Vol : 'LOST'", "Samples", "Orphan"},
         "The waveform data of this sample could not be found.", false, false},
        {{"Partition A : 'SYSTEM'", "Vol : 'PIANOS'", "Waveforms", "Cracked"}, "Warning: this file is corrupted!",
         true, false},
        {{"Partition A : 'SYSTEM'", "Vol : 'PIANOS'", "Samples", "Grand"}, "", true, true},
    };
    ModalRecorder boxes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.back());
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        processPendingEvents();
        activateRow("disk.bin");
        for (size_t i = 0; i + 1 < c.path.size(); ++i) activateRow(c.path[i]);
        selectRow(c.path.back());
        EXPECT_EQ(c.path.back(), frame->shownNode()->label);
        EXPECT_EQ(!c.notice.empty(), frame->panel().noticeText()->IsShown());
        EXPECT_NE(std::string::npos, frame->panel().shown().notice.find(c.notice)) << frame->panel().shown().notice;
        EXPECT_EQ(c.rows, !panelRows().empty());
        EXPECT_EQ(c.buttons, frame->panel().listenButton()->IsShown());
        EXPECT_EQ(c.buttons, frame->panel().exportButton()->IsShown());
        // Space and Ctrl+E do nothing where the buttons are not offered.
        if (!c.buttons) {
            command(IdListen);
            EXPECT_EQ(nullptr, frame->playThread);
        }
    }
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
}

// Files dropped on the window, its tree or its file list open as "Open with" opens them: images
// under "Disk Images", archives under "A3kTovra Files"; a file of neither kind is reported.
TEST_F(WindowTest, DroppedFilesOpen) {
    wxWindow* targets[] = {frame, &frame->tree(), &frame->list()};
    for (wxWindow* target : targets) {
        SCOPED_TRACE(target->GetClassInfo()->GetClassName());
        auto* drop = dynamic_cast<wxFileDropTarget*>(target->GetDropTarget());
        ASSERT_NE(nullptr, drop);
        const size_t images = frame->browsing().imagesNode().childNodes.size(), archives = frame->browsing().archivesNode().childNodes.size();
        wxArrayString files;
        for (const char* name : {"/disk.bin", "/piano.a3k", "/strings.ima", "/notes.txt"})
            files.Add(wxString::FromUTF8(*dir + name));
        ModalRecorder boxes;
        EXPECT_TRUE(drop->OnDropFiles(10, 10, files));
        processPendingEvents();
        // Dropped again on the next target, the open files are not opened twice.
        const bool first = target == targets[0];
        EXPECT_EQ(images + (first ? 2 : 0), frame->browsing().imagesNode().childNodes.size());
        EXPECT_EQ(archives + (first ? 1 : 0), frame->browsing().archivesNode().childNodes.size());
        ASSERT_EQ(1u, boxes.shown.size());
        EXPECT_NE(std::string::npos, boxes.shown[0].message.find("notes.txt")) << boxes.shown[0].message;
    }
}

TEST_F(WindowTest, HelpOpensItsContentsPage) {
    frame->findHelpIn(wxPathOnly(DELVANE_HELP_FILE));
    ModalRecorder boxes;
    command(IdHelp);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    ASSERT_TRUE(frame->help());
    wxHtmlHelpWindow* window = frame->help()->GetHelpWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(window->GetHtmlWindow()->GetOpenedPageTitle().empty());

    // The page says what the window does with a cancelled copy: it removes it (the window's
    // thread tests cancel one).
    ASSERT_TRUE(frame->help()->Display("audio.html#save"));
    processPendingEvents();
    wxString page = window->GetHtmlWindow()->ToText();
    page.Replace("\n", " ");
    EXPECT_NE(wxNOT_FOUND, page.Find("a cancelled copy leaves no file")) << page;
    EXPECT_EQ(wxNOT_FOUND, page.Find("copied so far stays")) << page;
    if (wxFrame* helpFrame = frame->help()->GetFrame()) helpFrame->Close(true);
}

// The help opens with its contents expanded, and Esc or Ctrl+W closes it.
TEST_F(WindowTest, TheHelpWindowOpensExpandedAndClosesWithEscOrCtrlW) {
    frame->findHelpIn(wxPathOnly(DELVANE_HELP_FILE));
    struct Key {
        const char* name;
        int code;
        bool control;
    };
    const Key keys[] = {{"Esc", WXK_ESCAPE, false}, {"Ctrl+W", 'W', true}};
    for (const Key& key : keys) {
        SCOPED_TRACE(key.name);
        command(IdHelp);
        wxFrame* helpFrame = frame->help()->GetFrame();
        ASSERT_NE(nullptr, helpFrame);
        ASSERT_TRUE(helpFrame->IsShown());
        wxTreeCtrl* contents = frame->help()->GetHelpWindow()->GetTreeCtrl();
        ASSERT_NE(nullptr, contents);
        size_t collapsed = 0;
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& item) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = contents->GetFirstChild(item, cookie); child.IsOk();
                 child = contents->GetNextChild(item, cookie)) {
                if (contents->ItemHasChildren(child) && !contents->IsExpanded(child)) ++collapsed;
                walk(child);
            }
        };
        walk(contents->GetRootItem());
        EXPECT_EQ(0u, collapsed);
        wxKeyEvent press(wxEVT_CHAR_HOOK);
        press.m_keyCode = key.code;
        press.m_controlDown = key.control;
        press.SetEventObject(helpFrame);
        helpFrame->GetEventHandler()->ProcessEvent(press);
        processPendingEvents();
        EXPECT_TRUE(frame->help()->GetFrame() == nullptr || !helpFrame->IsShown());
    }
}

}  // namespace
}  // namespace zeth

namespace zeth {
namespace {

// An option the program does not know ends it with the usage message before any window opens.
TEST(WindowCommandLine, AnUnknownOptionPrintsTheUsageAndEnds) {
    testsupport::CliRun run = testsupport::runProgram(DELVANE_WINDOW_PATH, {"--frobnicate"});
    EXPECT_NE(0, run.status);
    EXPECT_NE(std::string::npos, (run.out + run.err).find("Usage")) << run.out << run.err;
    EXPECT_NE(std::string::npos, (run.out + run.err).find("frobnicate")) << run.out << run.err;
}

// Help and the version answer without a display, as in a terminal over ssh.
TEST(WindowCommandLine, HelpAndVersionNeedNoDisplay) {
    const struct {
        const char* option;
        const char* printed;
    } cases[] = {{"--help", "Usage: a5k-delvane [-h]"},
                   {"--help", "--version"},
                   {"-h", "disk image or archive file"},
                   {"--help", "The Help menu shows the manual " DELVANE_HELP_FILE "\n"},  // the build tree's
                   {"--version", "a5k-delvane 1.0 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        std::string out, err;
        const int status = testsupport::runCommand(
            "env -u DISPLAY -u WAYLAND_DISPLAY " + testsupport::quoted(DELVANE_WINDOW_PATH) + " " + c.option, &out, &err);
        EXPECT_EQ(0, status) << err;
        EXPECT_NE(std::string::npos, out.find(c.printed)) << out;
        EXPECT_EQ("", err);
    }
}

// Opening another image keeps the place: subtrees stay expanded and nodes keep their items.
// The same file opened again (here through a link) adds nothing and selects its node.
TEST_F(WindowTest, OpeningAnImageKeepsThePlaceAndAFileIsOpenedOnce) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    activateRow("Partition A : 'SYSTEM'");
    BrowseNode* partition = frame->shownNode();
    const wxTreeItemId partitionItem = frame->tree().itemOf(*partition);
    ASSERT_TRUE(frame->tree().IsExpanded(partitionItem));
    ASSERT_TRUE(frame->tree().IsExpanded(frame->tree().itemOf(*partition->parentNode)));

    ASSERT_EQ(0, frame->openDiskImage(*dir + "/strings.ima"));
    processPendingEvents();
    EXPECT_EQ(partitionItem, frame->tree().itemOf(*partition));
    EXPECT_TRUE(frame->tree().IsExpanded(partitionItem));
    EXPECT_TRUE(frame->tree().IsExpanded(frame->tree().itemOf(*partition->parentNode)));
    EXPECT_EQ("Partition A : 'SYSTEM'", selectedTreeLabel());
    // The new image has its item, in its sorted place below "Disk Images".
    wxTreeItemIdValue cookie;
    wxTreeItemId first = frame->tree().GetFirstChild(frame->tree().itemOf(frame->browsing().imagesNode()), cookie);
    EXPECT_EQ("disk.bin", frame->tree().GetItemText(first).utf8_string());
    EXPECT_EQ("strings.ima",
              frame->tree().GetItemText(frame->tree().GetNextChild(frame->tree().itemOf(frame->browsing().imagesNode()), cookie))
                  .utf8_string());

    const std::string link = testsupport::makeTempDir() + "/again.bin";
    ASSERT_EQ(0, symlink((*dir + "/disk.bin").c_str(), link.c_str()));
    ASSERT_EQ(0, frame->openFile(link));
    processPendingEvents();
    EXPECT_EQ(2u, frame->browsing().imagesNode().childNodes.size());
    EXPECT_EQ("disk.bin", selectedTreeLabel());
    EXPECT_EQ(partition->parentNode, frame->shownNode());
    EXPECT_EQ(2u, frame->tree().GetChildrenCount(frame->tree().itemOf(frame->browsing().imagesNode()), false));
}

// "Refresh" while an opened image's sample is shown lists the drives afresh and leaves the
// place, the list and the panel as they were.
TEST_F(WindowTest, RefreshWhileBrowsingAnImageKeepsThePlace) {
    openImage(*dir + "/disk.bin");
    activateRow("disk.bin");
    activateRow("Partition A : 'SYSTEM'");
    activateRow("Vol : 'PIANOS'");
    activateRow("Samples");
    selectRow("Grand");
    BrowseNode* sample = frame->shownNode();
    const std::vector<std::string> names = listedNames(), rows = panelRows();
    command(IdRefresh);
    EXPECT_EQ(sample, frame->shownNode());
    EXPECT_EQ("Samples", selectedTreeLabel());
    EXPECT_EQ(names, listedNames());
    EXPECT_EQ(rows, panelRows());
    EXPECT_TRUE(frame->panel().listenButton()->IsShown());
}

// Enter on a row of the list opens it and leaves the keyboard in the list: Down then moves to
// the next row, and Enter opens that.
TEST_F(WindowTest, TheKeyboardStaysInTheListAfterEnter) {
    openImage(*dir + "/disk.bin");
    frame->list().SetFocus();
    selectRow("disk.bin");
    wxUIActionSimulator keys;
    keys.Char(WXK_RETURN);
    processPendingEvents();
    ASSERT_EQ("disk.bin", selectedTreeLabel());
    ASSERT_EQ((std::vector<std::string>{"..", "Partition A : 'SYSTEM'", "Partition B : 'USER'"}), listedNames());
    for (int i = 0; i < 2; ++i) {
        keys.Char(WXK_DOWN);
        processPendingEvents();
    }
    EXPECT_EQ("Partition B : 'USER'", frame->shownNode() ? frame->shownNode()->label : "none");
    keys.Char(WXK_RETURN);
    processPendingEvents();
    EXPECT_EQ("Partition B : 'USER'", selectedTreeLabel());
    keys.Char(WXK_HOME);
    processPendingEvents();
    EXPECT_EQ(frame->list().nodeAt(0), frame->shownNode());  // the ".." row
    const wxWindow* focus = wxWindow::FindFocus();
    EXPECT_TRUE(focus && (focus == &frame->list() || focus->GetParent() == &frame->list()));
}

}  // namespace
}  // namespace zeth
