// SPDX-License-Identifier: MIT
// The real window of a user outside the 'disk' group, reading a drive through the system's
// disk service of the test's own (tests/disk_service.h). The test runs as root; the window
// runs in a child process as 'nobody', which starts the toolkit only after giving up root, on
// an X display of the test's own, and reports what it saw one "key=value" line at a time.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "gui/frame.h"
#include "gui/sample_export_task.h"
#include "image/size_text.h"
#include "tests/disk_service.h"
#include "tests/gui/private_display.h"
#include "tests/media/testmedia.h"

namespace zeth {
namespace {

using testsupport::DiskService;
using testsupport::reportValues;
constexpr auto AnswerLimit = std::chrono::seconds(30);

class ChildApp : public wxApp {
public:
    bool OnInit() override { return true; }
    void setMainLoop(wxEventLoopBase* loop) { m_mainLoop = loop; }
};

void letEventsRun() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    wxTheApp->ProcessPendingEvents();
    while (loop->Pending()) loop->Dispatch();
    loop->ProcessIdle();
}

// What the window shows, on one line: the notice wraps its sentence to the panel's width.
std::string text(const wxString& shown) {
    std::string line = shown.utf8_string();
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

// Answers every dialog as a user would: a file chooser gets `chosenPath`, a message box OK
// (its text kept), the progress dialog OK.
class DialogAnswers : public wxModalDialogHook {
public:
    DialogAnswers() { Register(); }
    ~DialogAnswers() override { Unregister(); }
    std::string chosenPath;
    std::string messages;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            files->SetPath(wxString::FromUTF8(chosenPath));
            for (int wait = 0; wait < 200 && files->GetPath().empty(); ++wait) {
                letEventsRun();
                wxMilliSleep(10);
            }
        }
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) messages += text(box->GetMessage()) + " ";
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

// A double click on the file list's row with this label.
bool activateRow(wxYamahaAxkFrame& frame, const std::string& label) {
    const long row = frame.list().FindItem(-1, wxString::FromUTF8(label));
    if (row < 0) return false;
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, frame.list().GetId());
    event.SetEventObject(&frame.list());
    event.m_itemIndex = row;
    frame.list().GetEventHandler()->ProcessEvent(event);
    letEventsRun();
    return true;
}

// With the authorised drive selected: Save Disk Image, then Export as .wav of its sample, both
// into `folder`, as the user outside the 'disk' group.
std::string saveAndExport(wxYamahaAxkFrame& frame, const std::string& folder) {
    std::ostringstream report;
    DialogAnswers answers;
    frame.saveDiskImage(folder + "/copy.bin");
    report << "saveStatus=" << text(frame.GetStatusBar()->GetStatusText()) << "\n";
    for (const char* row : {"Partition A : 'PART'", "Vol : 'VOL'", "Samples"})
        if (!activateRow(frame, row)) return report.str() + "error=no row " + row + "\n";
    const long tone = frame.list().FindItem(-1, "Tone");
    if (tone < 0) return report.str() + "error=no row Tone\n";
    frame.list().SetItemState(tone, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    letEventsRun();
    if (!frame.currentSample()) return report.str() + "error=no sample selected\n";
    answers.chosenPath = folder + "/Tone.wav";
    frame.exportSample(*frame.currentSample());
    const auto end = std::chrono::steady_clock::now() + AnswerLimit;
    while (frame.sampleExportTask().isBusy() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        letEventsRun();
    }
    report << "exportStatus=" << text(frame.GetStatusBar()->GetStatusText()) << "\nboxes=" << answers.messages << "\n";
    return report.str();
}

// The drive as the system lists it: a fake system tree whose one drive, "sdz", is a link to
// the loop device.
struct FakeDriveList {
    DriveSystemPaths paths;
    std::string device;
};

FakeDriveList fakeDriveList(const std::string& dir, const std::string& loopDevice, uint64_t bytes) {
    FakeDriveList list;
    list.paths = DriveSystemPaths{dir + "/sys/block", dir + "/dev/"};
    std::filesystem::create_directories(list.paths.sysBlock + "/sdz/device");
    std::filesystem::create_directories(list.paths.devPrefix);
    testsupport::writeFile(list.paths.sysBlock + "/sdz/size", std::to_string(bytes / 512) + "\n");
    testsupport::writeFile(list.paths.sysBlock + "/sdz/removable", "1\n");
    testsupport::writeFile(list.paths.sysBlock + "/sdz/device/vendor", "SanDisk");
    testsupport::writeFile(list.paths.sysBlock + "/sdz/device/model", "SDCFH-004G");
    list.device = list.paths.devPrefix + "sdz";
    std::filesystem::create_symlink(loopDevice, list.device);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir + "/sys"))
        if (entry.is_directory()) std::filesystem::permissions(entry.path(), std::filesystem::perms(0755));
    return list;
}

