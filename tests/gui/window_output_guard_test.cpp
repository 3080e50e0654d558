// SPDX-License-Identifier: MIT
// The window never writes to a medium it reads, as an outside tester went at it: media opened
// by relative paths from the command line and through the Open dialog from another folder, the
// working folder moved, then Save Disk Image, Export as .wav and Export All aimed at a symbolic
// link, a hard link and the /proc entry of the window's own descriptor, for a plain image and
// for a CD image behind its sheet. Every one is refused and every medium stays byte for byte.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "browse/node_path.h"
#include "disk/disk.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "image/disk_image.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/cd_builder.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace zeth {
namespace {

const char* const RefusalEnd = "; nothing was written. Choose another file.";

std::vector<int16_t> wave(size_t frames, int seed) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(i * 71 + seed * 500);
    return out;
}

// A one-volume disk: partition "SYSTEM", volume "Sounds", sample "Tone".
std::string writeDisk(const std::string& path, int seed) {
    testmedia::Volume sounds("Sounds");
    sounds.addWaveform("W", 44100, wave(600, seed));
    sounds.addSample(testmedia::monoSample("Tone", "W", 44100));
    testmedia::writeOneVolumeDisk(sounds, path, "SYSTEM");
    return testsupport::readFile(path);
}

// Answers the file dialogs with `chosenPath` and every message box with OK, keeping what they said.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    std::string chosenPath;
    std::vector<std::string> messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            choosePath(*files, chosenPath);
            return wxID_OK;
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) messages.push_back(box->GetMessage().utf8_string());
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

class WindowOutputGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::current_path();
        dir = testsupport::makeTempDir();
        elsewhere = testsupport::makeTempDir();
        writeDisk(dir + "/demo.bin", 1);
        writeDisk(dir + "/victim.bin", 2);
        const std::string cdBytes = writeDisk(elsewhere + "/plain.bin", 3);
        cd = testmedia::writeCdImage(testmedia::Bytes(cdBytes.begin(), cdBytes.end()), testmedia::CdKind::Mode1Cue,
                                     elsewhere + "/disc");
        fs::remove(elsewhere + "/plain.bin");
        fs::current_path(dir);
        frame = openMainWindow();
        // As the program passes the files named on its command line.
        ASSERT_EQ(0, frame->openFile("demo.bin"));
        ASSERT_EQ(0, frame->openFile("victim.bin"));
        // File > Open Disk Image in another folder.
        DialogAnswers answers;
        answers.chosenPath = cd.sheet;
        command(IdOpenDiskImage);
        ASSERT_TRUE(answers.messages.empty()) << answers.messages[0];
    }
    void TearDown() override {
        frame->Destroy();
        processPendingEvents();
        fs::current_path(home);
    }

    void command(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    // The node of the medium opened as `path`; the tree's top node, and a failure, when none is.
    wxYamahaAxkTreeNode& mediumNode(const std::string& path) {
        wxYamahaAxkTreeNode* node = frame->browsing().alreadyOpen(path);
        EXPECT_NE(nullptr, node) << path;
        return node ? *node : frame->browsing().imagesNode();
    }
    // The descriptor the window reads the medium's file through.
    int descriptorOf(const std::string& path) {
        OpenedMedium* medium = frame->browsing().mediumOf(mediumNode(path));
        return medium && medium->disk ? medium->disk->image->handle : -1;
    }
    void select(wxYamahaAxkTreeNode& node) {
        ASSERT_TRUE(frame->tree().ensureItem(node));
        frame->tree().selectAndExpand(node);
        processPendingEvents();
        ASSERT_EQ(&node, frame->shownNode());
    }
    void selectTone(const std::string& mediumPath) {
        const Outcome<BrowseNode*> found = resolveNodePath(mediumNode(mediumPath), "A/Sounds/Samples/Tone");
        ASSERT_TRUE(found.ok()) << found.message;
        select(*found.value->parentNode);
        ASSERT_TRUE(frame->makeNodeCurrent(*found.value, &frame->list()));
        processPendingEvents();
    }

    fs::path home;
    std::string dir, elsewhere;
    testmedia::CdFiles cd;
    wxYamahaAxkFrame* frame = nullptr;
};

