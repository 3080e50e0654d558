// SPDX-License-Identifier: MIT
// New disks and floppies in the real window on a private X display: made from the File menu,
// given partitions and volumes, renamed, filled by the tree's drag from an open disk and by
// files dropped from the file manager, written whole and read back with the reader, and asked
// about before they are closed with changes no file holds.

#include <gtest/gtest.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/html/helpwnd.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/window_settings.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

// Builds a repeatable test signal: a ramp that climbs by `step` a frame and wraps at 28000,
// shifted to lie between -14000 and 13999. With step 11, frame 2545 gives 27995 - 14000 = 13995
// and frame 2546 wraps, 28006 % 28000 = 6, to -13994. The callers use a different step for each
// sound, so a mix-up of two sounds shows in the comparison.
std::vector<int16_t> wave(size_t frames, int step) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(int(i) * step % 28000 - 14000);
    return out;
}

// Reads the whole sample as interleaved frames, so the buffer holds frames times channels values.
// The waveform data has to be held first, since the PCM is then taken from what is held. Without
// PCM the result is empty; callers check emptiness or size themselves, because two empty results
// would compare equal.
std::vector<int16_t> framesOf(YamahaAxkSample& sample) {
    sample.holdWaveformData();
    const std::shared_ptr<const Pcm> pcm = sample.heldPcm();
    if (!pcm) return {};
    std::vector<int16_t> frames(size_t(pcm->frames()) * pcm->channels());
    pcm->readFrames(0, pcm->frames(), frames.data());
    return frames;
}

// Answers the window's dialogs as a user would: a file chooser gets `chosenPath`, a text entry
// `typedName`, a question `answer`; every caption and message is kept.
class Answers : public wxModalDialogHook {
public:
    // The hook is active exactly as long as the object lives. A test therefore declares it before
    // the step that may open a dialog, and its scope decides which dialogs it answers.
    Answers() { Register(); }
    ~Answers() override { Unregister(); }
    // wxWidgets keeps the address of a registered hook, so a copy would not be the object that was
    // registered.
    Answers(const Answers&) = delete;
    Answers& operator=(const Answers&) = delete;