// What the window did with the drive: listed, selected, answered, refreshed. Between listing
// and selecting, `policyChange` lets the test change what the policy answers.
std::string windowSteps(const FakeDriveList& drives, const std::function<bool()>& policyChange,
                        const std::string& outputFolder) {
    std::ostringstream report;
    auto* frame = new wxYamahaAxkFrame(nullptr, wxID_ANY, "A5000 Delvane", wxDefaultPosition, wxSize(900, 600),
                                       wxDEFAULT_FRAME_STYLE);
    frame->Show(true);
    frame->listDrivesFrom(drives.paths);
    frame->refreshDrives();
    letEventsRun();
    const auto status = [frame] { return text(frame->GetStatusBar()->GetStatusText()); };

    BrowseNode& node = *frame->browsing().computerNode().childNodes.at(0);
    report << "listed=" << node.label << "\n";
    if (!policyChange()) return report.str() + "error=the test did not answer\n";
    frame->tree().Expand(frame->tree().itemOf(frame->browsing().computerNode()));
    frame->tree().SelectItem(frame->tree().itemOf(node));
    letEventsRun();
    // The service takes its time (the person types the password): the window is back already.
    report << "current=" << (frame->shownNode() == &node) << "\nwaiting=" << frame->browsing().waitsForAuthorisation(node)
           << "\nwaitingStatus=" << status() << "\nwaitingNotice=" << text(frame->panel().noticeText()->GetLabel())
           << "\nwaitingList=" << text(frame->list().emptyFolderText()) << "\n";
    // Selected again while waiting: still the one request.
    frame->tree().SelectItem(frame->tree().itemOf(frame->browsing().computerNode()));
    frame->tree().SelectItem(frame->tree().itemOf(node));
    letEventsRun();

    const auto end = std::chrono::steady_clock::now() + AnswerLimit;
    while (frame->browsing().waitsForAuthorisation(node) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        letEventsRun();
    }
    letEventsRun();
    report << "answered=" << !frame->browsing().waitsForAuthorisation(node) << "\nlabel=" << node.label
           << "\nitem=" << text(frame->tree().GetItemText(frame->tree().itemOf(node)))
           << "\nbold=" << node.bold << "\nstatus=" << status() << "\nnotice=" << text(frame->panel().noticeText()->GetLabel())
           << "\nlist=" << text(frame->list().emptyFolderText())
           << "\nrows=";
    for (long row = 0; row < frame->list().GetItemCount(); ++row) report << text(frame->list().GetItemText(row, 0)) << "|";
    report << "\n";
    if (node.bold) {
        report << saveAndExport(*frame, outputFolder);
        frame->tree().SelectItem(frame->tree().itemOf(node));
        letEventsRun();
    }

    frame->refreshDrives();  // F5
    letEventsRun();
    report << "refreshed=" << frame->browsing().computerNode().childNodes.at(0)->label << "\n";
    frame->Destroy();
    letEventsRun();
    return report.str();
}

