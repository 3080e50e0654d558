// SPDX-License-Identifier: MIT
// A drive read by a user outside the 'disk' group through the system's disk service (see
// tests/disk_service.h): the tool and the browsing tree, the reader running as 'nobody'.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <map>
#include <sstream>
#include <vector>

#include "browse/browse_tree.h"
#include "image/disk_image.h"
#include "tests/disk_service.h"
#include "tests/test_support.h"

using namespace zeth;
using testsupport::readFile;
using testsupport::runCommand;

namespace {

using testsupport::AsNobody;
using testsupport::DiskService;
using testsupport::reportValues;
const std::string Cli = DELVANE_CLI_PATH;

class DiskServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service = DiskService::start(whyNot, [](const std::string& image) -> std::string {
                      if (runCommand(AsNobody + "test -x " + testsupport::quoted(Cli)) != 0) return "'nobody' cannot run " + Cli;
                      if (runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + testsupport::quoted(image)) != 0)
                          return "no demo disk";
                      return "";
                  }).release();
    }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        if (!service) GTEST_SKIP() << whyNot;
    }

    static std::string cli(const std::string& arguments) { return service->asNobody(testsupport::quoted(Cli) + " " + arguments); }

    static DiskService* service;
    static std::string whyNot;
};

DiskService* DiskServiceTest::service = nullptr;
std::string DiskServiceTest::whyNot;

TEST_F(DiskServiceTest, AllowedReaderListsSavesAndExportsWhatTheImageHolds) {
    service->setPolicyAnswer("yes");
    const std::string& drive = service->loop->path;
    std::string fromDrive, fromImage, err;
    ASSERT_EQ(runCommand(cli("ls " + drive + " A"), &fromDrive, &err), 0) << err;
    ASSERT_EQ(runCommand(testsupport::quoted(Cli) + " ls " + testsupport::quoted(service->image) + " A", &fromImage), 0);
    EXPECT_FALSE(fromDrive.empty());
    EXPECT_EQ(fromDrive, fromImage);

    const std::string copy = service->outputDir + "/copy.bin";
    ASSERT_EQ(runCommand(cli("save " + drive + " " + testsupport::quoted(copy)), nullptr, &err), 0) << err;
    const std::string original = readFile(service->image);
    EXPECT_EQ(readFile(copy).size(), original.size());
    EXPECT_TRUE(readFile(copy) == original) << "the saved copy differs from the image";
    // The descriptor the service gave is a medium's: the drive is never the output.
    ASSERT_NE(runCommand(cli("save " + drive + " " + drive), nullptr, &err), 0);
    EXPECT_NE(std::string::npos, err.find("'" + drive + "' is a medium open in this program ('" + drive + "')")) << err;

    const std::string exported = service->outputDir + "/from-drive";
    const std::string reference = testsupport::makeTempDir() + "/from-image";
    ASSERT_EQ(runCommand(cli("export-all " + drive + " " + testsupport::quoted(exported)), nullptr, &err), 0) << err;
    ASSERT_EQ(runCommand(testsupport::quoted(Cli) + " export-all " + testsupport::quoted(service->image) + " " + testsupport::quoted(reference)), 0);
    std::string differences;
    EXPECT_EQ(runCommand("diff -r " + testsupport::quoted(exported) + " " + testsupport::quoted(reference), &differences), 0) << differences;
    EXPECT_FALSE(std::filesystem::is_empty(exported));
}