    // Both are read when a dialog opens, so a test may change them between two commands on the
    // same object. An empty `chosenPath` cancels the file chooser.
    std::string chosenPath, typedName;
    int answer = wxID_OK;
    // Each message box is kept as "title: message", in the order the boxes came up; the size of
    // the list is how tests count the questions asked.
    std::vector<std::string> questions;

protected:
    // Whatever is returned here, other than wxID_NONE, becomes the result of ShowModal and the
    // dialog is not shown, so no test blocks waiting for input. File choosers and text entries are
    // accepted without using `answer`; everything else gets `answer`, and message dialogs are
    // recorded as well.
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            if (chosenPath.empty()) return wxID_CANCEL;
            choosePath(*files, chosenPath);
            return wxID_OK;
        }
        if (auto* entry = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            entry->SetValue(wxString::FromUTF8(typedName));
            return wxID_OK;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
            questions.push_back(box->GetTitle().utf8_string() + ": " + box->GetMessage().utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
};

// One source disk and two loose files are made once for the suite, while each test gets its own
// window with that disk open. The helpers act through events and tree items where the toolkit
// allows it, and tests compare what the tree shows with the draft or the file behind it.
class WindowNewMediaTest : public ::testing::Test {
protected:
    // The source disk has a single partition with the volume DRUMS, and its samplebank Kit refers
    // to both samples, so copying Kit also has to bring Snare along. Tests write their results
    // into the same folder, so every output needs a file name that no other test uses.
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        testmedia::Volume drums("DRUMS");
        drums.addWaveform("Kick", 44100, wave(3000, 7));
        drums.addWaveform("Snare", 44100, wave(5200, 11));
        drums.addSample(testmedia::monoSample("Kick", "Kick"));
        drums.addSample(testmedia::monoSample("Snare", "Snare"));
        drums.addSamplebank({"Kit", {"Kick", "Snare"}});
        testmedia::Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "SYSTEM";
        testmedia::addVolumes(disk.partitions[0], {drums});
        testmedia::writeDisk(disk, *dir + "/drums.bin");
        testsupport::writeFile(*dir + "/Tom.wav", testsupport::monoWavBytes(wave(4000, 5), 44100));
        testsupport::writeFile(*dir + "/notes.txt", "not a sound");
    }
    static void TearDownTestSuite() { delete dir; }

    // The settings file is removed before the window opens, so nothing stored by an earlier run or
    // test shapes this one. `source` is taken while drums.bin is the one image open; new media are
    // listed under the same parent node later.
    void SetUp() override {
        if (wxFileExists(WindowSettings::filePath())) wxRemoveFile(WindowSettings::filePath());
        frame = openMainWindow();
        frame->refreshDrives();
        ASSERT_EQ(0, frame->openDiskImage(*dir + "/drums.bin"));
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
        processPendingEvents();
        source = frame->browsing().imagesNode().childNodes.at(0).get();
    }
    // Destroying a top-level window merely schedules its deletion, so events are processed
    // afterwards. The test for null serves a test whose window has already closed itself.
    void TearDown() override {
        if (frame) frame->Destroy();  // no question: only closing asks
        processPendingEvents();
    }

    // Sends the menu event straight to the frame, without opening a menu. The event carries an id
    // and no node, so commands that work on a medium apply to what the window shows; select the
    // wanted node first.
    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    // Resolves a path below `start`. A path that does not resolve fails the test without ending
    // it, and `start` is returned so the caller still has a valid reference. Tests look paths up
    // again after an edit instead of keeping references to nodes below the entry.
    BrowseNode& nodeAt(BrowseNode& start, const std::string& path) {
        const Outcome<BrowseNode*> found = resolveNodePath(start, path);
        EXPECT_TRUE(found.ok()) << found.message << " " << path;
        return found.ok() ? *found.value : start;
    }
    // Makes sure the node has a tree item before selecting it, as items may not exist yet for
    // nodes that were not opened. The fatal assertion returns from this helper alone; the test
    // that called it goes on.
    void select(BrowseNode& node) {
        ASSERT_TRUE(frame->tree().ensureItem(node)) << node.label;
        frame->tree().selectAndExpand(node);
        processPendingEvents();
    }
    // The labels of the items below the node's tree item, as the tree shows them once it is
    // opened, without the padding of the names ("Vol : 'New Volume      '").
    std::vector<std::string> itemLabels(BrowseNode& node) {
        // The node is prepared before it is expanded, so its children are there to be listed when
        // the items are walked.
        frame->prepareNode(node);
        frame->tree().expand(node);
        std::vector<std::string> labels;
        wxTreeItemIdValue cookie;
        const wxTreeItemId parent = frame->tree().itemOf(node);
        // GetFirstChild sets the cookie and GetNextChild advances it, so the same variable must
        // serve the whole walk; an invalid item ends it.
        for (wxTreeItemId item = frame->tree().GetFirstChild(parent, cookie); item.IsOk();
             item = frame->tree().GetNextChild(parent, cookie))
            labels.push_back(unpadded(frame->tree().GetItemText(item).utf8_string()));
        return labels;
    }
    // Cuts the blanks that pad a name, before the closing quote if there is one, else at the end.
    // For "Vol : 'Kit  '" the quote is at 12, so `end` is 12, the last non-blank is at 9 and two
    // characters are erased from 10, giving "Vol : 'Kit'". An empty or all-blank label comes out
    // empty: `last` is then npos, and the unsigned arithmetic wraps to position 0 and the right
    // length.
    static std::string unpadded(std::string label) {
        const bool quoted = label.size() > 1 && label.back() == '\'';
        const size_t end = quoted ? label.size() - 1 : label.size();
        const size_t last = label.find_last_not_of(' ', end - 1);
        label.erase(last + 1, end - 1 - last);
        return label;
    }
    // Reads the text of the tree item itself, not the label of the node, so a tree that was not
    // refreshed after a change is noticed. The padding is kept.
    std::string itemLabel(const BrowseNode& node) { return frame->tree().GetItemText(frame->tree().itemOf(node)).utf8_string(); }
    // Returns the new medium at this position, in the order they were made, or null when there are
    // fewer; tests assert the pointer before using it.
    BrowseNode* newEntry(size_t index = 0) {
        const std::vector<BrowseNode*> entries = frame->browsing().newMediumEntries();
        return index < entries.size() ? entries[index] : nullptr;
    }
    std::string status() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // The tree's own drag of `dragged`'s item onto `target`'s, as the toolkit reports it.
    void dragInTree(BrowseNode& dragged, BrowseNode& target) {
        ASSERT_TRUE(frame->tree().ensureItem(dragged) && frame->tree().ensureItem(target));
        // The two events have to come in this order: the second carries the target item alone, so
        // the tree must remember from the first what is being dragged.
        wxTreeEvent begin(wxEVT_TREE_BEGIN_DRAG, &frame->tree(), frame->tree().itemOf(dragged));
        frame->tree().GetEventHandler()->ProcessEvent(begin);
        // A notify event starts out allowed, so this fails when the handler vetoes the drag.
        ASSERT_TRUE(begin.IsAllowed());
        wxTreeEvent end(wxEVT_TREE_END_DRAG, &frame->tree(), frame->tree().itemOf(target));
        frame->tree().GetEventHandler()->ProcessEvent(end);
        processPendingEvents();
    }
    // Files dropped from the file manager on the target's item in the tree.
    bool dropOnTree(BrowseNode& target, const std::vector<std::string>& paths) {
        EXPECT_TRUE(frame->tree().ensureItem(target));
        // The item is scrolled into view first, because GetBoundingRect has no rectangle for an
        // item that is out of sight.
        frame->tree().EnsureVisible(frame->tree().itemOf(target));
        wxRect place;
        EXPECT_TRUE(frame->tree().GetBoundingRect(frame->tree().itemOf(target), place, true));
        // The drop target is called directly with the centre of the item's label, in the tree's
        // client coordinates. This covers finding the node under the point and taking the files,
        // but not the desktop's own drag protocol.
        auto* drop = dynamic_cast<wxFileDropTarget*>(frame->tree().GetDropTarget());
        EXPECT_TRUE(drop);
        if (!drop) return false;
        wxArrayString files;
        for (const std::string& path : paths) files.Add(wxString::FromUTF8(path));
        const wxPoint centre = place.GetPosition() + wxPoint(place.width / 2, place.height / 2);
        const bool taken = drop->OnDropFiles(centre.x, centre.y, files);
        processPendingEvents();
        return taken;
    }
    // Does nothing unless the environment variable names a folder, so ordinary runs neither wait
    // nor need the `import` command.
    void screenshot(const char* name) {
        if (const char* folder = std::getenv("DELVANE_SCREENSHOTS")) {
            frame->Refresh();
            // The condition does not come true, so this processes events for the full second.
            processEventsUntil([] { return false; }, std::chrono::seconds(1));  // every part drawn
            testsupport::runCommand("import -window root " + testsupport::quoted(std::string(folder) + "/" + name));
        }
    }

    // Static because it is set up before the first test object exists and shared by all tests of
    // the suite.
    static std::string* dir;
    // Set to null by a test that closes the window itself, so that TearDown does not destroy it
    // twice.
    wxYamahaAxkFrame* frame = nullptr;
    // The node of drums.bin, borrowed from the frame's tree and not owned here.
    BrowseNode* source = nullptr;
};