// The dialogs leave the working folder where it was, and media keep the paths they were opened by.
TEST_F(WindowOutputGuardTest, TheDialogsLeaveTheWorkingFolderAlone) {
    EXPECT_EQ(fs::path(dir), fs::current_path());
    for (const std::string& path : {dir + "/demo.bin", dir + "/victim.bin", cd.sheet}) {
        SCOPED_TRACE(path);
        OpenedMedium* medium = frame->browsing().mediumOf(mediumNode(path));
        ASSERT_NE(nullptr, medium);
        EXPECT_EQ(path, medium->path);
    }
}

// Save Disk Image, Export as .wav and Export All aimed at a medium's file by symbolic link,
// hard link and /proc entry, after the working folder moved: each refused, saying which medium
// it is, and every file as it was.
TEST_F(WindowOutputGuardTest, NoOutputReachesAMediumByAnyName) {
    struct Target {
        std::string medium;    // the medium selected
        std::string file;      // the file under attack
        std::string openedAs;  // the medium that reads it, as the refusal names it
        const char* what;
    };
    const Target targets[] = {
        {dir + "/demo.bin", dir + "/demo.bin", dir + "/demo.bin", "is a medium open in this program"},
        {dir + "/demo.bin", dir + "/victim.bin", dir + "/victim.bin", "is a medium open in this program"},
        {cd.sheet, cd.data, cd.sheet, "is read by a medium open in this program"},
    };
    const std::map<std::string, std::string> before = filesBelow(dir), beforeElsewhere = filesBelow(elsewhere);
    const std::string attack = testsupport::makeTempDir();
    fs::current_path(attack);  // as a dialog that moved the working folder would have left it
    int number = 0;
    for (const Target& t : targets) {
        const std::string descriptor = "/proc/" + std::to_string(::getpid()) + "/fd/" +
                                       std::to_string(descriptorOf(t.openedAs));
        const std::string link = attack + "/link" + std::to_string(number) + ".bin";
        const std::string hard = attack + "/hard" + std::to_string(number) + ".bin";
        ++number;
        fs::create_symlink(t.file, link);
        fs::create_hard_link(t.file, hard);
        for (const std::string& out : {link, hard, descriptor}) {
            SCOPED_TRACE(t.medium + " -> " + t.file + " as " + out);
            const std::string refusal = "'" + out + "' " + t.what + " ('" + t.openedAs + "')" + RefusalEnd;
            {
                select(mediumNode(t.medium));
                DialogAnswers answers;
                answers.chosenPath = out;
                command(IdSaveDiskImage);
                EXPECT_EQ(std::vector<std::string>{refusal}, answers.messages);
            }
            {
                selectTone(t.medium);
                DialogAnswers answers;
                answers.chosenPath = out;
                frame->exportSample(*frame->currentSample());
                ASSERT_TRUE(processEventsUntil([&] { return !frame->sampleExportTask().isBusy(); }, std::chrono::seconds(20)));
                EXPECT_EQ(std::vector<std::string>{refusal}, answers.messages);
            }
            EXPECT_TRUE(filesBelow(dir) == before);
            EXPECT_TRUE(filesBelow(elsewhere) == beforeElsewhere);
        }
        // Export All into a folder where the sample's file is a link to the medium's file.
        for (const std::string& onto : {t.file, descriptor}) {
            SCOPED_TRACE("Export All: " + t.medium + " onto " + onto);
            const std::string folder = testsupport::makeTempDir();
            fs::create_directories(folder + "/A - SYSTEM/Sounds");
            const std::string sample = folder + "/A - SYSTEM/Sounds/Tone.wav";
            fs::create_symlink(onto, sample);
            DialogAnswers answers;
            frame->exportAllSamples(mediumNode(t.medium), folder, std::nullopt);
            ASSERT_EQ(1u, answers.messages.size());
            const std::string refusal = "'" + sample + "' " + t.what + " ('" + t.openedAs + "')" + RefusalEnd;
            EXPECT_NE(std::string::npos, answers.messages[0].find(refusal)) << answers.messages[0];
            EXPECT_TRUE(fs::is_symlink(sample));
            EXPECT_TRUE(filesBelow(dir) == before);
            EXPECT_TRUE(filesBelow(elsewhere) == beforeElsewhere);
        }
    }
}

}  // namespace
}  // namespace zeth
