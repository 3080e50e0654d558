// SPDX-License-Identifier: MIT
// The library in the real window, on a private X display: a folder of media added in the
// background, the search field's results following the typing, a result opening its medium at
// its node, and the indexing stopped by the user or by the window closing.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "browse/library_database.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/library_index_task.h"
#include "gui/library_pane.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

using std::chrono::seconds;

testmedia::Volume volumeOf(const std::string& name, const std::vector<std::string>& samples) {
    testmedia::Volume volume(name);
    for (const std::string& sample : samples) {
        volume.addWaveform(sample, 22050, {1, 2, 3, 4});
        volume.addSample(testmedia::monoSample(sample, sample, 22050));
    }
    return volume;
}

// A shelf of two disks, an archive and a file that is none; the library in a data folder of the
// test's own.
class WindowLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir();
        shelf = dir + "/shelf";
        std::filesystem::create_directories(shelf + "/more");
        testmedia::writeOneVolumeDisk(volumeOf("BELLS", {"Tubular Bell", "Cow Bell"}), shelf + "/bells.bin", "PERC");
        testmedia::writeOneVolumeDisk(volumeOf("PIANOS", {"Grand", "Upright"}), shelf + "/more/pianos.bin", "KEYS");
        testmedia::writeArchive(testmedia::archiveFromVolume(volumeOf("DRUMS", {"Kick", "Snare"}), "By hand\r\n"),
                                shelf + "/more/drums.a3k");
        testsupport::writeFile(shelf + "/notes.txt", "not a medium\n");
        dataHome = std::make_unique<testsupport::ScopedEnvironment>("XDG_DATA_HOME", dir + "/data");
        frame = openMainWindow();
    }
    void TearDown() override {
        if (frame) frame->Destroy();
        processPendingEvents();
    }

    std::string status() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }

    void indexShelf() {
        frame->addFolderToLibrary(shelf);
        ASSERT_TRUE(processEventsUntil([&] { return !frame->libraryIndexing().isBusy(); }, seconds(20)));
    }

    // Types into the focused control as a user does, and waits for the results.
    void type(const std::string& text) {
        wxUIActionSimulator keys;
        keys.Text(text.c_str());
        ASSERT_TRUE(processEventsUntil([&] { return frame->library().searchField()->GetValue() != ""; }, seconds(5)));
        waitForResults();
    }
    void search(const std::string& words) {
        frame->library().searchField()->SetValue(wxString::FromUTF8(words));
        waitForResults();
    }
    void waitForResults() {
        ASSERT_TRUE(processEventsUntil([&] { return !frame->library().awaitsAnswer(); }, seconds(10)));
    }
    // The Path column of every row shown.
    std::vector<std::string> shownPaths() {
        std::vector<std::string> paths;
        wxListCtrl* list = frame->library().resultsList();
        for (long i = 0; i < list->GetItemCount(); ++i) paths.push_back(list->GetItemText(i, 1).utf8_string());
        return paths;
    }
    long rowOfPath(const std::string& path) {
        const std::vector<std::string> paths = shownPaths();
        for (size_t i = 0; i < paths.size(); ++i)
            if (paths[i] == path) return long(i);
        ADD_FAILURE() << "no result " << path;
        return -1;
    }
    void doubleClickResult(const std::string& path) {
        wxListCtrl* list = frame->library().resultsList();
        wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
        event.SetEventObject(list);
        event.m_itemIndex = rowOfPath(path);
        list->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    // The paths the command-line tool's search finds for the words, in its order.
    std::vector<std::string> toolFinds(const std::string& words) {
        std::vector<std::string> arguments = {"search", "--db", dir + "/data/a5k-delvane/library.sqlite"};
        std::istringstream split(words);
        for (std::string word; split >> word;) arguments.push_back(word);
        const testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, arguments);
        std::vector<std::string> paths;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const size_t tab = line.find('\t');
            paths.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
        }
        return paths;
    }
    std::string selectedTreeLabel() { return frame->tree().GetItemText(frame->tree().GetSelection()).utf8_string(); }

    std::string dir, shelf;
    std::unique_ptr<testsupport::ScopedEnvironment> dataHome;
    wxYamahaAxkFrame* frame = nullptr;
};