std::string* WindowNewMediaTest::dir = nullptr;

TEST_F(WindowNewMediaTest, NewDiskAndFloppyImagesAppearMarkedNewWithOnePartitionAndOneVolume) {
    command(IdNewDiskImage);
    command(IdNewDiskImage);
    command(IdNewFloppyImage);
    ASSERT_EQ(3u, frame->browsing().newMediumEntries().size());
    const char* const labels[] = {"New Disk 1 (new)", "New Disk 2 (new)", "New Floppy 1 (new)"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(labels[i], itemLabel(*newEntry(i)));
        EXPECT_EQ(frame->browsing().imagesNode().label, newEntry(i)->parentNode->label);
    }
    // The last made is the one shown.
    EXPECT_EQ(newEntry(2), frame->shownNode());
    // A disk shows its partitions first and the volumes below them, while the floppy checked next
    // lists its volume directly under the entry, without a partition level.
    select(*newEntry(0));
    EXPECT_EQ(std::vector<std::string>{"Partition A : 'New Partition'"}, itemLabels(*newEntry(0)));
    EXPECT_EQ(std::vector<std::string>{"Vol : 'New Volume'"}, itemLabels(nodeAt(*newEntry(0), "A")));
    select(*newEntry(2));
    EXPECT_EQ(std::vector<std::string>{"Vol : 'New Volume'"}, itemLabels(*newEntry(2)));
    // An untouched new medium closes without a question.
    Answers answers;
    // The floppy is still the node shown, so this closes it and leaves the two disks.
    command(IdCloseNewMedium);
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(2u, frame->browsing().newMediumEntries().size());
}

