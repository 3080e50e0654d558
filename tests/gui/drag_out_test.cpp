// SPDX-License-Identifier: MIT
// Dragging samples out of the real window's file list, on a private X display: what the drag
// carries (a data object naming WAV files) is checked against what the command-line tool
// exports; the drag loop itself needs a pointer and is not run.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/dataobj.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "gui/drag_out.h"
#include "gui/frame.h"
#include "gui/waveform_view.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

namespace fs = std::filesystem;


// A file held open as a drop target holds the file it is copying.
struct OpenFile {
    explicit OpenFile(const std::string& path) : descriptor(::open(path.c_str(), O_RDONLY)) {}
    ~OpenFile() {
        if (descriptor >= 0) ::close(descriptor);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    std::string readAll() {
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::pread(descriptor, buffer, sizeof buffer, off_t(bytes.size()))) > 0;)
            bytes.append(buffer, size_t(got));
        return bytes;
    }
    int descriptor;
};

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The drag folders below the test's XDG_RUNTIME_DIR, where the window makes its own.
std::vector<fs::path> dragFolders() {
    std::vector<fs::path> folders;
    for (const fs::directory_entry& entry : fs::directory_iterator(guiTestHome()))
        if (entry.path().filename().string().rfind("a5k-delvane-drag-", 0) == 0) folders.push_back(entry.path());
    return folders;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Names padded with spaces as the sampler writes them; one sample lacks its waveform.
testmedia::Volume dragsVolume() {
    testmedia::Volume volume("DRAGS");
    volume.namePadding = testmedia::NamePadding::Spaces;
    volume.addWaveform("GrandL", 44100, {1, 2, 3, -4, 5});
    volume.addWaveform("GrandR", 44100, {6, -7, 8, 9, 10});
    volume.addWaveform("Tone", 22050, {100, -200, 300});
    volume.addSample(testmedia::stereoSample("Grand", "GrandL", "GrandR", 44100));
    volume.addSample(testmedia::monoSample("Up/Down", "Tone", 22050));
    volume.addSample(testmedia::monoSample("Caf\xe9", "Tone", 22050));
    volume.addSample(testmedia::monoSample("Broken", "Missing", 22050));
    return volume;
}

class DragOutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Disk disk;
        testmedia::Partition partition;
        partition.name = "SYSTEM";
        testmedia::addVolumes(partition, {dragsVolume()});
        disk.partitions = {partition};
        testmedia::writeDisk(disk, *dir + "/disk.bin");
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        frame = openMainWindow();
        frame->openDiskImage(*dir + "/disk.bin");
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        for (const char* label : {"disk.bin", "Partition A", "Vol : 'DRAGS", "Samples"}) activate(rowStarting(label));
    }
    void TearDown() override {
        if (!frame) return;
        frame->Destroy();
        processPendingEvents();
    }

    long rowWhere(const std::function<bool(const wxYamahaAxkFileListCtrl::Row&)>& matches) {
        const auto& rows = frame->list().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (matches(rows[i])) return long(i);
        ADD_FAILURE() << "no such row";
        return -1;
    }
    long rowStarting(const std::string& prefix) {
        return rowWhere([&](const auto& row) { return row.node && row.node->label.rfind(prefix, 0) == 0; });
    }
    long parentRow() {
        return rowWhere([](const auto& row) { return row.parentRow; });
    }
    // The row of the sample whose name, without its padding, is `name`.
    long sampleRow(const std::string& name) {
        return rowWhere([&](const auto& row) {
            return !row.parentRow && row.node && sampleOfNode(*row.node) &&
                   fileNameFor(sampleOfNode(*row.node)->name()) == fileNameFor(name);
        });
    }
    wxYamahaAxkTreeNode& sampleNode(const std::string& name) { return *frame->list().nodeAt(sampleRow(name)); }
    void activate(long row) { fireListEvent(wxEVT_LIST_ITEM_ACTIVATED, row); }
    // What a mouse drag starting on the row sends.
    void beginDrag(long row) { fireListEvent(wxEVT_LIST_BEGIN_DRAG, row); }
    void fireListEvent(wxEventType type, long row) {
        wxListEvent event(type, frame->list().GetId());
        event.SetEventObject(&frame->list());
        event.m_itemIndex = row;
        frame->list().GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }

    // Selects the sample's row, as the mouse press that starts a drag does, and waits until the
    // picture has read it: a drag carries audio already read.
    void selectAndRead(const std::string& name) {
        ASSERT_TRUE(frame->makeNodeCurrent(sampleNode(name), &frame->list()));
        waitForThePicture();
        // A picture kept from an earlier visit comes without its audio.
        if (!frame->panel().picture()->shownAudio()) frame->panel().picture()->readShownAgain();
        waitForThePicture();
    }
    void waitForThePicture() {
        for (int wait = 0; wait < 2000 && frame->panel().picture()->isReading(); ++wait) {
            processPendingEvents();
            wxMilliSleep(5);
        }
        processPendingEvents();
        ASSERT_FALSE(frame->panel().picture()->isReading());
    }
    // The paths the data object of a drag of the sample names.
    std::vector<std::string> draggedPaths(FileListDragOut& dragOut, const std::string& name) {
        selectAndRead(name);
        std::unique_ptr<wxFileDataObject> data = dragOut.dataFor(sampleNode(name));
        std::vector<std::string> paths;
        if (data)
            for (const wxString& file : data->GetFilenames()) paths.push_back(fileSystemPath(file));
        return paths;
    }
    // What `a5k-delvane-cli export` writes for the sample.
    std::string exportedByTool(const std::string& name) {
        const std::string out = testsupport::makeTempDir() + "/out.wav";
        testsupport::CliRun run = testsupport::runProgram(
            DELVANE_CLI_PATH, {"export", *dir + "/disk.bin", "A/DRAGS/Samples/" + escapeNodeLabel(name), out});
        EXPECT_EQ(0, run.status) << run.err;
        return fileBytes(out);
    }

    static std::string* dir;
    wxYamahaAxkFrame* frame = nullptr;
};

