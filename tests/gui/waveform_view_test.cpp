// SPDX-License-Identifier: MIT
// The waveform picture in the real window: shown under the parameter rows of samples and
// waveforms, read once per element off the GUI thread and kept for redraws and resizes, a
// damaged sample's reason, newer selections winning, and the play line.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/utils.h>
#include <wx/uiaction.h>
#include <wx/splitter.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "image/data_image.h"
#include "gui/frame.h"
#include "gui/window_settings.h"
#include "gui/waveform_view.h"
#include "tests/failing_disk_image.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

std::vector<int16_t> ramp(size_t frames, int step, int start) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(start + int(i) * step);
    return out;
}

constexpr size_t LongFrames = 4000000;  // 8 MB a channel: long enough to be read while we look

testmedia::Volume voices() {
    testmedia::Volume volume("VOL");
    volume.addWaveform("RampL", 10000, ramp(20000, 3, -30000));
    volume.addWaveform("Quiet", 10000, std::vector<int16_t>(20000, 0));
    volume.addSample(testmedia::stereoSample("Stereo", "RampL", "Quiet", 10000));
    volume.addSample(testmedia::monoSample("Mono", "RampL", 10000));
    testmedia::SampleDesc looped = testmedia::monoSample("Looped", "RampL", 10000);
    looped.params.loopMode = 1;  // "-->O"
    looped.params.loopStart = 5000;
    looped.params.loopLength = 10000;
    volume.addSample(looped);
    volume.addWaveform("LongL", 44100, LongFrames, [](uint64_t first, int16_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) out[i] = int16_t((first + i) % 20000);
    });
    volume.addWaveform("LongR", 44100, LongFrames, [](uint64_t first, int16_t* out, size_t count) {
        for (size_t i = 0; i < count; ++i) out[i] = int16_t(-int((first + i) % 20000));
    });
    volume.addSample(testmedia::stereoSample("Long", "LongL", "LongR", 44100));
    // Its entry states more bytes than its extents hold: the rows read, the audio does not.
    volume.addWaveform("Torn", 10000, ramp(20000, 1, 0)).layout.length = 512 + 40000 + 8192;
    volume.addSample(testmedia::monoSample("Torn", "Torn", 10000));
    testmedia::ProgramDesc program;
    program.name = "Prog";
    volume.addProgram(program);
    return volume;
}

class WaveformViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        path = new std::string(testsupport::makeTempDir() + "/voices.bin");
        testmedia::Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "PART";
        testmedia::addVolumes(disk.partitions[0], {voices()});
        testmedia::writeDisk(disk, *path);
    }
    static void TearDownTestSuite() { delete path; }

    void SetUp() override {
        frame = openMainWindow();
        frame->refreshDrives();
        ASSERT_EQ(frame->openDiskImage(*path), 0);
        processPendingEvents();
        view = frame->panel().picture();
    }
    void TearDown() override {
        frame->Destroy();
        processPendingEvents();
    }

    BrowseNode* nodeAt(const std::string& nodePath) {
        const Outcome<BrowseNode*> found = resolveNodePath(*frame->browsing().imagesNode().childNodes.back(), nodePath);
        EXPECT_TRUE(found.ok()) << found.message << nodePath;
        return found.value;
    }
    // Opens the node's folder and selects its row, as a user does.
    void select(const std::string& nodePath) {
        BrowseNode* node = nodeAt(nodePath);
        ASSERT_TRUE(node && node->parentNode);
        ASSERT_TRUE(frame->tree().ensureItem(*node->parentNode));
        frame->tree().SelectItem(frame->tree().itemOf(*node->parentNode));
        processPendingEvents();
        for (long row = 0; row < frame->list().GetItemCount(); ++row)
            if (frame->list().nodeAt(row) == node)
                frame->list().SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                              wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        processPendingEvents();
        ASSERT_EQ(frame->shownNode(), node);
    }
    // Lets the reading thread finish and its answer arrive.
    void waitForPicture() {
        for (int i = 0; i < 1000 && view->isReading(); ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
        ASSERT_FALSE(view->isReading());
        ASSERT_TRUE(view->shownPeaks());
    }

    static std::string* path;
    wxYamahaAxkFrame* frame = nullptr;
    wxYamahaAxkWaveformView* view = nullptr;
    ModalRecorder answerer;  // the damaged sample's rows warn in a box
};

