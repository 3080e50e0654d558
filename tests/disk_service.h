// SPDX-License-Identifier: MIT
#pragma once

// A system's disk service of a test's own, with real parts: a loop device holding a sampler
// disk, a system bus, polkit and udisks2 started by the test (which runs as root), and a user
// outside the 'disk' group, 'nobody', to read it. The policy's answer comes from a file the
// test writes, so one set of daemons serves every case.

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
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace testsupport {

// A child's report, one "key=value" line each, as a table.
inline std::map<std::string, std::string> reportValues(const std::string& report) {
    std::map<std::string, std::string> values;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

inline const std::string UdisksDaemon = "/usr/libexec/udisks2/udisksd";
inline const std::string PolkitDaemon = "/usr/lib/polkit-1/polkitd";
inline const std::string AsNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
inline constexpr auto DaemonStartLimit = std::chrono::seconds(20);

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

inline bool waitFor(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + DaemonStartLimit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

inline const char* const BusConfiguration = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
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

// Answers udisks' "open-device" actions with what the answer file says: "yes", "no", "slow"
// (yes after two seconds, as a person typing the password), or otherwise a password prompt
// (which nobody can answer here).
inline const char* const PolicyRule = R"(polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.udisks2.open-device") != 0) return polkit.Result.NOT_HANDLED;
    var answer = polkit.spawn(["/bin/cat", "ANSWER"]).trim();
    if (answer == "yes") return polkit.Result.YES;
    if (answer == "no") return polkit.Result.NO;
    if (answer == "slow") {
        polkit.spawn(["/bin/sleep", "2"]);
        return polkit.Result.YES;
    }
    return polkit.Result.AUTH_ADMIN;
});
)";

inline std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
    return text;
}

// Writes a sampler disk image at the path; an empty string when done, else why not.
using ImageWriter = std::function<std::string(const std::string& path)>;

// The daemons and the loop device over a sampler disk, started once for all tests of a file.
class DiskService {
public:
    // Null with the reason in `whyNot` when a part cannot start here.
    static std::unique_ptr<DiskService> start(std::string& whyNot, const ImageWriter& writeImage) {
        auto service = std::unique_ptr<DiskService>(new DiskService);
        whyNot = service->startParts(writeImage);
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

    std::string startParts(const ImageWriter& writeImage) {
        if (::geteuid() != 0) return "needs root: loop devices and the system's daemons";
        for (const std::string& daemon : {UdisksDaemon, PolkitDaemon})
            if (::access(daemon.c_str(), X_OK) != 0) return daemon + " is not installed";
        for (const char* tool : {"dbus-daemon", "losetup", "setpriv", "unshare", "gdbus"})
            if (runCommand(std::string("command -v ") + tool) != 0) return std::string(tool) + " is not installed";
        if (!::getpwnam("nobody") || !::getgrnam("nogroup")) return "no user 'nobody' or group 'nogroup'";

        dir = testsupport::makeTempDir();
        std::filesystem::permissions(dir, std::filesystem::perms(0755));  // polkitd and nobody read here
        image = dir + "/disk.bin";
        if (std::string problem = writeImage(image); !problem.empty()) return problem;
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

}  // namespace testsupport
