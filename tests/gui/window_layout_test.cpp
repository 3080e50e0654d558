// SPDX-License-Identifier: MIT
// The window as a desktop user expects it: a layout remembered between runs, sortable list
// columns, empty folders that say why, menus with mnemonics and shortcuts, and the open
// dialog's filters.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/splitter.h>
#include <wx/uiaction.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/ids.h"
#include "browse/node_path.h"
#include "gui/window_settings.h"
#include <wx/file.h>
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

class WindowLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path = new std::string(testsupport::makeTempDir() + "/disk.bin");
        testmedia::Volume full("FULL");
        full.addWaveform("LongL", 22050, std::vector<int16_t>(22050, 1));
        full.addWaveform("LongR", 22050, std::vector<int16_t>(22050, 2));
        full.addWaveform("Short", 44100, std::vector<int16_t>(441, 3));
        full.addSample(testmedia::stereoSample("WWWWWWWWWWWWWWWW", "LongL", "LongR", 22050));
        full.addSample(testmedia::monoSample("Blip", "Short", 44100));
        testmedia::Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "PART";
        testmedia::addVolumes(disk.partitions[0], {full, testmedia::Volume("EMPTY")});
        testmedia::writeDisk(disk, *path);
    }
    static void TearDownTestSuite() { delete path; }

    void SetUp() override {
        if (wxFileExists(WindowSettings::filePath())) wxRemoveFile(WindowSettings::filePath());
        open();
    }
    void TearDown() override { close(); }
    void open() {
        frame = openMainWindow();
        frame->refreshDrives();
        ASSERT_EQ(0, frame->openDiskImage(*path));
        processPendingEvents();
    }
    void close() {
        if (frame) frame->Destroy();
        frame = nullptr;
        processPendingEvents();
    }
    void showFolder(const std::string& nodePath) {
        const Outcome<BrowseNode*> found = resolveNodePath(*frame->browsing().imagesNode().childNodes.back(), nodePath);
        ASSERT_TRUE(found.ok()) << found.message << nodePath;
        ASSERT_TRUE(frame->tree().ensureItem(*found.value));
        frame->tree().SelectItem(frame->tree().itemOf(*found.value));
        processPendingEvents();
    }
    std::vector<std::string> names() {
        std::vector<std::string> shown;
        for (long i = 0; i < frame->list().GetItemCount(); ++i)
            shown.push_back(frame->list().GetItemText(i, 0).utf8_string());
        return shown;
    }
    void dragSash(wxSplitterWindow& splitter, int to) {
        const int middle = splitter.GetSashPosition() + splitter.GetSashSize() / 2;
        const wxPoint from = splitter.ClientToScreen(wxPoint(middle, splitter.GetClientSize().y / 2));
        wxUIActionSimulator mouse;
        mouse.MouseMove(from);
        processPendingEvents();
        mouse.MouseDown();
        processPendingEvents();
        mouse.MouseMove(from + wxPoint(to - splitter.GetSashPosition(), 0));
        processPendingEvents();
        mouse.MouseUp();
        processPendingEvents();
    }
    // Simulated input goes through the X server and comes back as events a little later.
    static void letTheServerAnswer() {
        for (int i = 0; i < 10; ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
    }
    // A column's edge dragged in the header, as the header reports it.
    void widenColumn(int column, int width) {
        frame->list().SetColumnWidth(column, width);
        wxListEvent dragged(wxEVT_LIST_COL_END_DRAG, frame->list().GetId());
        dragged.SetEventObject(&frame->list());
        dragged.m_col = column;
        frame->list().GetEventHandler()->ProcessEvent(dragged);
        processPendingEvents();
    }
    void clickHeader(int column) {
        wxListEvent click(wxEVT_LIST_COL_CLICK, frame->list().GetId());
        click.SetEventObject(&frame->list());
        click.m_col = column;
        frame->list().GetEventHandler()->ProcessEvent(click);
        processPendingEvents();
    }

    static std::string* path;
    wxYamahaAxkFrame* frame = nullptr;
};

std::string* WindowLayoutTest::path = nullptr;