std::string* WaveformViewTest::path = nullptr;

TEST_F(WaveformViewTest, ShownUnderTheRowsOfSamplesAndWaveformsOnly) {
    struct Case {
        const char* node;
        bool pictured;
        size_t channels;
    };
    const Case cases[] = {
        {"A/VOL/Samples/Stereo", true, 2},
        {"A/VOL/Waveforms/RampL", true, 1},
        {"A/VOL/Samples/Mono", true, 1},
        {"A/VOL/Programs/Prog", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        select(c.node);
        EXPECT_EQ(view->IsShown(), c.pictured);
        if (!c.pictured) continue;
        waitForPicture();
        EXPECT_EQ(view->shownPeaks()->channels.size(), c.channels);
        EXPECT_EQ(view->shownPeaks()->frameCount, 20000u);
        EXPECT_EQ(view->shownPeaks()->problem, "");
        // Right under the rows, with only the sash between them, and at least its least height.
        EXPECT_GE(view->GetSize().y, wxYamahaAxkWaveformView::ViewHeight);
        EXPECT_EQ(view->GetPosition().y, frame->panel().parameterList()->GetPosition().y + frame->panel().parameterList()->GetSize().y +
                                             frame->panel().pictureSplitter()->GetSashSize());
        EXPECT_GT(view->GetSize().x, 200);
    }
}

TEST_F(WaveformViewTest, ThePictureTakesTheSpareHeightAndGrowsWithTheWindow) {
    frame->SetSize(1000, 700);
    select("A/VOL/Samples/Stereo");
    waitForPicture();
    processPendingEvents();
    const int before = view->GetSize().y;
    const wxWindow* lowest = frame->panel().exportButton();
    // The panel is filled to its bottom: the buttons sit there, the picture above them.
    EXPECT_EQ(frame->panel().GetClientSize().y, lowest->GetPosition().y + lowest->GetSize().y);
    frame->SetSize(1000, 900);
    processPendingEvents();
    EXPECT_EQ(view->GetSize().y, before + 200);
}

// The sash between the rows and the picture moves with the mouse; where the user leaves it stays,
// for every pictured node, when the window grows, and in the next run.
TEST_F(WaveformViewTest, TheSashOverThePictureIsWhereTheUserLeftIt) {
    frame->SetSize(1000, 700);
    select("A/VOL/Samples/Stereo");
    waitForPicture();
    processPendingEvents();
    wxSplitterWindow& split = *frame->panel().pictureSplitter();
    ASSERT_TRUE(split.IsSplit());
    const int pictureBefore = view->GetSize().y;
    const int wanted = split.GetSashPosition() - 90;
    ASSERT_GT(wanted, 60);
    const wxPoint from = split.ClientToScreen(wxPoint(split.GetClientSize().x / 2,
                                                      split.GetSashPosition() + split.GetSashSize() / 2));
    wxUIActionSimulator mouse;
    for (const auto& step : std::vector<std::function<void()>>{
             [&] { mouse.MouseMove(from); }, [&] { mouse.MouseDown(); },
             [&] { mouse.MouseMove(from + wxPoint(0, -45)); }, [&] { mouse.MouseMove(from + wxPoint(0, -90)); },
             [&] { mouse.MouseUp(); }}) {
        step();
        for (int i = 0; i < 5; ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
    }
    EXPECT_EQ(wanted, split.GetSashPosition());
    EXPECT_EQ(pictureBefore + 90, view->GetSize().y);
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"another sample", [&] { select("A/VOL/Samples/Mono"); }},
        {"a waveform", [&] { select("A/VOL/Waveforms/RampL"); }},
        {"the window grown", [&] { frame->SetSize(1000, 900); }},
        {"the next run", [&] {
             TearDown();
             SetUp();
             select("A/VOL/Samples/Stereo");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        processPendingEvents();
        ASSERT_TRUE(frame->panel().pictureSplitter()->IsSplit());
        EXPECT_EQ(wanted, frame->panel().pictureSplitter()->GetSashPosition());
    }
    // The tests after this one start from a first run.
    TearDown();
    wxRemoveFile(WindowSettings::filePath());
    SetUp();
}

TEST_F(WaveformViewTest, ZoomAndScrollAlongTimeWithTheRulerAndTheLoop) {
    frame->SetSize(1000, 700);
    select("A/VOL/Samples/Looped");
    waitForPicture();
    EXPECT_TRUE(view->hasLoop());
    EXPECT_EQ(5000u, view->loopBegin());
    EXPECT_EQ(15000u, view->loopFinish());
    // 20,000 frames at 10 kHz: two seconds.
    std::vector<RulerTick> marks = view->rulerMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ("0 s", marks.front().text);
    EXPECT_EQ("2 s", marks.back().text);

    // Ctrl+wheel over the middle zooms in around it; the ruler gets finer.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    wheel.SetControlDown(true);
    wheel.m_wheelRotation = 120 * 3;
    wheel.m_wheelDelta = 120;
    wheel.m_x = view->GetClientSize().x / 2;
    view->GetEventHandler()->ProcessEvent(wheel);
    EXPECT_EQ(2500u, view->span().count());
    // Around the middle, to the pixel the mouse was over.
    const double framesPerPixel = 20000.0 / view->GetClientSize().x;
    EXPECT_NEAR(double(view->span().first()), 8750, std::max(20.0, framesPerPixel));
    marks = view->rulerMarks();
    ASSERT_FALSE(marks.empty());
    EXPECT_NE(std::string::npos, marks.front().text.find('.')) << marks.front().text;

    // The keys: + zooms in, - out, End goes to the end.
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_END;
    view->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(20000u, view->span().end());
    key.m_keyCode = '-';
    for (int i = 0; i < 5; ++i) view->GetEventHandler()->ProcessEvent(key);
    EXPECT_TRUE(view->span().showsAll());

    // Another element starts unzoomed.
    view->zoom(4, 0);
    select("A/VOL/Samples/Mono");
    waitForPicture();
    EXPECT_TRUE(view->span().showsAll());
    EXPECT_FALSE(view->hasLoop());
}

TEST_F(WaveformViewTest, KeptPeaksServeRedrawsResizesAndReturnsWithoutReading) {
    select("A/VOL/Samples/Stereo");
    waitForPicture();
    const WaveformPeaks* first = view->shownPeaks();
    EXPECT_EQ(view->readsStarted(), 1u);

    frame->SetSize(frame->GetSize() + wxSize(120, 80));
    frame->Layout();
    view->Refresh();
    view->Update();
    processPendingEvents();
    EXPECT_FALSE(view->isReading());
    EXPECT_EQ(view->shownPeaks(), first);

    select("A/VOL/Samples/Mono");
    waitForPicture();
    select("A/VOL/Samples/Stereo");
    EXPECT_FALSE(view->isReading());
    EXPECT_EQ(view->shownPeaks(), first);
    EXPECT_EQ(view->readsStarted(), 2u);  // Stereo once, Mono once

    // The drives are listed again: the kept pictures go with the elements.
    frame->refreshDrives();
    EXPECT_EQ(view->shownPeaks(), nullptr);
    select("A/VOL/Samples/Mono");
    waitForPicture();
    EXPECT_EQ(view->readsStarted(), 3u);
}

TEST_F(WaveformViewTest, ADamagedSampleSaysWhyInThePicture) {
    select("A/VOL/Samples/Torn");
    EXPECT_TRUE(view->IsShown());
    EXPECT_TRUE(frame->panel().parameterList()->IsShown());
    waitForPicture();
    EXPECT_EQ(view->shownPeaks()->problem, "The waveform could not be read: the medium looks damaged.");
    EXPECT_TRUE(view->shownPeaks()->channels.empty());
}

// One 4 KiB block of a stereo sample's left waveform cannot be read: the picture still shows
// what was read, in both lanes, and marks the frames of that block, which read as silence.
TEST_F(WaveformViewTest, AnUnreadableBlockIsMarkedAndTheRestIsDrawn) {
    OpenedMedium* medium = frame->browsing().mediumOf(*frame->browsing().imagesNode().childNodes.back());
    ASSERT_NE(nullptr, medium);
    auto failing = std::make_unique<testsupport::FailingDiskImage>();
    ASSERT_EQ(0, failing->openFile(path->c_str()));
    failing->setSwapBytes(1);
    testsupport::FailingDiskImage& badSectors = *failing;
    medium->disk->image = std::move(failing);  // before the partitions are read: they keep it

    YamahaAxkSample* sample = nodeAt("A/VOL/Samples/Stereo")->element->asSample();
    ASSERT_NE(nullptr, sample);
    sample->load();
    YamahaAxkWaveform& left = *sample->leftWaveform();
    left.image->loadExtents();
    const Extent& extent = left.image->extents.at(0);
    ASSERT_GE(extent.length, left.headerLength + left.dataSize()) << "the test wants the data in one extent";
    const uint64_t dataOnMedium = extent.offset + left.headerLength;
    const uint64_t badBlock = (dataOnMedium + 8192) / 4096 * 4096;
    badSectors.failing.push_back({badBlock, 4096});
    const uint64_t firstMissing = (badBlock - dataOnMedium) / 2;

    select("A/VOL/Samples/Stereo");
    waitForPicture();
    const WaveformPeaks& peaks = *view->shownPeaks();
    EXPECT_EQ("", peaks.problem);
    ASSERT_EQ(2u, peaks.channels.size());
    EXPECT_EQ((std::vector<FrameRange>{{firstMissing, firstMissing + 2048}}), peaks.unreadable);
    // The ramp is drawn before and after the block, silence inside it.
    const std::vector<PeakColumn>& columns = peaks.channels[0];
    const auto columnAt = [&](uint64_t frame) {
        const unsigned count = unsigned(columns.size());
        uint64_t column = 0;
        while (columnStartFrame(column + 1, peaks.frameCount, count) <= frame) ++column;
        return columns.at(column);
    };
    const int16_t before = ramp(20000, 3, -30000)[firstMissing - 100];
    const int16_t after = ramp(20000, 3, -30000)[firstMissing + 2100];
    EXPECT_LE(columnAt(firstMissing - 100).minimum, before);
    EXPECT_GE(columnAt(firstMissing - 100).maximum, before);
    EXPECT_LE(columnAt(firstMissing + 2100).minimum, after);
    EXPECT_GE(columnAt(firstMissing + 2100).maximum, after);
    EXPECT_EQ(0, columnAt(firstMissing + 1024).minimum);
    EXPECT_EQ(0, columnAt(firstMissing + 1024).maximum);
    view->Update();  // the hatching and its caption are drawn without a fault
}

// A long sample is read on its own thread with the window free and the busy cursor up; choosing
// another sample meanwhile drops the first reading, whether it is still under way or its answer
// is already waiting in the event queue, and the picture is the newer one.
TEST_F(WaveformViewTest, ALongSampleIsReadOffTheWindowAndANewerSelectionWins) {
    YamahaAxkElement* longSample = nodeAt("A/VOL/Samples/Long")->element;
    YamahaAxkElement* mono = nodeAt("A/VOL/Samples/Mono")->element;
    unsigned reads = view->readsStarted();
    for (int waitMilliseconds : {0, 400}) {
        SCOPED_TRACE(waitMilliseconds);
        view->showElement(longSample, *path);
        EXPECT_TRUE(view->isReading());
        EXPECT_TRUE(wxIsBusy());
        EXPECT_EQ(view->shownPeaks(), nullptr);
        wxMilliSleep(waitMilliseconds);  // events are not handled meanwhile: an answer waits
        view->showElement(mono, *path);
        waitForPicture();
        EXPECT_FALSE(wxIsBusy());
        for (int i = 0; i < 20; ++i) {
            wxMilliSleep(5);
            processPendingEvents();
        }
        EXPECT_EQ(view->shownPeaks()->frameCount, 20000u);
        EXPECT_EQ(view->readsStarted(), reads += waitMilliseconds == 0 ? 2 : 1);  // Mono is kept after the first
    }

    view->showElement(longSample, *path);  // read again: the dropped readings kept nothing
    EXPECT_TRUE(view->isReading());
    waitForPicture();
    EXPECT_EQ(view->shownPeaks()->frameCount, LongFrames);
    // Column 20 holds frames 19531 to 20506, the top of the left ramp and the bottom of the right.
    EXPECT_EQ(view->shownPeaks()->channels.at(0).at(20).maximum, 19999);
    EXPECT_EQ(view->shownPeaks()->channels.at(1).at(20).minimum, -19999);
    EXPECT_EQ(view->readsStarted(), reads + 1);
}

TEST(WaveformPlayLine, XFromFramesPlayedLatencyAndWidth) {
    struct Case {
        uint64_t played, latency;
        uint32_t frames;
        int width, x;
    };
    const Case cases[] = {
        {0, 0, 1000, 300, 0},          {500, 0, 1000, 300, 150},  {999, 0, 1000, 300, 299},
        {5000, 0, 1000, 300, 299},     // queued past the end: stays at the last pixel
        {100, 8820, 44100, 300, -1},   // not heard yet
        {8820, 8820, 44100, 300, 0},   {30870, 8820, 44100, 300, 150},
        {10, 0, 0, 300, -1},           // nothing to play
        {10, 0, 100, 0, -1},           // no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.played) + " played, " + std::to_string(c.latency) + " latency");
        EXPECT_EQ(wxYamahaAxkWaveformView::playLineX(c.played, c.latency, c.frames, c.width), c.x);
    }
}

// The play line follows the frames the playback reports, less the latency, and goes when the
// playback ends.
TEST_F(WaveformViewTest, ThePlayLineFollowsThePlayback) {
    std::atomic<int64_t> played{-1};
    auto* window = new wxFrame(nullptr, wxID_ANY, "play line", wxDefaultPosition, wxSize(420, 200));
    auto* own = new wxYamahaAxkWaveformView(window, [&played] { return played.load(); });
    window->Show();
    processPendingEvents();
    own->SetSize(400, wxYamahaAxkWaveformView::ViewHeight);
    own->showElement(nodeAt("A/VOL/Samples/Mono")->element, *path);
    for (int i = 0; i < 500 && own->isReading(); ++i) {
        wxMilliSleep(10);
        processPendingEvents();
    }
    ASSERT_TRUE(own->shownPeaks());
    const int width = own->GetClientSize().x;
    const uint64_t latency = uint64_t(10000 * wxYamahaAxkWaveformView::PlaybackLatencySeconds);

    played = 0;
    own->followPlayback();
    for (int64_t frames : {int64_t(latency + 5000), int64_t(latency + 15000), int64_t(-1)}) {
        played = frames;
        const int expected = frames < 0 ? -1 : wxYamahaAxkWaveformView::playLineX(uint64_t(frames), latency, 20000, width);
        for (int i = 0; i < 100 && own->playLine() != expected; ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
        EXPECT_EQ(own->playLine(), expected) << frames;
    }
    window->Destroy();
    processPendingEvents();
}

}  // namespace
}  // namespace zeth
