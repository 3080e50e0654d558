// SPDX-License-Identifier: MIT
// A drive read by a user outside the 'disk' group through the system's disk service, with
// real parts: a loop device holding a sampler disk, a system bus, polkit and udisks2 of the
// test's own, and the reader running as 'nobody'. The policy's answer comes from a file the
// test writes, so one set of daemons serves every case.

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "browse/browse_tree.h"
#include "image/disk_image.h"
#include "test_support.h"

using namespace zeth;
using testsupport::readFile;
using testsupport::runCommand;

namespace {

const std::string Cli = DELVANE_CLI_PATH;
const std::string UdisksDaemon = "/usr/libexec/udisks2/udisksd";
const std::string PolkitDaemon = "/usr/lib/polkit-1/polkitd";
const std::string AsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
constexpr auto DaemonStartLimit = std::chrono::seconds(20);

// A program run in the background with its output in `logPath`; stopped and reaped when the
// object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& arguments, const std::string& logPath) : log(logPath) {
        pid = ::fork();
        if (pid != 0) return;
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a crashed test leaves no daemon behind
        std::FILE* out = std::fopen(logPath.c_str(), "w");
        if (out) {
            ::dup2(fileno(out), STDOUT_FILENO);
            ::dup2(fileno(out), STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ~BackgroundProcess() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int tries = 0; tries < 50; ++tries) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    std::string output() const { return readFile(log); }

private:
    pid_t pid = -1;
    std::string log;
};

// A read-only loop device over an image file, detached when the object goes.
class LoopDevice {
public:
    explicit LoopDevice(const std::string& image) {
        std::string out, err;
        if (runCommand("losetup --find --show --read-only " + testsupport::quoted(image), &out, &err) != 0) {
            problem = "losetup failed: " + err;
            return;
        }
        path = out.substr(0, out.find('\n'));
    }
    ~LoopDevice() {
        if (!path.empty()) runCommand("losetup -d " + path);
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;

    std::string path;
    std::string problem;
};

bool waitFor(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + DaemonStartLimit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

const char* const BusConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=SOCKET</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";

// Answers udisks' "open-device" actions with what the answer file says: "yes", "no", or
// otherwise a password prompt (which nobody can answer here).
const char* const PolicyRule = R"(polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.udisks2.open-device") != 0) return polkit.Result.NOT_HANDLED;
    var answer = polkit.spawn(["/bin/cat", "ANSWER"]).trim();
    if (answer == "yes") return polkit.Result.YES;
    if (answer == "no") return polkit.Result.NO;
    return polkit.Result.AUTH_ADMIN;
});
)";

std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
    return text;
}

// The daemons and the loop device, started once for all tests of this file.
class DiskService {
public:
    // Null with the reason in `whyNot` when a part cannot start here.
    static std::unique_ptr<DiskService> start(std::string& whyNot) {
        auto service = std::unique_ptr<DiskService>(new DiskService);
        whyNot = service->startParts();
        if (!whyNot.empty()) service.reset();  // stops what did start
        return service;
    }

    void setPolicyAnswer(const std::string& answer) {
        testsupport::writeFile(answerPath + ".new", answer + "\n");
        std::filesystem::permissions(answerPath + ".new", std::filesystem::perms(0644));
        std::filesystem::rename(answerPath + ".new", answerPath);  // the rule never sees half a file
    }

    // A command line run as 'nobody' on the test's bus.
    std::string asNobody(const std::string& command) const {
        return "DBUS_SYSTEM_BUS_ADDRESS=" + testsupport::quoted(busAddress) + " " + AsNobody + command;
    }

    std::string dir;
    std::string image;
    std::string outputDir;  // writable by 'nobody'
    std::string busAddress;
    std::unique_ptr<LoopDevice> loop;

private:
    DiskService() = default;

    std::string startParts() {
        if (::geteuid() != 0) return "needs root: loop devices and the system's daemons";
        for (const std::string& daemon : {UdisksDaemon, PolkitDaemon})
            if (::access(daemon.c_str(), X_OK) != 0) return daemon + " is not installed";
        for (const char* tool : {"dbus-daemon", "losetup", "setpriv", "unshare", "gdbus"})
            if (runCommand(std::string("command -v ") + tool) != 0) return std::string(tool) + " is not installed";
        if (!::getpwnam("nobody") || !::getgrnam("nogroup")) return "no user 'nobody' or group 'nogroup'";

        dir = testsupport::makeTempDir();
        std::filesystem::permissions(dir, std::filesystem::perms(0755));  // polkitd and nobody read here
        if (runCommand(AsNobody + "test -x " + testsupport::quoted(Cli)) != 0) return "'nobody' cannot run " + Cli;
        image = dir + "/demo.bin";
        if (runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + testsupport::quoted(image)) != 0) return "no demo disk";
        std::filesystem::permissions(image, std::filesystem::perms(0644));
        outputDir = dir + "/out";
        std::filesystem::create_directory(outputDir);
        std::filesystem::permissions(outputDir, std::filesystem::perms(0777));

        loop = std::make_unique<LoopDevice>(image);
        if (loop->path.empty()) return "no loop device: " + loop->problem;
        if (runCommand(AsNobody + "test -r " + loop->path) == 0) return "'nobody' may read " + loop->path + " directly";