TEST_F(WindowLayoutTest, SizeAndSplittersAreRememberedBetweenRuns) {
    frame->SetSize(900, 640);
    processPendingEvents();
    frame->panes().SetSashPosition(210);
    frame->listAndPanel().SetSashPosition(300);
    processPendingEvents();
    ASSERT_EQ(210, frame->panes().GetSashPosition()) << frame->panes().GetSize().x;
    close();
    open();
    EXPECT_EQ(wxSize(900, 640), frame->GetSize());
    EXPECT_EQ(210, frame->panes().GetSashPosition());
    EXPECT_EQ(300, frame->listAndPanel().GetSashPosition());

    // A splitter dragged with the mouse is remembered as well.
    dragSash(frame->panes(), 180);
    ASSERT_EQ(180, frame->panes().GetSashPosition());
    const int listWidth = frame->listAndPanel().GetSashPosition();
    close();
    open();
    EXPECT_EQ(180, frame->panes().GetSashPosition());
    EXPECT_EQ(listWidth, frame->listAndPanel().GetSashPosition());

    // A settings file with nonsense in it gives the first-run layout.
    close();
    wxFile(WindowSettings::filePath(), wxFile::write).Write("[Window]\nWidth=-5\nHeight=abc\nTreeWidth=99999\n");
    open();
    EXPECT_GT(frame->GetSize().x, 600);
    EXPECT_LT(frame->panes().GetSashPosition(), 600);
}

// What a user set stays set: the splitters' places and a column widened by hand, when a splitter
// moves, when the window grows, and in the next run, maximised or not.
TEST_F(WindowLayoutTest, EverySashAndColumnWidthTheUserSetIsKept) {
    frame->SetSize(1000, 700);
    processPendingEvents();
    showFolder("A/FULL/Samples");
    dragSash(frame->panes(), 230);
    dragSash(frame->listAndPanel(), 400);
    widenColumn(0, 260);
    dragSash(frame->listAndPanel(), 380);
    EXPECT_EQ(260, frame->list().GetColumnWidth(0)) << "a splitter moved";
    const int sizeColumn = frame->list().GetColumnWidth(1);
    widenColumn(1, sizeColumn + 30);
    dragSash(frame->listAndPanel(), 218);
    EXPECT_EQ(260, frame->list().GetColumnWidth(0));
    EXPECT_EQ(sizeColumn + 30, frame->list().GetColumnWidth(1));
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"the window grown", [&] { frame->SetSize(1600, 1000); }},
        {"the next run", [&] { close(); open(); }},
        {"the next run, maximised", [&] {
             frame->Maximize(true);
             processPendingEvents();
             close();
             open();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        processPendingEvents();
        showFolder("A/FULL/Samples");
        EXPECT_EQ(230, frame->panes().GetSashPosition());
        EXPECT_EQ(218, frame->listAndPanel().GetSashPosition());
        EXPECT_EQ(260, frame->list().GetColumnWidth(0));
        EXPECT_EQ(sizeColumn + 30, frame->list().GetColumnWidth(1));
    }
}

TEST_F(WindowLayoutTest, SampleColumnsSortByClickWithTheParentRowFirst) {
    showFolder("A/FULL/Samples");
    std::vector<std::string> titles;
    for (int i = 0; i < frame->list().GetColumnCount(); ++i) {
        wxListItem column;
        column.SetMask(wxLIST_MASK_TEXT);
        frame->list().GetColumn(i, column);
        titles.push_back(column.GetText().utf8_string());
    }
    EXPECT_EQ((std::vector<std::string>{"Name", "Size", "Rate", "Channels", "Length"}), titles);
    EXPECT_EQ((std::vector<std::string>{"..", "Blip", "WWWWWWWWWWWWWWWW"}), names());
    EXPECT_EQ("10 ms", frame->list().GetItemText(1, 4).utf8_string());
    EXPECT_EQ("1.00 s", frame->list().GetItemText(2, 4).utf8_string());
    clickHeader(4);  // Length, shortest first
    EXPECT_EQ((std::vector<std::string>{"..", "Blip", "WWWWWWWWWWWWWWWW"}), names());
    clickHeader(4);  // again: longest first
    EXPECT_EQ((std::vector<std::string>{"..", "WWWWWWWWWWWWWWWW", "Blip"}), names());

    showFolder("A/FULL");  // no samples here: two columns, back to the names' order
    EXPECT_EQ(2, frame->list().GetColumnCount());
    EXPECT_EQ(ListColumn::Name, frame->list().sortColumn());
}