TEST_F(DiskServiceTest, RefusedOrUnaskedReadingSaysWhyAndFails) {
    const struct {
        const char* answer;
        const char* sentence;
    } cases[] = {
        {"no", "was refused by the system's policy (udisks: Not authorized"},
        {"ask", "needs authorisation, and no authentication agent is running to ask for it. Start one (in a "
                "terminal: pkttyagent --fallback &)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service->setPolicyAnswer(c.answer);
        const std::string& drive = service->loop->path;
        for (const std::string& command : {"ls " + drive, "save " + drive + " " + service->outputDir + "/refused.bin"}) {
            SCOPED_TRACE(command);
            std::string out, err;
            EXPECT_EQ(runCommand(cli(command), &out, &err), 1);
            EXPECT_NE(err.find("Reading '" + drive + "' " ), std::string::npos) << err;
            EXPECT_NE(err.find(c.sentence), std::string::npos) << err;
            EXPECT_TRUE(out.empty()) << out;
        }
        EXPECT_FALSE(std::filesystem::exists(service->outputDir + "/refused.bin"));
    }
}

TEST_F(DiskServiceTest, WithoutTheServiceTheSystemsRefusalIsReported) {
    const std::string& drive = service->loop->path;
    std::string err;
    const std::string command = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + service->dir + "/no-such-bus " + AsNobody +
                                testsupport::quoted(Cli) + " ls " + drive;
    EXPECT_EQ(runCommand(command, nullptr, &err), 1);
    EXPECT_EQ(err, "a5k-delvane-cli: Could not open file '" + drive + "': Permission denied\n");
}

// Asks for the node's authorisation and waits for the answer, as the window does between
// its events.
AuthorisationOutcome authorise(BrowseTree& tree, BrowseNode& node, const std::function<void()>& whileWaiting = [] {},
                               DiskServiceAsk ask = askUdisksWithPrompt) {
    std::promise<void> answered;
    std::future<void> answer = answered.get_future();
    if (!tree.askAuthorisation(node, [&answered] { answered.set_value(); }, std::move(ask))) return {};
    whileWaiting();
    answer.wait();
    std::vector<AuthorisationOutcome> outcomes = tree.applyAuthorisationAnswers();
    return outcomes.size() == 1 ? outcomes[0] : AuthorisationOutcome(BrowseResult::failed("no answer applied"));
}

// Whether the medium of the node reads what the image holds.
bool readsLike(BrowseTree& tree, const BrowseNode& node, const std::string& original) {
    OpenedMedium* medium = tree.mediumOf(node);
    FileImageBase* source = medium ? medium->source() : nullptr;
    std::string read(original.size(), '\0');
    if (source) source->readRange(0, reinterpret_cast<uint8_t*>(read.data()), read.size());
    return source && read == original;
}

// What a drive node of the window's tree did, run as 'nobody' in a child process (the test
// itself is root), one "key=value" line per step. Between the steps the child waits until the
// parent has changed the policy's answer.
std::string driveNodeSteps(const DriveInfo& drive, const std::string& image, int toParent, int fromParent) {
    std::ostringstream report;
    const auto nextPolicy = [&] {
        char signal = 'x';
        return ::write(toParent, "?", 1) == 1 && ::read(fromParent, &signal, 1) == 1;
    };
    BrowseTree tree;
    tree.refreshDrives({drive});
    BrowseNode& node = *tree.computerNode().childNodes.at(0);
    report << "listed=" << node.label << "\ngrey=" << node.grey << "\nwaits=" << tree.needsAuthorisation(node) << "\n";

    // A prompt the person dismisses, held open until the second request was tried: the drive
    // is asked for once at a time.
    std::promise<void> dismiss;
    std::shared_future<void> dismissed = dismiss.get_future().share();
    const auto heldPrompt = [dismissed](const std::string&, const UdisksCancellation&) {
        dismissed.wait();
        return UdisksOpening{UdisksAnswer::Cancelled, -1, ""};
    };
    AuthorisationOutcome held = authorise(tree, node, [&] {
        report << "waiting=" << tree.waitsForAuthorisation(node) << "\nwaitingSays=" << node.problem
               << "\naskedAgain=" << tree.askAuthorisation(node, [] {}) << "\n";
        dismiss.set_value();
    }, heldPrompt);
    report << "dismissedProblem=" << held.message << "\nafterDismissed=" << node.label
           << "\nwaitingAfterwards=" << tree.waitsForAuthorisation(node) << "\n";

    AuthorisationOutcome first = authorise(tree, node);
    report << "first=" << first.ok() << "\nfirstNode=" << (first.value.node == &node) << "\nfirstProblem=" << first.message
           << "\nnodeProblem=" << node.problem << "\nafterFirst=" << node.label << "\n";

    if (!nextPolicy()) return report.str();
    AuthorisationOutcome second = authorise(tree, node);
    const std::string original = readFile(image);
    report << "second=" << second.ok() << "\nafterSecond=" << node.label << "\nbold=" << node.bold
           << "\nwaitsAfter=" << tree.needsAuthorisation(node) << "\nsameBytes=" << readsLike(tree, node, original)
           << "\n";

    // The policy now refuses: a refresh keeps the drive open all the same, asking nobody.
    if (!nextPolicy()) return report.str();
    tree.refreshDrives({drive});
    BrowseNode& refreshed = *tree.computerNode().childNodes.at(0);
    report << "refreshed=" << refreshed.label << "\nrefreshedBytes=" << readsLike(tree, refreshed, original) << "\n";
    return report.str();
}

TEST_F(DiskServiceTest, DriveNodeAsksOnlyWhenTheWindowAsksAndThenOpens) {
    service->setPolicyAnswer("ask");
    DriveInfo drive;
    drive.root = service->loop->path;
    drive.label = driveLabel(drive.root, DriveFixed, "", readFile(service->image).size());

    int toParent[2], fromParent[2], results[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(fromParent), 0);
    ASSERT_EQ(::pipe(results), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        const group* nogroup = ::getgrnam("nogroup");
        if (!nobody || !nogroup || ::setgroups(0, nullptr) != 0 || ::setresgid(nogroup->gr_gid, nogroup->gr_gid, nogroup->gr_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            ::_exit(3);
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", service->busAddress.c_str(), 1);
        const std::string report = driveNodeSteps(drive, service->image, toParent[1], fromParent[0]);
        const bool written = ::write(results[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(written ? 0 : 4);
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    ::close(results[1]);
    for (const char* answer : {"yes", "no"}) {  // the person typed the password; then the policy changed
        char asked = 0;
        if (::read(toParent[0], &asked, 1) != 1) break;
        service->setPolicyAnswer(answer);
        EXPECT_EQ(::write(fromParent[1], "!", 1), 1);
    }
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(results[0], buffer, sizeof buffer)) > 0;) report.append(buffer, size_t(got));
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : {toParent[0], fromParent[1], results[0]}) ::close(fd);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    SCOPED_TRACE(report);
    std::map<std::string, std::string> value = reportValues(report);
    // Listing asks nobody: the drive says what it needs, and is not greyed out.
    EXPECT_EQ(value["listed"], drive.label + "  needs authorisation");
    EXPECT_EQ(value["grey"], "0");
    EXPECT_EQ(value["waits"], "1");
    // While the prompt is open the node says so, and a second request is not made.
    EXPECT_EQ(value["waiting"], "1");
    EXPECT_EQ(value["waitingSays"], "Waiting for authorisation to read '" + drive.root + "': the desktop asks for the password.");
    EXPECT_EQ(value["askedAgain"], "0");
    // Dismissed: the node stays as it was and says so.
    EXPECT_EQ(value["dismissedProblem"], "Reading '" + drive.root + "' was not authorised: the password prompt was cancelled.");
    EXPECT_EQ(value["afterDismissed"], drive.label + "  needs authorisation");
    EXPECT_EQ(value["waitingAfterwards"], "0");
    // Asked, with no agent to show a prompt: the node stays as it was and says why.
    EXPECT_EQ(value["first"], "0");
    EXPECT_EQ(value["firstNode"], "1");
    EXPECT_NE(value["firstProblem"].find("no authentication agent is running"), std::string::npos);
    EXPECT_EQ(value["nodeProblem"], value["firstProblem"]);
    EXPECT_EQ(value["afterFirst"], drive.label + "  needs authorisation");
    // Authorised: the same node is the drive's disk node, reading what the image holds.
    EXPECT_EQ(value["second"], "1");
    EXPECT_EQ(value["afterSecond"].rfind(drive.label + "  ", 0), 0u);
    EXPECT_EQ(value["afterSecond"].find("needs authorisation"), std::string::npos);
    EXPECT_EQ(value["bold"], "1");
    EXPECT_EQ(value["waitsAfter"], "0");
    EXPECT_EQ(value["sameBytes"], "1");
    // Refreshed while the policy refuses: still the opened drive, read through what was authorised.
    EXPECT_EQ(value["refreshed"], value["afterSecond"]);
    EXPECT_EQ(value["refreshedBytes"], "1");
}

}  // namespace