const std::string CowBell = "Partition A : 'PERC'/Vol : 'BELLS'/Samples/Cow Bell";

TEST_F(WindowLibraryTest, AFolderIsIndexedInTheBackgroundAndCtrlFSearchesItAsOneTypes) {
    ModalRecorder boxes;
    frame->addFolderToLibrary(shelf);
    EXPECT_EQ(status().rfind("Indexing: ", 0), 0u) << status();
    ASSERT_TRUE(processEventsUntil([&] { return !frame->libraryIndexing().isBusy(); }, seconds(20)));
    EXPECT_EQ(status(), "Library: Indexed: 3, unchanged: 0, dropped: 0, not media: 1");
    EXPECT_TRUE(boxes.shown.empty());  // a file that is no medium is no problem
    EXPECT_TRUE(std::filesystem::exists(dir + "/data/a5k-delvane/library.sqlite"));

    wxUIActionSimulator keys;
    keys.Char('F', wxMOD_CONTROL);
    ASSERT_TRUE(processEventsUntil([&] { return frame->library().IsShown(); }, seconds(5)));
    EXPECT_EQ(selectedTreeLabel(), "Library");
    EXPECT_FALSE(frame->list().IsShown());

    // Each key typed, once the typing pauses, shows what the tool's search finds for the words.
    std::string typed;
    for (const char* keystrokes : {"b", "ell", " co", "wz"}) {
        typed += keystrokes;
        SCOPED_TRACE(typed);
        type(keystrokes);
        EXPECT_EQ(frame->library().searchField()->GetValue().utf8_string(), typed);
        EXPECT_EQ(shownPaths(), toolFinds(typed));
    }
    EXPECT_FALSE(toolFinds("bell co").empty());
    EXPECT_EQ(frame->library().summaryText()->GetLabel().utf8_string(), "Nothing found for 'bell cowz'.");
    search("KICK");
    EXPECT_EQ(shownPaths(), (std::vector<std::string>{"Vol: 'DRUMS'/Samples/Kick", "Vol: 'DRUMS'/Samples/Kick/Kick",
                                                      "Vol: 'DRUMS'/Waveforms/Kick"}));
    EXPECT_EQ(frame->library().resultsList()->GetItemText(0, 0).utf8_string(), "drums.a3k");
    EXPECT_EQ(frame->library().resultsList()->GetItemText(0, 2).utf8_string(), "sample");
    EXPECT_EQ(frame->library().summaryText()->GetLabel().utf8_string(), "3 found.");

    // Down goes to the results, Enter opens the one selected.
    frame->library().focusSearch();
    keys.Char(WXK_DOWN);
    ASSERT_TRUE(processEventsUntil([&] { return wxWindow::FindFocus() == frame->library().resultsList(); }, seconds(5)));
    EXPECT_EQ(frame->library().resultsList()->GetItemState(0, wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
    keys.Char(WXK_RETURN);
    ASSERT_TRUE(processEventsUntil([&] { return frame->list().IsShown(); }, seconds(5)));
    ASSERT_NE(frame->shownNode(), nullptr);
    EXPECT_EQ(frame->shownNode()->label, "Kick");
}

// A result opens its medium as File > Open does, once, and the window goes to its node: one the
// tree shows by its item, one it does not (a waveform) by its row in the folder above it.
TEST_F(WindowLibraryTest, ADoubleClickOpensTheMediumOnceAndSelectsTheNode) {
    indexShelf();
    struct Case {
        std::string words, path;
        std::string treeLabel;  // the tree's selection
        std::string listRow;    // the list's selected row; empty: none needed
        size_t disks, archives;  // media open afterwards
    };
    const Case cases[] = {
        {"cow bell", CowBell, "Cow Bell", "", 1, 0},
        {"bells", "Partition A : 'PERC'/Vol : 'BELLS'", "Vol : 'BELLS'", "", 1, 0},  // the disk open already
        {"tubular waveforms", "Partition A : 'PERC'/Vol : 'BELLS'/Waveforms/Tubular Bell", "Waveforms", "Tubular Bell",
         1, 0},
        {"snare", "Vol: 'DRUMS'/Samples/Snare", "Snare", "", 1, 1},
        {"pianos.bin", "", "pianos.bin", "", 2, 1},  // the medium's own node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        frame->findInLibrary();
        search(c.words);
        doubleClickResult(c.path);
        EXPECT_TRUE(frame->list().IsShown());
        EXPECT_FALSE(frame->library().IsShown());
        EXPECT_EQ(frame->browsing().imagesNode().childNodes.size(), c.disks);
        EXPECT_EQ(frame->browsing().archivesNode().childNodes.size(), c.archives);
        EXPECT_EQ(selectedTreeLabel(), c.treeLabel);
        ASSERT_NE(frame->shownNode(), nullptr);
        EXPECT_EQ(frame->shownNode()->label, c.listRow.empty() ? c.treeLabel : c.listRow);
        if (!c.listRow.empty()) {
            EXPECT_EQ(frame->list().GetItemState(rowNamed(*frame, c.listRow), wxLIST_STATE_SELECTED), wxLIST_STATE_SELECTED);
        }
    }
}

// A medium gone, or changed since, is said in a sentence; the window goes on.
TEST_F(WindowLibraryTest, AResultWhoseMediumIsGoneOrChangedSaysSo) {
    indexShelf();
    frame->findInLibrary();
    search("upright");
    std::filesystem::remove(shelf + "/more/pianos.bin");
    testmedia::writeOneVolumeDisk(volumeOf("BELLS", {"Cow Bell"}), shelf + "/bells.bin", "OTHER");
    struct Case {
        std::string words, path, said;
    };
    const Case cases[] = {
        {"upright", "Partition A : 'KEYS'/Vol : 'PIANOS'/Samples/Upright",
         "The medium '" + shelf + "/more/pianos.bin' is no longer there. Add its folder to the library again"},
        {"tubular", "Partition A : 'PERC'/Vol : 'BELLS'/Samples/Tubular Bell",
         "The medium '" + shelf + "/bells.bin' has changed since it was indexed: No such node: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        frame->findInLibrary();
        search(c.words);
        ModalRecorder boxes;
        doubleClickResult(c.path);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].caption, "Library");
        EXPECT_EQ(boxes.shown[0].message.rfind(c.said, 0), 0u) << boxes.shown[0].message;
    }
    frame->findInLibrary();
    search("kick");
    EXPECT_EQ(shownPaths().size(), 3u);
}

// The File menu, the Library's own menu and the pane's button all ask for a folder to add; Stop
// Indexing is offered while a run is under way.
TEST_F(WindowLibraryTest, TheMenusAndThePaneAskForAFolderToAdd) {
    wxMenuBar* bar = frame->GetMenuBar();
    wxMenuItem* fileItem = bar->FindItem(IdAddFolderToLibrary);
    ASSERT_NE(fileItem, nullptr);
    EXPECT_EQ(fileItem->GetItemLabelText().utf8_string(), "Add Folder to Library...");
    EXPECT_NE(bar->FindItem(IdFindInLibrary), nullptr);
    std::unique_ptr<wxMenu> menu = frame->nodeMenu(frame->browsing().libraryNode());
    ASSERT_NE(menu->FindItem(IdAddFolderToLibrary), nullptr);
    ASSERT_NE(menu->FindItem(IdStopIndexing), nullptr);
    EXPECT_FALSE(menu->FindItem(IdStopIndexing)->IsEnabled());

    ModalRecorder dialogs(wxID_CANCEL);  // the GTK chooser takes no folder while it is not shown
    wxCommandEvent add(wxEVT_MENU, IdAddFolderToLibrary);
    frame->GetEventHandler()->ProcessEvent(add);
    frame->findInLibrary();
    wxCommandEvent press(wxEVT_BUTTON, frame->library().addButton()->GetId());
    press.SetEventObject(frame->library().addButton());
    frame->library().addButton()->GetEventHandler()->ProcessEvent(press);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    for (const ModalRecorder::Shown& shown : dialogs.shown) {
        EXPECT_EQ(shown.kind, "wxDirDialog");
        EXPECT_EQ(shown.message, "Add Folder to Library");
    }
    EXPECT_FALSE(frame->libraryIndexing().isBusy());  // cancelled: nothing is indexed

    frame->addFolderToLibrary(shelf);
    EXPECT_TRUE(frame->nodeMenu(frame->browsing().libraryNode())->FindItem(IdStopIndexing)->IsEnabled());
    EXPECT_TRUE(frame->library().stopButton()->IsShown());
    ASSERT_TRUE(processEventsUntil([&] { return !frame->libraryIndexing().isBusy(); }, seconds(20)));
    EXPECT_FALSE(frame->library().stopButton()->IsShown());
}

// Enough media that the run is still under way when it is stopped.
void writeManyMedia(const std::string& folder, int count) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < count; ++i)
        testmedia::writeOneVolumeDisk(volumeOf("V" + std::to_string(i), {"S" + std::to_string(i)}),
                                      folder + "/disk" + std::to_string(1000 + i) + ".bin");
}