// At the first-run layout of a 1000×700 window every column of a sample listing shows whole:
// the Name column gives way (its long names end in an ellipsis) and widens with the pane.
TEST_F(WindowLayoutTest, EverySampleColumnShowsAtTheFirstRunLayout) {
    frame->SetSize(1000, 700);
    processPendingEvents();
    showFolder("A/FULL/Samples");
    wxYamahaAxkFileListCtrl& list = frame->list();
    ASSERT_EQ(5, list.GetColumnCount());
    auto columnsFit = [&] {
        int right = 0;
        for (int i = 0; i < list.GetColumnCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_GT(list.GetColumnWidth(i), list.GetTextExtent("Ch").x);
            right += list.GetColumnWidth(i);
        }
        EXPECT_LE(right, list.GetClientSize().x);
    };
    {
        SCOPED_TRACE("1000x700");
        columnsFit();
        EXPECT_LT(list.GetColumnWidth(0), list.GetTextExtent("WWWWWWWWWWWWWWWW").x);  // it gave way
    }
    {
        SCOPED_TRACE("a wider list");
        frame->listAndPanel().SetSashPosition(frame->listAndPanel().GetSize().x - 120);
        processPendingEvents();
        columnsFit();
        EXPECT_GE(list.GetColumnWidth(0), list.GetTextExtent("WWWWWWWWWWWWWWWW").x);  // whole again
    }
}

// The first run at 1000x700 shows the usual names whole, in the tree and in the list; a name a
// narrowed pane cuts shows whole as a tooltip under the mouse.
TEST_F(WindowLayoutTest, TheFirstRunShowsUsualNamesWholeAndACutNameAsATooltip) {
    testmedia::Volume kit("Studio Kit");
    for (const char* name : {"HiHat Closed", "HiHat Open", "Nylon Pluck Long"}) {
        kit.addWaveform(name, 22050, std::vector<int16_t>(2205, 5));
        kit.addSample(testmedia::monoSample(name, name, 22050));
    }
    testmedia::Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "New Partition";
    testmedia::addVolumes(disk.partitions[0], {kit});
    const std::string kitPath = testsupport::makeTempDir() + "/kit.bin";
    testmedia::writeDisk(disk, kitPath);
    frame->SetSize(1000, 700);
    ASSERT_EQ(0, frame->openDiskImage(kitPath));
    showFolder("A/Studio Kit/Samples");
    frame->tree().ExpandAll();
    processPendingEvents();

    wxYamahaAxkFileListCtrl& list = frame->list();
    auto nameIsCut = [&](long row) {
        return list.GetTextExtent(list.GetItemText(row, 0)).x + 30 > list.GetColumnWidth(0);
    };
    for (long row = 0; row < list.GetItemCount(); ++row) {
        SCOPED_TRACE(list.GetItemText(row, 0).utf8_string());
        EXPECT_FALSE(nameIsCut(row)) << list.GetColumnWidth(0);
    }
    wxYamahaAxkDriveTreeCtrl& tree = frame->tree();
    const wxTreeItemId partition = tree.itemOf(*frame->browsing().imagesNode().childNodes.back()->childNodes.at(0));
    ASSERT_TRUE(partition.IsOk());
    ASSERT_EQ("Partition A : 'New Partition'", tree.GetItemText(partition).utf8_string());
    auto labelRight = [&](const wxTreeItemId& item) {
        wxRect text;
        EXPECT_TRUE(tree.GetBoundingRect(item, text, true));
        return text.GetRight();
    };
    EXPECT_LT(labelRight(partition), tree.GetClientSize().x);

    // Narrowed, the tree cuts the partition's label, and the list the long sample name.
    dragSash(frame->panes(), 150);
    widenColumn(0, 60);
    wxUIActionSimulator mouse;
    wxRect item;
    ASSERT_TRUE(tree.GetBoundingRect(partition, item, true));
    mouse.MouseMove(tree.ClientToScreen(item.GetPosition() + wxPoint(10, item.height / 2)));
    letTheServerAnswer();
    EXPECT_EQ("Partition A : 'New Partition'", tree.GetToolTipText().utf8_string());
    const long longRow = rowNamed(*frame, "Nylon Pluck Long");
    ASSERT_TRUE(nameIsCut(longRow));
    ASSERT_TRUE(list.GetItemRect(longRow, item));
    mouse.MouseMove(list.ClientToScreen(item.GetPosition() + wxPoint(20, item.height / 2)));
    letTheServerAnswer();
    EXPECT_EQ("Nylon Pluck Long", list.rowsWindow()->GetToolTipText().utf8_string());

    // A value the narrow panel cuts shows whole as well.
    selectRow(*frame, "Nylon Pluck Long");
    wxListCtrl& rows = *frame->panel().parameterList();
    long nameRow = -1;
    for (long row = 0; row < rows.GetItemCount(); ++row)
        if (rows.GetItemText(row, 0) == "Name") nameRow = row;
    ASSERT_GE(nameRow, 0);
    ASSERT_EQ("Nylon Pluck Long", rows.GetItemText(nameRow, 1).utf8_string());
    dragSash(frame->listAndPanel(), frame->listAndPanel().GetSize().x - 150);
    ASSERT_LT(rows.GetColumnWidth(1), rows.GetTextExtent("Nylon Pluck Long").x);
    ASSERT_TRUE(rows.GetItemRect(nameRow, item));
    mouse.MouseMove(rows.ClientToScreen(item.GetPosition() + wxPoint(rows.GetColumnWidth(0) + 10, item.height / 2)));
    letTheServerAnswer();
    wxWindow* valuesWindow = rows.GetChildren().empty() ? &rows : nullptr;
    for (wxWindow* child : rows.GetChildren())
        if (!child->GetToolTipText().empty()) valuesWindow = child;
    ASSERT_NE(nullptr, valuesWindow) << "no tooltip on the parameter rows";
    EXPECT_EQ("Nylon Pluck Long", valuesWindow->GetToolTipText().utf8_string());
}