// Gives up root for good, then starts the toolkit on `display` and runs the window's steps.
std::string windowStepsAsNobody(const DiskService& service, const FakeDriveList& drives, const std::string& display,
                                const std::function<bool()>& policyChange) {
    const passwd* nobody = ::getpwnam("nobody");
    const group* nogroup = ::getgrnam("nogroup");
    if (!nobody || !nogroup || ::setgroups(0, nullptr) != 0 || ::setresgid(nogroup->gr_gid, nogroup->gr_gid, nogroup->gr_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
        return "error=could not become nobody\n";
    std::string home = service.outputDir + "/home-XXXXXX";
    if (!::mkdtemp(home.data())) return "error=no home\n";
    for (const auto& [name, value] : std::map<std::string, std::string>{
             {"DBUS_SYSTEM_BUS_ADDRESS", service.busAddress}, {"DISPLAY", display}, {"HOME", home},
             {"XDG_RUNTIME_DIR", home}, {"XDG_CONFIG_HOME", home + "/.config"}, {"NO_AT_BRIDGE", "1"},
             {"GDK_BACKEND", "x11"}, {"GSETTINGS_BACKEND", "memory"}})
        ::setenv(name.c_str(), value.c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");

    wxApp::SetInstance(new ChildApp);
    int argc = 1;
    char name[] = "window_disk_service_test";
    char* argv[] = {name, nullptr};
    if (!wxEntryStart(argc, argv)) return "error=the toolkit did not start on " + display + "\n";
    std::string report;
    {
        wxInitAllImageHandlers();
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        static_cast<ChildApp*>(wxTheApp)->setMainLoop(&loop);
        report = "home=" + home + "\n" + windowSteps(drives, policyChange, home);
        static_cast<ChildApp*>(wxTheApp)->setMainLoop(nullptr);
    }
    wxEntryCleanup();
    return report;
}

class WindowDiskServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = DiskService::start(whyNot, [](const std::string& image) {
                      testmedia::Volume volume("VOL");
                      volume.addWaveform("Tone", 10000, std::vector<int16_t>(2000, 100));
                      volume.addSample(testmedia::monoSample("Tone", "Tone", 10000));
                      testmedia::writeOneVolumeDisk(volume, image);
                      return std::string();
                  }).release();
        if (!service) return;
        try {
            display = new PrivateXDisplay;
        } catch (const std::exception& error) {
            whyNot = error.what();
        }
    }
    static void TearDownTestSuite() {
        delete display;
        delete service;
        display = nullptr;
        service = nullptr;
    }
    void SetUp() override {
        if (!service || !display) GTEST_SKIP() << whyNot;
        drives = fakeDriveList(testsupport::makeTempDir(), service->loop->path,
                               std::filesystem::file_size(service->image));
        std::filesystem::permissions(std::filesystem::path(drives.paths.devPrefix).parent_path().parent_path(),
                                     std::filesystem::perms(0755));
        char size[27];
        formatSize(std::filesystem::file_size(service->image) / 512 * 512, size);
        driveName = drives.device + " (SanDisk SDCFH-004G, " + size + ")";
    }

    // The window's report, run as 'nobody': the drive is listed while the policy wants a
    // password nobody can give, and selected while it answers `answer`.
    std::map<std::string, std::string> runWindow(const std::string& answer) {
        service->setPolicyAnswer("ask");
        int results[2], toParent[2], fromParent[2];
        EXPECT_EQ(::pipe(results), 0);
        EXPECT_EQ(::pipe(toParent), 0);
        EXPECT_EQ(::pipe(fromParent), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(results[0]);
            const auto policyChange = [&] {
                char signal = 'x';
                return ::write(toParent[1], "?", 1) == 1 && ::read(fromParent[0], &signal, 1) == 1;
            };
            const std::string report = windowStepsAsNobody(*service, drives, display->name(), policyChange);
            const bool written = ::write(results[1], report.data(), report.size()) == ssize_t(report.size());
            ::_exit(written ? 0 : 4);
        }
        for (int fd : {results[1], toParent[1], fromParent[0]}) ::close(fd);
        char asked = 0;
        if (::read(toParent[0], &asked, 1) == 1) {
            service->setPolicyAnswer(answer);
            EXPECT_EQ(::write(fromParent[1], "!", 1), 1);
        }
        ::close(toParent[0]);
        ::close(fromParent[1]);
        std::string report;
        char buffer[4096];
        for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(got));
        ::close(results[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << "\n" << report;
        SCOPED_TRACE(report);
        std::map<std::string, std::string> values = reportValues(report);
        EXPECT_EQ(values.count("error"), 0u) << values["error"];
        return values;
    }

    static DiskService* service;
    static PrivateXDisplay* display;
    static std::string whyNot;
    FakeDriveList drives;
    std::string driveName;
};

DiskService* WindowDiskServiceTest::service = nullptr;
PrivateXDisplay* WindowDiskServiceTest::display = nullptr;
std::string WindowDiskServiceTest::whyNot;

TEST_F(WindowDiskServiceTest, SelectedDriveWaitsForThePasswordThenOpensSavesAndExports) {
    std::map<std::string, std::string> value = runWindow("slow");
    const std::string asking = driveName + "  needs authorisation";
    const std::string waitingSentence =
        "Waiting for authorisation to read '" + drives.device + "': the desktop asks for the password.";
    EXPECT_EQ(value["listed"], asking);
    EXPECT_EQ(value["current"], "1");
    EXPECT_EQ(value["waiting"], "1");
    EXPECT_EQ(value["waitingStatus"], waitingSentence);
    EXPECT_EQ(value["waitingNotice"], waitingSentence);
    EXPECT_EQ(value["waitingList"], "Waiting for authorisation to read this drive");
    EXPECT_EQ(value["answered"], "1");
    EXPECT_EQ(value["label"], driveName + "  <NONAME>");
    EXPECT_EQ(value["item"], value["label"]);
    EXPECT_EQ(value["bold"], "1");
    EXPECT_EQ(value["status"], "Opened " + value["label"]);
    EXPECT_EQ(value["rows"], "..|Partition A : 'PART'|");
    EXPECT_EQ(value["refreshed"], value["label"]);

    // Saved and exported by the same user, through the one authorisation.
    EXPECT_EQ(value["saveStatus"], "Disk image saved: " + value["home"] + "/copy.bin");
    EXPECT_TRUE(testsupport::readFile(value["home"] + "/copy.bin") == testsupport::readFile(service->image));
    EXPECT_EQ(value["exportStatus"], "Exported: " + value["home"] + "/Tone.wav");
    EXPECT_EQ(value["boxes"], "");
    const std::string toolWav = testsupport::makeTempDir() + "/tool.wav";
    std::string toolError;
    ASSERT_EQ(0, testsupport::runCommand(std::string(DELVANE_CLI_PATH) + " export '" + service->image +
                                             "' A/VOL/Samples/Tone '" + toolWav + "'",
                                         nullptr, &toolError))
        << toolError;
    EXPECT_TRUE(testsupport::readFile(value["home"] + "/Tone.wav") == testsupport::readFile(toolWav));
}

TEST_F(WindowDiskServiceTest, RefusedDriveStaysAsItWasAndSaysWhy) {
    std::map<std::string, std::string> value = runWindow("no");
    const std::string asking = driveName + "  needs authorisation";
    EXPECT_EQ(value["listed"], asking);
    EXPECT_EQ(value["answered"], "1");
    EXPECT_EQ(value["label"], asking);
    EXPECT_EQ(value["item"], asking);
    EXPECT_EQ(value["bold"], "0");
    const std::string refused = "Reading '" + drives.device + "' was refused by the system's policy";
    EXPECT_EQ(value["status"].rfind(refused, 0), 0u) << value["status"];
    EXPECT_EQ(value["notice"].rfind(refused, 0), 0u) << value["notice"];
    EXPECT_EQ(value["list"], "This drive needs authorisation to be read");
    // A refresh asks nobody: it lists the drive as the policy now has it, refused.
    EXPECT_EQ(value["refreshed"], driveName);
}

}  // namespace
}  // namespace zeth

wxIMPLEMENT_APP_NO_MAIN(zeth::ChildApp);