        if (std::string problem = startBus(); !problem.empty()) return problem;
        if (std::string problem = startPolkit(); !problem.empty()) return problem;
        return startUdisks();
    }

    std::string startBus() {
        const std::string socket = dir + "/system_bus_socket";
        busAddress = "unix:path=" + socket;
        testsupport::writeFile(dir + "/bus.conf", replaced(BusConfiguration, "SOCKET", socket));
        bus = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"dbus-daemon", "--config-file=" + dir + "/bus.conf", "--nofork"}, dir + "/bus.log");
        if (!waitFor([&] { return std::filesystem::exists(socket); })) return "the bus did not start: " + bus->output();
        return "";
    }

    bool nameOwned(const std::string& name) {
        std::string out;
        runCommand("DBUS_SYSTEM_BUS_ADDRESS=" + testsupport::quoted(busAddress) +
                       " gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus "
                       "--method org.freedesktop.DBus.NameHasOwner " + name,
                   &out);
        return out.find("true") != std::string::npos;
    }

    // polkitd reads its rules from a fixed folder: in a mount namespace of its own, the test's
    // folder stands in for it.
    std::string startPolkit() {
        const std::string rules = dir + "/rules";
        std::filesystem::create_directory(rules);
        answerPath = dir + "/policy-answer";
        setPolicyAnswer("ask");
        testsupport::writeFile(rules + "/00-test.rules", replaced(PolicyRule, "ANSWER", answerPath));
        std::filesystem::permissions(rules, std::filesystem::perms(0755));
        std::filesystem::permissions(rules + "/00-test.rules", std::filesystem::perms(0644));
        polkit = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress, "unshare", "--mount", "sh", "-c",
                                     "mount --bind " + testsupport::quoted(rules) + " /etc/polkit-1/rules.d && exec " +
                                         PolkitDaemon + " --no-debug"},
            dir + "/polkit.log");
        const bool started = waitFor([&] { return nameOwned("org.freedesktop.PolicyKit1") || !polkit->running(); });
        if (!started || !polkit->running()) return "polkitd did not start: " + polkit->output();
        return "";
    }

    // Without a udev daemon (as in containers), udisksd skips devices udev has not announced:
    // in a /run of its own, the loop device gets the entry udev would have written.
    std::string startUdisks() {
        struct stat info {};
        if (::stat(loop->path.c_str(), &info) != 0) return "the loop device vanished";
        const std::string entry =
            "/run/udev/data/b" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev));
        const std::string unannounced = std::filesystem::exists("/run/udev/control")
                                            ? ""
                                            : "mount -t tmpfs none /run && mkdir -p /run/udev/data && "
                                              "echo I:1 > " + entry + " && ";
        udisks = std::make_unique<BackgroundProcess>(
            std::vector<std::string>{"env", "DBUS_SYSTEM_BUS_ADDRESS=" + busAddress, "unshare", "--mount", "sh",
                                     "-c", unannounced + "exec " + UdisksDaemon},
            dir + "/udisks.log");
        const std::string object = "block_devices/" + std::filesystem::path(loop->path).filename().string();
        const bool started = waitFor([&] {
            if (!udisks->running()) return true;
            std::string out;
            runCommand("DBUS_SYSTEM_BUS_ADDRESS=" + testsupport::quoted(busAddress) +
                           " gdbus call --system --dest org.freedesktop.UDisks2 --object-path /org/freedesktop/UDisks2 "
                           "--method org.freedesktop.DBus.ObjectManager.GetManagedObjects",
                       &out);
            return out.find(object) != std::string::npos;
        });
        if (!started || !udisks->running()) return "udisksd did not start or does not list the loop device: " + udisks->output();
        return "";
    }

    std::string answerPath;
    // Stopped in the reverse order of starting; the loop device (declared above) goes last.
    std::unique_ptr<BackgroundProcess> bus;
    std::unique_ptr<BackgroundProcess> polkit;
    std::unique_ptr<BackgroundProcess> udisks;
};

class DiskServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = DiskService::start(whyNot).release(); }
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
    return outcomes.size() == 1 ? outcomes[0] : AuthorisationOutcome();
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
    report << "dismissedProblem=" << held.problem << "\nafterDismissed=" << node.label
           << "\nwaitingAfterwards=" << tree.waitsForAuthorisation(node) << "\n";

    AuthorisationOutcome first = authorise(tree, node);
    report << "first=" << first.opened << "\nfirstNode=" << (first.node == &node) << "\nfirstProblem=" << first.problem
           << "\nnodeProblem=" << node.problem << "\nafterFirst=" << node.label << "\n";

    if (!nextPolicy()) return report.str();
    AuthorisationOutcome second = authorise(tree, node);
    const std::string original = readFile(image);
    report << "second=" << second.opened << "\nafterSecond=" << node.label << "\nbold=" << node.bold
           << "\nwaitsAfter=" << tree.needsAuthorisation(node) << "\nsameBytes=" << readsLike(tree, node, original)
           << "\n";

    // The policy now refuses: a refresh keeps the drive open all the same, asking nobody.
    if (!nextPolicy()) return report.str();
    tree.refreshDrives({drive});
    BrowseNode& refreshed = *tree.computerNode().childNodes.at(0);
    report << "refreshed=" << refreshed.label << "\nrefreshedBytes=" << readsLike(tree, refreshed, original) << "\n";
    return report.str();
}

// The report's lines as a table; a missing key reads "<missing>".
std::map<std::string, std::string> reportValues(const std::string& report) {
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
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
