// SPDX-License-Identifier: MIT
#include "tests/pulse_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>

#include "tests/test_support.h"

// Runs a private PulseAudio server and helper programs as child processes, and compares what a
// sink's monitor recorded with the frames expected. PulseServer writes a start script, spawns the
// server and polls it with pactl until it answers. MonitorRecording then spawns parec on one
// sink's monitor, and stop() ends it and decodes its file for soundMismatch(). The recording has
// to exist before playback begins and be stopped before the server goes, or frames at either end
// are missing.
extern char** environ;

namespace testsupport {

namespace {

// The current environment with `extra` ("NAME=value") replacing variables of the same name.
std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> result;
    for (char** variable = environ; *variable; ++variable) {
        std::string entry = *variable;
        // The '=' stays in the name, so an added "HOME=/x" replaces HOME but leaves a variable
        // such as HOMEPAGE alone.
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& added : extra) replaced = replaced || added.compare(0, name.size(), name) == 0;
        if (!replaced) result.push_back(entry);
    }
    result.insert(result.end(), extra.begin(), extra.end());
    return result;
}

// The result borrows the buffers of `strings`, which must stay alive and unchanged while it is
// used. The closing null is how the exec family finds the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Tests the condition before the clock, so it runs at least once. The limit can be overrun by one
// sleep and one run of the condition.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                           const std::string& outPath, const std::string& errPath) {
    std::vector<std::string> argumentCopy = arguments;
    std::vector<std::string> environmentCopy = environmentWith(environment);
    std::vector<char*> argv = pointers(argumentCopy), envp = pointers(environmentCopy);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Input from /dev/null gives a child that reads it an immediate end of file instead of the
    // test runner's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(error) below.
    // A program name without a slash is looked up in PATH.
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error("cannot start " + arguments[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
    // A pid of 0 or -1 must never reach kill(), which would take it as the caller's process group
    // or as every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    wait();
}

void ChildProcess::signal(int number) {
    if (pid > 0) ::kill(pid, number);
}

int ChildProcess::wait() {
    if (pid <= 0) return -1;
    int status = 0;
    // A signal arriving in the test process can interrupt waitpid; only that error is retried.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Once reaped, the number may be given to another process. Clearing it turns later signal()
    // calls into no-ops and makes a second wait() return -1.
    pid = -1;
    // Death by SIGKILL (9) gives 137. A program killed by SIGINT and one that exits with 130
    // itself look the same here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool PulseServer::installed() {
    return runCommand("{ command -v pulseaudio && command -v parec && command -v pactl; }") == 0;
}

PulseServer::PulseServer(const std::vector<NullSink>& sinks) : dir(makeTempDir()) {
    std::string runtimeDir = dir + "/rt";
    ::mkdir(runtimeDir.c_str(), 0700);
    // The server is started with -n, which skips the default script, so it has just this socket
    // module and the null sinks below.
    std::string script = "load-module module-native-protocol-unix\n";
    for (const NullSink& sink : sinks)
        script += "load-module module-null-sink sink_name=" + sink.name + " rate=" + std::to_string(sink.rate) +
                  " channels=" + std::to_string(sink.channels) + " format=s16le norewinds=1" +
                  " sink_properties=device.description=" + sink.name + "\n";
    if (!sinks.empty()) script += "set-default-sink " + sinks.front().name + "\n";
    writeFile(dir + "/sinks.pa", script);
    // The native protocol module puts its socket at pulse/native below the runtime folder, which
    // is why XDG_RUNTIME_DIR is set to the same folder.
    serverAddress = "unix:" + runtimeDir + "/pulse/native";
    // As root it runs, with a warning; its own HOME and runtime folder keep it apart.
    process = std::make_unique<ChildProcess>(
        std::vector<std::string>{"pulseaudio", "-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1",
                                 "-F", dir + "/sinks.pa"},
        std::vector<std::string>{"HOME=" + dir, "XDG_RUNTIME_DIR=" + runtimeDir}, dir + "/pulse.out",
        dir + "/pulse.log");
    // If this throws, ~PulseServer does not run, but the `process` member is still destroyed and
    // kills the child.
    if (!waitUntil([this] { return pactl("info") == 0; }, std::chrono::seconds(10)))
        throw std::runtime_error("pulseaudio did not start: " + readFile(dir + "/pulse.log"));
}

PulseServer::~PulseServer() {
    process->signal(SIGTERM);
    process->wait();
}

void PulseServer::setDefaultSink(const std::string& name) const {
    if (pactl("set-default-sink " + name) != 0) throw std::runtime_error("no sink " + name);
}

int PulseServer::pactl(const std::string& arguments, std::string* out) const {
    return runCommand("PULSE_SERVER=" + serverAddress + " pactl " + arguments, out);
}

void PulseServer::kill() {
    // Only signals: the pid stays set until the destructor waits, so the dead server is reaped
    // there.
    if (process) process->signal(SIGKILL);
}

MonitorRecording::MonitorRecording(const PulseServer& server, const NullSink& sink)
    : path(makeTempDir() + "/monitor.raw") {
    // Without a short latency parec loses the end of the recording when it is stopped.
    parec = std::make_unique<ChildProcess>(
        std::vector<std::string>{"parec", "--latency-msec=20", "--raw", "--format=s16le",
                                 "--rate=" + std::to_string(sink.rate), "--channels=" + std::to_string(sink.channels),
                                 "--device=" + sink.name + ".monitor"},
        std::vector<std::string>{"PULSE_SERVER=" + server.address()}, path, path + ".err");
    // A listed source output shows that parec is connected. Any other recorder on the same server
    // would satisfy this too early, so make one recording at a time.
    bool recording = waitUntil(
        [&] {
            std::string outputs;
            return server.pactl("list short source-outputs", &outputs) == 0 && !outputs.empty();
        },
        std::chrono::seconds(10));
    if (!recording) throw std::runtime_error("parec did not start: " + readFile(path + ".err"));
}

std::vector<int16_t> MonitorRecording::stop() {
    // The monitor runs behind the stream by its latency: give the last frames time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    parec->signal(SIGINT);
    // The file is complete only after parec has ended, so this wait must come before the read.
    parec->wait();
    std::string bytes = readFile(path);
    std::vector<int16_t> values(bytes.size() / 2);
    // The low byte comes first: 0x34 0x12 becomes 0x1234. Without the uint8_t casts a byte above
    // 0x7f would be sign-extended and spoil the high half.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8);
    return values;
}

namespace {

// Where the first frames of `expected` occur in `recorded`, or npos.
size_t findStart(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected) {
    // An empty `expected` makes the probe 0 long, which matches at 0; soundMismatch() then asks
    // for silence throughout.
    const size_t probe = std::min<size_t>(32, expected.size());
    for (size_t at = 0; at + probe <= recorded.size(); ++at)
        if (std::equal(expected.begin(), expected.begin() + probe, recorded.begin() + at)) return at;
    return std::string::npos;
}

bool allSilent(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
    return std::all_of(from, to, [](int16_t value) { return value == 0; });
}

}  // namespace

std::vector<int16_t> noise(size_t frames, uint32_t seed) {
    std::vector<int16_t> values(frames);
    uint32_t state = seed;
    for (int16_t& value : values) {
        // A linear congruential step that wraps at 32 bits; the upper half becomes the value. Seed
        // 1 gives state 1015568748 and a first value of 15496, the same on every run.
        state = state * 1664525u + 1013904223u;
        value = int16_t(state >> 16);
        if (value == 0) value = 1;
    }
    return values;
}

std::string soundMismatch(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected) {
    const size_t start = findStart(recorded, expected);
    if (start == std::string::npos) return "the sample's first frames were not recorded";
    // This has to come before std::equal, which would otherwise read past the end of a recording
    // that was cut short.
    if (start + expected.size() > recorded.size()) return "the recording ends inside the sample";
    if (!std::equal(expected.begin(), expected.end(), recorded.begin() + start))
        return "the recording differs from the sample";
    if (!allSilent(recorded.begin(), recorded.begin() + start)) return "sound before the sample";
    if (!allSilent(recorded.begin() + start + expected.size(), recorded.end())) return "sound after the sample";
    return "";
}

}  // namespace testsupport