TEST_F(WindowLayoutTest, AnEmptyFolderSaysWhyInTheListAndThePanel) {
    showFolder("A/EMPTY/Samples");
    EXPECT_EQ("This volume has no samples", frame->list().emptyFolderText().utf8_string());
    EXPECT_TRUE(frame->panel().textView()->IsShown());
    EXPECT_EQ("This volume has no samples", frame->panel().textView()->GetValue().utf8_string());
    showFolder("A/FULL/Samples");
    EXPECT_EQ("", frame->list().emptyFolderText().utf8_string());
}

TEST_F(WindowLayoutTest, EveryMenuHasMnemonicsAndTheUsualShortcuts) {
    wxMenuBar* bar = frame->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        SCOPED_TRACE(bar->GetMenuLabel(i).utf8_string());
        EXPECT_NE(wxNOT_FOUND, bar->GetMenuLabel(i).Find('&'));
        for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems())
            if (!item->IsSeparator()) {
                EXPECT_NE(wxNOT_FOUND, item->GetItemLabel().Find('&')) << item->GetItemLabel();
            }
    }
    struct Case {
        int id;
        const char* shortcut;
    };
    const Case cases[] = {{IdOpenDiskImage, "Ctrl+O"}, {IdExit, "Ctrl+Q"}, {IdHelp, "F1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortcut);
        wxMenuItem* item = bar->FindItem(c.id);
        ASSERT_TRUE(item);
        wxAcceleratorEntry* key = item->GetAccel();
        ASSERT_TRUE(key);
        EXPECT_EQ(c.shortcut, key->ToString().utf8_string());
        delete key;
    }
}

// Records the file dialog's filters and suggested name, and cancels it.
class FileDialogSpy : public wxModalDialogHook {
public:
    FileDialogSpy() { Register(); }
    ~FileDialogSpy() override { Unregister(); }
    wxString wildcard, fileName;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            wildcard = files->GetWildcard();
            fileName = files->GetFilename();
        }
        return wxID_CANCEL;
    }
    void Exit(wxDialog*) override {}
};

TEST_F(WindowLayoutTest, TheOpenDialogOffersEverySamplerMediumFirstAndSaveSuggestsAName) {
    FileDialogSpy spy;
    wxCommandEvent openCommand(wxEVT_MENU, IdOpenDiskImage);
    frame->GetEventHandler()->ProcessEvent(openCommand);
    EXPECT_TRUE(spy.wildcard.StartsWith("Sampler media (*.bin *.hds *.img *.ima *.iso *.cue *.ccd *.a3k)|")) << spy.wildcard;
    EXPECT_NE(wxNOT_FOUND, spy.wildcard.Find("Floppy images")) << spy.wildcard;

    frame->tree().selectAndExpand(*frame->browsing().imagesNode().childNodes.back());
    processPendingEvents();
    wxCommandEvent save(wxEVT_MENU, IdSaveDiskImage);
    frame->GetEventHandler()->ProcessEvent(save);
    EXPECT_EQ("disk copy.bin", spy.fileName.utf8_string());
}

}  // namespace
}  // namespace zeth