size_t mediaRecorded(const std::string& file) {
    sqlite3* handle = nullptr;
    sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(handle, "SELECT count(*) FROM media", -1, &count, nullptr);
    const size_t recorded = count && sqlite3_step(count) == SQLITE_ROW ? size_t(sqlite3_column_int64(count, 0)) : 0;
    sqlite3_finalize(count);
    sqlite3_close(handle);
    return recorded;
}

TEST_F(WindowLibraryTest, StopIndexingEndsTheRunAndKeepsWhatWasRecorded) {
    indexShelf();
    writeManyMedia(shelf + "/many", 300);
    frame->addFolderToLibrary(shelf);
    EXPECT_TRUE(frame->library().stopButton()->IsShown());
    frame->libraryIndexing().stop();
    ASSERT_TRUE(processEventsUntil([&] { return !frame->libraryIndexing().isBusy(); }, seconds(20)));
    EXPECT_NE(status().find("; stopped before the end"), std::string::npos) << status();
    EXPECT_FALSE(frame->library().stopButton()->IsShown());
    const size_t recorded = mediaRecorded(dir + "/data/a5k-delvane/library.sqlite");
    EXPECT_GE(recorded, 3u);  // nothing recorded before is dropped
    EXPECT_LT(recorded, 303u);
}

TEST_F(WindowLibraryTest, ClosingTheWindowStopsTheIndexingCleanly) {
    writeManyMedia(shelf + "/many", 300);
    TickCounter ticks;
    frame->addFolderToLibrary(shelf);
    // The window goes on handling its events and counting on the status bar while the media are read.
    ASSERT_TRUE(processEventsUntil([&] { return ticks.ticks >= 5 && status().find(" of ") != std::string::npos; },
                                   seconds(20)));
    EXPECT_TRUE(frame->libraryIndexing().isBusy());
    const auto closing = std::chrono::steady_clock::now();
    frame->Destroy();
    frame = nullptr;
    processPendingEvents();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, seconds(5));
    const std::string file = dir + "/data/a5k-delvane/library.sqlite";
    const size_t recorded = mediaRecorded(file);
    EXPECT_LT(recorded, 303u);
    // What was recorded is whole: the tool finds it.
    const testsupport::CliRun found = testsupport::runProgram(DELVANE_CLI_PATH, {"search", "--db", file, "disk"});
    EXPECT_EQ(found.status, recorded ? 0 : 1) << found.err;
}

}  // namespace
}  // namespace zeth