TEST_F(WindowNewMediaTest, ANewDiskIsGivenPartitionsAndVolumesRenamedAndRemovedFromItsMenuAndKeys) {
    command(IdNewDiskImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    // No selection is needed: the medium just made is the one shown. The added partition gets the
    // next letter and a numbered name, as the first already uses 'New Partition'.
    command(IdAddPartition);
    EXPECT_EQ((std::vector<std::string>{"Partition A : 'New Partition'", "Partition B : 'New Partition 2'"}),
              itemLabels(*entry));
    EXPECT_EQ("Partition 'New Partition 2' added.", status());
    EXPECT_EQ("New Disk 1 (new)", itemLabel(*entry));
    select(nodeAt(*entry, "B"));
    command(IdAddVolume);
    // The partition came with one volume of its own, so the added one is the second and takes the
    // number 2.
    EXPECT_EQ((std::vector<std::string>{"Vol : 'New Volume'", "Vol : 'New Volume 2'"}), itemLabels(nodeAt(*entry, "B")));

    // F2 asks for the name; a name the sampler cannot hold is refused in a box and nothing changes.
    Answers answers;
    select(nodeAt(*entry, "B/New Volume 2"));
    answers.typedName = "Strings";
    // The key event is built by hand and sent to the tree, so it does not depend on keyboard
    // focus. It is used again further down for the sample.
    wxKeyEvent f2(wxEVT_KEY_DOWN);
    f2.m_keyCode = WXK_F2;
    frame->tree().GetEventHandler()->ProcessEvent(f2);
    processPendingEvents();
    EXPECT_EQ((std::vector<std::string>{"Vol : 'New Volume'", "Vol : 'Strings'"}), itemLabels(nodeAt(*entry, "B")));
    EXPECT_EQ("Vol : 'Strings'", unpadded(frame->shownNode()->label));  // the renamed volume stays shown
    // The name has 26 characters against a limit of 16. Calling the frame directly gives access to
    // the return value, which the F2 route hides.
    EXPECT_FALSE(frame->renameInNewMedium(nodeAt(*entry, "B/Strings"), "A name far too long for it"));
    ASSERT_EQ(1u, answers.questions.size());
    EXPECT_NE(std::string::npos, answers.questions[0].find("longer than the 16 characters")) << answers.questions[0];
    EXPECT_TRUE(frame->renameInNewMedium(nodeAt(*entry, "A"), "SYSTEM"));
    EXPECT_EQ("Partition A : 'SYSTEM'", itemLabels(*entry).at(0));

    // Delete removes the shown volume, then the partition; the context menu offers what fits.
    select(nodeAt(*entry, "B/New Volume"));
    wxKeyEvent remove(wxEVT_KEY_DOWN);
    remove.m_keyCode = WXK_DELETE;
    frame->tree().GetEventHandler()->ProcessEvent(remove);
    processPendingEvents();
    EXPECT_EQ(std::vector<std::string>{"Vol : 'Strings'"}, itemLabels(nodeAt(*entry, "B")));
    struct Case {
        const char* path;
        std::vector<std::string> commands;
    };
    // The empty path stands for the medium itself. "Add Partition" is expected on a partition too,
    // but not on a volume.
    const Case cases[] = {
        {"", {"Write Disk Image...", "Save as Manifest...", "Close", "Add Partition"}},
        {"B", {"Add Partition", "Add Volume", "Rename...", "Remove"}},
        {"B/Strings", {"Rename...", "Remove"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::unique_ptr<wxMenu> menu = frame->nodeMenu(nodeAt(*entry, c.path));
        std::vector<std::string> shown;
        // Separators and the two entries that are not about editing are left out, and both lists
        // are sorted, so the check is on which commands are offered and not on their order.
        for (wxMenuItem* item : menu->GetMenuItems())
            if (!item->IsSeparator() && item->GetItemLabelText() != "Copy Path" &&
                item->GetItemLabelText() != "Export All Samples...")
                shown.push_back(item->GetItemLabelText().utf8_string());
        std::sort(shown.begin(), shown.end());
        std::vector<std::string> wanted = c.commands;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(wanted, shown);
    }
    EXPECT_TRUE(frame->removeFromNewMedium(nodeAt(*entry, "B")));
    EXPECT_EQ(std::vector<std::string>{"Partition A : 'SYSTEM'"}, itemLabels(*entry));

    // What was added to a volume is renamed and removed through the files it shows.
    ASSERT_TRUE(frame->dropFiles(nodeAt(*entry, "A/New Volume"), {*dir + "/Tom.wav"}));
    select(nodeAt(*entry, "A/New Volume/Samples/Tom"));
    answers.typedName = "Floor Tom";
    frame->tree().GetEventHandler()->ProcessEvent(f2);
    processPendingEvents();
    EXPECT_EQ(std::vector<std::string>{"Floor Tom"}, itemLabels(nodeAt(*entry, "A/New Volume/Samples")));
    EXPECT_EQ("Floor Tom", unpadded(frame->shownNode()->label));
    // Delete applies to the node shown, so this relies on the renamed sample having stayed shown,
    // as checked just before.
    frame->tree().GetEventHandler()->ProcessEvent(remove);
    processPendingEvents();
    EXPECT_TRUE(itemLabels(nodeAt(*entry, "A/New Volume/Samples")).empty());
    // The tree could look right while the draft still held the item; this checks that the item is
    // gone from what would be written.
    EXPECT_TRUE(frame->browsing().newMediumOf(*entry)->draft().partitions[0].volumes[0].items.empty());
}

TEST_F(WindowNewMediaTest, ANewDiskFilledByDragAndDropIsWrittenWholeAndReadsBackWithTheSameFrames) {
    command(IdNewDiskImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    select(*entry);
    command(IdAddPartition);
    select(nodeAt(*entry, "B"));
    command(IdAddVolume);
    // After the partition and volume commands, B holds 'New Volume' and 'New Volume 2'. The second
    // gets a name of its own so the paths below cannot be confused with the default ones.
    ASSERT_TRUE(frame->renameInNewMedium(nodeAt(*entry, "B/New Volume 2"), "DRUMS COPY"));

    // A sample and a samplebank dragged in the tree from the open disk onto the new volume.
    select(nodeAt(*source, "A/DRUMS/Samples"));
    dragInTree(nodeAt(*source, "A/DRUMS/Samples/Kick"), nodeAt(*entry, "B/DRUMS COPY"));
    EXPECT_EQ("'Kick' added to volume 'DRUMS COPY'.", status());
    select(nodeAt(*source, "A/DRUMS/Samplebanks"));
    // Snare is not dragged by itself anywhere in this test. It is in the new volume later because
    // the samplebank brings the samples it refers to.
    dragInTree(nodeAt(*source, "A/DRUMS/Samplebanks/Kit"), nodeAt(*entry, "B/DRUMS COPY"));
    EXPECT_EQ("'Kit' added to volume 'DRUMS COPY'.", status());
    // Files from the file manager: the audio goes in, the text is refused in a sentence.
    Answers answers;
    select(nodeAt(*entry, "A/New Volume"));
    // One drop with a good and a bad file still counts as taken: Tom.wav is added and the single
    // question is about the text file.
    EXPECT_TRUE(dropOnTree(nodeAt(*entry, "A/New Volume"), {*dir + "/Tom.wav", *dir + "/notes.txt"}));
    ASSERT_EQ(1u, answers.questions.size());
    EXPECT_NE(std::string::npos, answers.questions[0].find("'notes.txt' is neither an audio file")) << answers.questions[0];
    select(nodeAt(*entry, "B/DRUMS COPY/Samples"));
    screenshot("new-disk-filled.png");
    EXPECT_NE(std::string::npos, status().find("Free: ")) << status();
    // A copied sample is listened to and exported as any other.
    select(nodeAt(*entry, "B/DRUMS COPY/Samples/Snare"));
    // The button may become enabled some time after the selection, so the test waits for it, at
    // most ten seconds.
    EXPECT_TRUE(processEventsUntil([&] { return frame->panel().listenButton()->IsEnabled(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(frame->panel().exportButton()->IsEnabled());
    screenshot("new-disk-sample.png");
    select(*entry);
    screenshot("new-disk-entry.png");

    // Written by Ctrl+S on any of its nodes, through the file chooser, with its progress.
    const std::string written = *dir + "/written.bin";
    // Set before the keystroke, because the file chooser reads it as soon as it opens.
    answers.chosenPath = written;
    select(nodeAt(*entry, "B/DRUMS COPY/Samples"));
    // The simulator sends a real keystroke to whatever window has the focus, so the tree must have
    // it for Ctrl+S to reach this frame.
    frame->tree().SetFocus();
    wxUIActionSimulator keys;
    keys.Char('S', wxMOD_CONTROL);
    // The wait ends as soon as the file exists; the events processed after it let the window catch
    // up before its status and label are read.
    ASSERT_TRUE(processEventsUntil([&] { return wxFileExists(written); }, std::chrono::seconds(10)));
    processPendingEvents();
    EXPECT_EQ("Written: " + written, status());
    // Writing removes the "(new)" mark and clears the unwritten state; both come back from the
    // same medium, the first as the user sees it.
    EXPECT_EQ("New Disk 1", itemLabel(*entry));
    EXPECT_FALSE(frame->browsing().newMediumOf(*entry)->unwritten());

    MediumOutcome readBack = openDiskMedium(written);
    ASSERT_TRUE(readBack.ok()) << readBack.message;
    // This refers into `readBack`, which therefore has to stay alive for the rest of the test.
    BrowseNode& copy = *readBack.value->node;
    const std::pair<const char*, const char*> samples[] = {
        {"B/DRUMS COPY/Samples/Kick", "A/DRUMS/Samples/Kick"},
        {"B/DRUMS COPY/Samples/Snare", "A/DRUMS/Samples/Snare"},
    };
    for (const auto& [copied, original] : samples) {
        SCOPED_TRACE(copied);
        // A node without an element gives a null sample here, so a wrong kind of node ends in the
        // assertion below and not in a crash.
        YamahaAxkSample* made = nodeAt(copy, copied).element ? nodeAt(copy, copied).element->asSample() : nullptr;
        YamahaAxkSample* from = nodeAt(*source, original).element->asSample();
        ASSERT_TRUE(made && from);
        const std::vector<int16_t> madeFrames = framesOf(*made);
        // Without this, two samples that both failed to load would compare equal.
        EXPECT_FALSE(madeFrames.empty());
        EXPECT_EQ(framesOf(*from), madeFrames);
    }
    EXPECT_TRUE(nodeAt(copy, "B/DRUMS COPY/Samplebanks/Kit").element);
    YamahaAxkSample* tom = nodeAt(copy, "A/New Volume/Samples/Tom").element->asSample();
    ASSERT_TRUE(tom);
    // The sampler's guard frames may follow the sound.
    const std::vector<int16_t> tomFrames = framesOf(*tom), dropped = wave(4000, 5);
    // The size is checked first, because the prefix taken on the next line would otherwise run
    // past the end of the frames read back.
    ASSERT_GE(tomFrames.size(), dropped.size());
    EXPECT_EQ(dropped, std::vector<int16_t>(tomFrames.begin(), tomFrames.begin() + std::ptrdiff_t(dropped.size())));
}

// The hand of a user: the pointer pressed on a sample of the open disk, moved over the new
// volume's item and let go there.
TEST_F(WindowNewMediaTest, ARealPointerDragInTheTreeCopiesASampleOntoTheNewVolume) {
    command(IdNewDiskImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    BrowseNode& volume = nodeAt(*entry, "A/New Volume");
    select(nodeAt(*source, "A/DRUMS/Samples"));
    ASSERT_TRUE(frame->tree().ensureItem(volume));
    BrowseNode& kick = nodeAt(*source, "A/DRUMS/Samples/Kick");
    wxRect from, to;
    // Both items must be in view at once, as the drag does not scroll. The volume is brought in
    // first, then the tree is scrolled to the source disk, and the rectangles are read after
    // pending events so they match the final position.
    frame->tree().EnsureVisible(frame->tree().itemOf(volume));
    frame->tree().ScrollTo(frame->tree().itemOf(*source));
    processPendingEvents();
    ASSERT_TRUE(frame->tree().GetBoundingRect(frame->tree().itemOf(kick), from, true));
    ASSERT_TRUE(frame->tree().GetBoundingRect(frame->tree().itemOf(volume), to, true));
    for (const wxRect& item : {from, to}) ASSERT_TRUE(wxRect(frame->tree().GetClientSize()).Contains(item)) << "out of sight";
    // The simulator works in screen coordinates, while the rectangles are relative to the tree's
    // client area.
    const wxPoint start = frame->tree().ClientToScreen(from.GetPosition() + wxPoint(from.width / 2, from.height / 2));
    const wxPoint end = frame->tree().ClientToScreen(to.GetPosition() + wxPoint(to.width / 2, to.height / 2));
    wxUIActionSimulator mouse;
    // Lets the toolkit handle each simulated step before the next: five rounds of a 10 ms sleep
    // and event processing, about 50 ms in all.
    auto settle = [] {
        for (int i = 0; i < 5; ++i) {
            wxMilliSleep(10);
            processPendingEvents();
        }
    };
    mouse.MouseMove(start);
    settle();
    mouse.MouseDown();
    settle();
    constexpr int Steps = 12;
    // The toolkit starts a drag when the pointer moves with the button held, so the way is covered
    // in small steps and not in one jump. Multiplying before dividing makes the last step land on
    // `end`: for a distance of 130 it gives 130 * 12 / 12 = 130.
    for (int step = 1; step <= Steps; ++step) {
        mouse.MouseMove(start + (end - start) * step / Steps);
        settle();
    }
    mouse.MouseUp();
    // The drop may be handled after the button is released, so the test waits for the message that
    // reports the copy.
    ASSERT_TRUE(processEventsUntil([&] { return status() == "'Kick' added to volume 'New Volume'."; },
                                   std::chrono::seconds(10)))
        << status();
    const NewMediumDraft& draft = frame->browsing().newMediumOf(*entry)->draft();
    ASSERT_EQ(1u, draft.partitions[0].volumes[0].items.size());
    // The copy names the dragged sample, by the path the tool takes, in the disk it came from.
    const DraftItem& copy = draft.partitions[0].volumes[0].items[0];
    EXPECT_EQ(*dir + "/drums.bin", copy.file);
    const Outcome<BrowseNode*> named = resolveNodePath(*source, copy.path);
    ASSERT_TRUE(named.ok()) << named.message;
    // Compares addresses: the stored path must lead back to the very node that was dragged, not
    // just to one with the same name.
    EXPECT_EQ(&kick, named.value);
}

TEST_F(WindowNewMediaTest, ADropOfWhatCannotBeCopiedIsRefusedInASentenceAndChangesNothing) {
    command(IdNewDiskImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    // Puts Tom into the new medium, for the case that drags a sample of that medium, and sets the
    // item count at one for the checks below.
    ASSERT_TRUE(frame->dropFiles(nodeAt(*entry, "A/New Volume"), {*dir + "/Tom.wav"}));
    struct Case {
        const char* what;
        // A function and not a node, so that the path is resolved when its case runs and a failure
        // is reported under that case's name.
        std::function<BrowseNode&()> dragged;
        const char* sentence;
    };
    const Case cases[] = {
        {"a category folder", [&]() -> BrowseNode& { return nodeAt(*source, "A/DRUMS/Samples"); },
         "Only samples, samplebanks, programs and whole volumes can be copied into a new medium."},
        {"a partition", [&]() -> BrowseNode& { return nodeAt(*source, "A"); },
         "Only samples, samplebanks, programs and whole volumes can be copied into a new medium."},
        {"a sample of the new medium itself", [&]() -> BrowseNode& { return nodeAt(*entry, "A/New Volume/Samples/Tom"); },
         "Drag from a disk or archive that is open: what a new medium holds is copied from there."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object for each case, so its list of questions starts empty.
        Answers answers;
        EXPECT_FALSE(frame->dropNode(c.dragged(), nodeAt(*entry, "A/New Volume")));
        ASSERT_EQ(1u, answers.questions.size());
        EXPECT_EQ(std::string("New medium: ") + c.sentence, answers.questions[0]);
        EXPECT_EQ(1u, frame->browsing().newMediumOf(*entry)->draft().partitions[0].volumes[0].items.size());
    }
    // Dropped on a node of an opened disk, files are opened as media, as ever: none is added here.
    Answers answers;
    EXPECT_FALSE(frame->takesDroppedFiles(nodeAt(*source, "A/DRUMS")));
    EXPECT_FALSE(frame->dropNode(nodeAt(*source, "A/DRUMS/Samples/Kick"), nodeAt(*source, "A/DRUMS")));
    EXPECT_TRUE(answers.questions.empty());
}

TEST_F(WindowNewMediaTest, ClosingAMediumWithUnwrittenChangesAsksToWriteDiscardOrKeepIt) {
    struct Case {
        const char* what;
        int answer;
        bool written;
        bool closed;
    };
    const Case cases[] = {
        {"cancel keeps it", wxID_CANCEL, false, false},
        {"discard closes it unwritten", wxID_NO, false, true},
        {"write asks for the file, writes it and closes", wxID_YES, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        command(IdNewDiskImage);
        // The newest medium is the last entry. The one kept by the cancel case is still open
        // during the later cases, so the first entry would be the wrong one.
        BrowseNode* entry = frame->browsing().newMediumEntries().back();
        // The rename is the change that makes closing ask; an untouched medium closes without a
        // question.
        ASSERT_TRUE(frame->renameInNewMedium(nodeAt(*entry, "A"), "USER"));
        // The answer's id is part of the name, so each case checks for a file of its own and
        // cannot find one left by another.
        const std::string path = *dir + "/closed-" + std::to_string(c.answer) + ".bin";
        Answers answers;
        answers.answer = c.answer;
        answers.chosenPath = path;
        select(*entry);
        command(IdCloseNewMedium);
        ASSERT_EQ(1u, answers.questions.size());
        EXPECT_NE(std::string::npos, answers.questions[0].find("has changes that are in no image file yet"));
        const std::vector<BrowseNode*> entries = frame->browsing().newMediumEntries();
        // `entry` may point to a medium that is gone by now, so it is compared as an address and
        // not dereferenced.
        EXPECT_EQ(!c.closed, std::find(entries.begin(), entries.end(), entry) != entries.end());
        EXPECT_EQ(c.written, wxFileExists(path));
    }
    // Quitting asks for every medium still unwritten; Cancel keeps the window.
    Answers answers;
    answers.answer = wxID_CANCEL;
    EXPECT_FALSE(frame->Close(false));
    // One question, because one medium is left: the cancel case kept its medium, and the other two
    // were closed.
    EXPECT_EQ(1u, answers.questions.size());
    EXPECT_FALSE(frame->IsBeingDeleted());
    answers.answer = wxID_NO;
    EXPECT_TRUE(frame->Close(false));
    frame = nullptr;  // destroyed by its own close
}

TEST_F(WindowNewMediaTest, ANewFloppyIsWrittenAsAFloppyAndSavedAsTheManifestThatMakesItAgain) {
    command(IdNewFloppyImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(frame->renameInNewMedium(nodeAt(*entry, "New Volume"), "TOMS"));
    EXPECT_TRUE(dropOnTree(*entry, {*dir + "/Tom.wav"}));  // on the floppy: into its one volume
    EXPECT_EQ("'Tom' added to volume 'TOMS'.", status());
    std::unique_ptr<wxMenu> menu = frame->nodeMenu(*entry);
    EXPECT_NE(wxNOT_FOUND, menu->FindItem("Write Floppy Image..."));
    // A floppy has no partitions to add, and its menu names the floppy in the write command.
    EXPECT_EQ(wxNOT_FOUND, menu->FindItem("Add Partition"));

    Answers answers;
    const std::string image = *dir + "/toms.img", manifest = *dir + "/toms.json";
    // The same file chooser answer serves both saves, so the path is changed between the two
    // commands.
    answers.chosenPath = image;
    select(*entry);
    command(IdSaveDiskImage);
    EXPECT_TRUE(answers.questions.empty()) << answers.questions[0];
    answers.chosenPath = manifest;
    command(IdSaveManifest);
    EXPECT_EQ("Manifest saved: " + manifest, status());

    MediumOutcome readBack = openDiskMedium(image);
    ASSERT_TRUE(readBack.ok()) << readBack.message;
    // The reader must recognise the image as a floppy, not just open it. Accordingly the path
    // below starts at the volume, with no partition letter.
    ASSERT_TRUE(readBack.value->disk && readBack.value->disk->asFloppy());
    YamahaAxkSample* tom = nodeAt(*readBack.value->node, "TOMS/Samples/Tom").element->asSample();
    ASSERT_TRUE(tom);
    const std::vector<int16_t> frames = framesOf(*tom), dropped = wave(4000, 5);
    ASSERT_GE(frames.size(), dropped.size());
    EXPECT_EQ(dropped, std::vector<int16_t>(frames.begin(), frames.begin() + std::ptrdiff_t(dropped.size())));

    const Outcome<NewMediumDraft> again = readManifest(manifest, DraftKind::Floppy);
    ASSERT_TRUE(again.ok()) << again.message;
    // The draft of a floppy still keeps its volume inside one partition, although the tree does
    // not show that level.
    ASSERT_EQ(1u, again.value.partitions.size());
    ASSERT_EQ(1u, again.value.partitions[0].volumes.size());
    ASSERT_EQ(1u, again.value.partitions[0].volumes[0].items.size());
    EXPECT_EQ(DraftItemSource::Audio, again.value.partitions[0].volumes[0].items[0].source);
    // The manifest refers to the dropped audio by its path, so making the medium again reads
    // Tom.wav from where it was.
    EXPECT_EQ(*dir + "/Tom.wav", again.value.partitions[0].volumes[0].items[0].file);
}

TEST_F(WindowNewMediaTest, WritingOverADiskOpenInTheWindowIsRefusedAndLeavesItAsItWas) {
    command(IdNewDiskImage);
    BrowseNode* entry = newEntry();
    ASSERT_TRUE(entry);
    ASSERT_TRUE(frame->dropFiles(*entry, {*dir + "/Tom.wav"}));
    // The bytes are read before the attempt and compared afterwards, so even a partial write to
    // the open disk would be noticed.
    const std::string before = testsupport::readFile(*dir + "/drums.bin");
    Answers answers;
    answers.chosenPath = *dir + "/drums.bin";
    select(*entry);
    command(IdSaveDiskImage);
    ASSERT_EQ(1u, answers.questions.size());
    EXPECT_NE(std::string::npos, answers.questions[0].find("is a medium open in this program")) << answers.questions[0];
    EXPECT_EQ(before, testsupport::readFile(*dir + "/drums.bin"));
    // A refused write must leave the medium marked as unwritten, or closing it later would drop
    // its content without asking.
    EXPECT_TRUE(frame->browsing().newMediumOf(*entry)->unwritten());
    EXPECT_EQ("New Disk 1 (new)", itemLabel(*entry));
}

TEST_F(WindowNewMediaTest, TheHelpMenuOpensThePageOnMakingDisks) {
    // The frame is given the folder of the help file, since wxPathOnly strips the file name.
    frame->findHelpIn(wxPathOnly(DELVANE_HELP_FILE));
    // Catches a message box that reports a problem, which would otherwise block the test; its text
    // is printed if one appears.
    Answers answers;
    command(IdHelpMakingDisks);
    EXPECT_TRUE(answers.questions.empty()) << answers.questions[0];
    ASSERT_TRUE(frame->help());
    wxHtmlHelpWindow* window = frame->help()->GetHelpWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ("Making disks for the sampler", window->GetHtmlWindow()->GetOpenedPageTitle().utf8_string());
    // The help has a top-level window of its own, so it is closed here by force and does not stay
    // open after the test.
    if (wxFrame* helpFrame = frame->help()->GetFrame()) helpFrame->Close(true);
}

}  // namespace
}  // namespace zeth