std::string* DragOutTest::dir = nullptr;

TEST_F(DragOutTest, ASampleDragCarriesItsWavFileNamedAfterIt) {
    struct Case {
        const char* sample;
        const char* fileName;
    };
    // Padding dropped, '/' made safe, an 8-bit name in the file system's UTF-8.
    const Case cases[] = {{"Grand", "Grand.wav"}, {"Up/Down", "Up_Down.wav"}, {"Caf\xe9", "Caf\xc3\xa9.wav"}};
    FileListDragOut dragOut(frame->list(), *frame, frame->panel());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        std::vector<std::string> paths = draggedPaths(dragOut, c.sample);
        ASSERT_EQ(1u, paths.size());
        EXPECT_EQ(c.fileName, fs::path(paths[0]).filename().string());
        EXPECT_EQ(guiTestHome(), fs::path(paths[0]).parent_path().parent_path().string());
        ASSERT_TRUE(fs::is_regular_file(paths[0]));
        const std::string bytes = fileBytes(paths[0]);
        EXPECT_EQ(exportedByTool(c.sample), bytes);
        EXPECT_EQ("RIFF", bytes.substr(0, 4));
    }
    // Only the user may look into the folder.
    struct stat info {};
    ASSERT_EQ(0, ::stat(fs::path(draggedPaths(dragOut, "Grand").at(0)).parent_path().c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

// A user's hand on the mouse, through a connection to the X server of its own: the drag runs a
// loop of its own that lets no timer of the test's run, so the hand moves from another thread.
// The few calls of Xlib and its XTest extension it needs (Xlib's header defines macros that clash with ours).
extern "C" {
struct _XDisplay;
using Display = _XDisplay;
Display* XOpenDisplay(const char* name);
int XCloseDisplay(Display* display);
int XFlush(Display* display);
int XTestFakeMotionEvent(Display* display, int screen, int x, int y, unsigned long delay);
int XTestFakeButtonEvent(Display* display, unsigned int button, int press, unsigned long delay);
}

class MouseHand {
public:
    MouseHand() : display(XOpenDisplay(nullptr)) {}
    ~MouseHand() {
        if (hand.joinable()) hand.join();
        if (display) XCloseDisplay(display);
    }
    MouseHand(const MouseHand&) = delete;
    MouseHand& operator=(const MouseHand&) = delete;

    // Once the drag has begun (its loop runs on the GUI thread), moves from `from` to `to` in
    // small steps and lets go there.
    void finishDrag(wxPoint from, wxPoint to, const std::atomic<bool>& begun) {
        hand = std::thread([this, from, to, &begun] {
            for (int wait = 0; wait < 1000 && !begun; ++wait) pause();
            pause();  // the drag's loop takes the mouse
            constexpr int Steps = 20;
            for (int step = 1; step <= Steps; ++step) moveTo(from + (to - from) * step / Steps);
            XTestFakeButtonEvent(display, 1, 0, 0);
            XFlush(display);
            done = true;
        });
    }
    bool ready() const { return display != nullptr; }
    std::atomic<bool> done{false};

private:
    void moveTo(wxPoint at) {
        XTestFakeMotionEvent(display, -1, at.x, at.y, 0);
        XFlush(display);
        pause();
    }
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

    Display* display;
    std::thread hand;
};

// Simulated input goes through the X server and comes back as events a little later.
void letTheServerAnswer() {
    for (int i = 0; i < 5; ++i) {
        wxMilliSleep(10);
        processPendingEvents();
    }
}

// A real mouse drag from a sample's row, released over the tree: the window does not take its own
// sample's file for a medium to open, and says nothing.
TEST_F(DragOutTest, ADragReleasedOverTheWindowItselfDoesNothing) {
    selectAndRead("Grand");
    ModalRecorder boxes;
    const size_t opened = frame->browsing().imagesNode().childNodes.size();
    std::atomic<bool> begun{false};
    frame->list().Bind(wxEVT_LIST_BEGIN_DRAG, [&](wxListEvent& event) {
        begun = true;
        event.Skip();
    });
    wxRect row;
    ASSERT_TRUE(frame->list().GetItemRect(sampleRow("Grand"), row));
    const wxPoint start = frame->list().ClientToScreen(row.GetPosition() + wxPoint(20, row.height / 2));
    MouseHand hand;
    ASSERT_TRUE(hand.ready());
    hand.finishDrag(start + wxPoint(16, 8), frame->tree().ClientToScreen(wxPoint(60, 60)), begun);
    // The press and the first moves, which start the drag; the list starts it on the third move.
    wxUIActionSimulator mouse;
    mouse.MouseMove(start);
    letTheServerAnswer();
    mouse.MouseDown();
    letTheServerAnswer();
    for (int move = 1; move <= 4; ++move) {
        mouse.MouseMove(start + wxPoint(4 * move, 2 * move));
        letTheServerAnswer();
    }
    ASSERT_TRUE(processEventsUntil([&] { return hand.done.load(); }, std::chrono::seconds(20)));
    processEventsUntil([] { return false; }, std::chrono::seconds(1));  // the drop's own events
    EXPECT_TRUE(begun);
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].message;
    EXPECT_EQ(opened, frame->browsing().imagesNode().childNodes.size());
}

// The picture under the mouse while dragging names the sample beside its icon.
TEST_F(DragOutTest, TheDragPictureShowsTheSamplesName) {
    const wxWindow& list = frame->list();
    int lastWidth = 0;
    for (const char* name : {"Grand", "Nylon Pluck Long"}) {
        SCOPED_TRACE(name);
        const wxIcon picture = dragPictureOf(list, name);
        ASSERT_TRUE(picture.IsOk());
        const wxSize text = list.GetTextExtent(name);
        EXPECT_GE(picture.GetWidth(), text.x + 24);
        EXPECT_GE(picture.GetHeight(), std::max(24, text.y));
        EXPECT_GT(picture.GetWidth(), lastWidth);
        lastWidth = picture.GetWidth();
        // The text is drawn: dark pixels right of the icon, in the text's band.
        wxBitmap bitmap;
        bitmap.CopyFromIcon(picture);
        const wxImage image = bitmap.ConvertToImage();
        int dark = 0;
        for (int x = 30; x < image.GetWidth() - 2; ++x)
            for (int y = 2; y < image.GetHeight() - 2; ++y)
                dark += image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 3 * 128;
        EXPECT_GT(dark, text.x / 2);
    }
}

// A drop target may still be reading the file of the last drag: the next drag writes a new
// file instead of rewriting that one, and leaves only its own file in the folder.
TEST_F(DragOutTest, AnotherDragLeavesAnEarlierDropItsFileAndNoStaleOnes) {
    FileListDragOut dragOut(frame->list(), *frame, frame->panel());
    const std::string grand = exportedByTool("Grand");
    std::vector<std::string> first = draggedPaths(dragOut, "Grand");
    ASSERT_EQ(1u, first.size());
    OpenFile stillReading(first[0]);
    ASSERT_LE(0, stillReading.descriptor);
    struct stat before {};
    ASSERT_EQ(0, ::fstat(stillReading.descriptor, &before));

    std::vector<std::string> second = draggedPaths(dragOut, "Grand");
    ASSERT_EQ(1u, second.size());
    EXPECT_EQ(grand, fileBytes(second[0]));
    struct stat after {};
    ASSERT_EQ(0, ::stat(second[0].c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);  // a new file, not the old one written over
    EXPECT_EQ(grand, stillReading.readAll());
    const fs::path folder = fs::path(second[0]).parent_path();
    EXPECT_EQ((std::vector<std::string>{"Grand.wav"}), filesIn(folder));

    std::vector<std::string> third = draggedPaths(dragOut, "Up/Down");
    ASSERT_EQ(1u, third.size());
    EXPECT_EQ((std::vector<std::string>{"Up_Down.wav"}), filesIn(folder));
}

TEST_F(DragOutTest, ADamagedSampleStartsNoDragAndSaysWhy) {
    FileListDragOut dragOut(frame->list(), *frame, frame->panel());
    ASSERT_EQ(1u, draggedPaths(dragOut, "Grand").size());
    ModalRecorder boxes;
    EXPECT_TRUE(draggedPaths(dragOut, "Broken").empty());
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ(0u, boxes.shown[0].message.find("The data of 'Broken")) << boxes.shown[0].message;
    EXPECT_NE(std::string::npos, boxes.shown[0].message.find("could not be read: the medium looks damaged."));
    // Neither a part of its file nor the earlier drag's file is left.
    std::vector<fs::path> folders = dragFolders();
    for (const fs::path& folder : folders) EXPECT_TRUE(filesIn(folder).empty()) << folder;
    // The same through the list's own drag event; the window goes on.
    selectAndRead("Broken");
    beginDrag(sampleRow("Broken"));
    EXPECT_EQ(2u, boxes.shown.size());
    EXPECT_TRUE(frame->IsShown());
}

// A medium the window has open is never the output of a drag, nor removed with an earlier
// drag's files, even when it lies in the drag folder under the name the drag would write.
TEST_F(DragOutTest, ADragNeverWritesOntoOrRemovesAnOpenMedium) {
    FileListDragOut dragOut(frame->list(), *frame, frame->panel());
    const std::vector<std::string> first = draggedPaths(dragOut, "Up/Down");
    ASSERT_EQ(1u, first.size());
    const fs::path folder = fs::path(first[0]).parent_path();
    const std::string victim = (folder / "Grand.wav").string();
    fs::copy_file(*dir + "/disk.bin", victim);
    const std::string victimBytes = fileBytes(victim);
    ASSERT_EQ(0, frame->openDiskImage(victim));
    frame->tree().selectAndExpand(frame->browsing().imagesNode());
    for (const char* label : {"disk.bin", "Partition A", "Vol : 'DRAGS", "Samples"}) activate(rowStarting(label));

    ModalRecorder boxes;
    EXPECT_TRUE(draggedPaths(dragOut, "Grand").empty());
    ASSERT_EQ(1u, boxes.shown.size());
    EXPECT_EQ("'" + victim + "' is a medium open in this program ('" + victim +
                  "'); nothing was written. Choose another file.",
              boxes.shown[0].message);
    EXPECT_TRUE(fileBytes(victim) == victimBytes);
    // The earlier drag's file goes as usual; the medium stays.
    EXPECT_EQ((std::vector<std::string>{"Grand.wav"}), filesIn(folder));
}

// The window's own folder is made by the first drag that needs it and goes with the window.
TEST_F(DragOutTest, TheWindowsDragFolderGoesWithTheWindow) {
    // Rows that are no samples start no drag: the ".." row, and a waveform of an opened sample.
    beginDrag(parentRow());
    EXPECT_TRUE(dragFolders().empty());
    activate(sampleRow("Grand"));
    beginDrag(rowStarting("GrandL"));
    EXPECT_TRUE(dragFolders().empty());
    activate(parentRow());

    selectAndRead("Grand");
    beginDrag(sampleRow("Grand"));
    std::vector<fs::path> folders = dragFolders();
    ASSERT_EQ(1u, folders.size());
    EXPECT_EQ((std::vector<std::string>{"Grand.wav"}), filesIn(folders[0]));
    EXPECT_EQ(exportedByTool("Grand"), fileBytes((folders[0] / "Grand.wav").string()));

    frame->Destroy();
    processPendingEvents();
    frame = nullptr;
    EXPECT_FALSE(fs::exists(folders[0]));
    EXPECT_TRUE(dragFolders().empty());
}

}  // namespace
}  // namespace zeth
