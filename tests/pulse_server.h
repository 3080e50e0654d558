// SPDX-License-Identifier: MIT
#pragma once

// A PulseAudio server of a test's own, with null sinks whose monitors parec records, so that
// sound played by the code under test can be compared with what it should have played.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A program started in the background with extra environment variables and its output in
// files; killed and reaped when the object goes, if it is still running.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                 const std::string& outPath, const std::string& errPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int number);
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int wait();

private:
    pid_t pid = -1;
};

struct NullSink {
    std::string name;
    unsigned rate;
    unsigned channels;
};

class PulseServer {
public:
    static bool installed();

    // Starts the server with one null sink per entry (rewinds off, so that the monitor
    // records the start of every stream); throws when it does not come up.
    explicit PulseServer(const std::vector<NullSink>& sinks);
    ~PulseServer();

    // For PULSE_SERVER.
    const std::string& address() const { return serverAddress; }
    void setDefaultSink(const std::string& name) const;
    // Runs a pactl command against this server; its exit status.
    int pactl(const std::string& arguments, std::string* out = nullptr) const;
    // Stops the server at once, as a crash would.
    void kill();

private:
    std::string dir;
    std::string serverAddress;
    std::unique_ptr<ChildProcess> process;
};

// Records a sink's monitor, at the sink's own rate and channels, from construction until
// stop(): interleaved signed 16-bit values.
class MonitorRecording {
public:
    MonitorRecording(const PulseServer& server, const NullSink& sink);
    std::vector<int16_t> stop();

private:
    std::string path;
    std::unique_ptr<ChildProcess> parec;
};

// Pseudo-random values, none of them 0, so that a sample stands out from silence.
std::vector<int16_t> noise(size_t frames, uint32_t seed);

// Why `recorded` is not `expected` exactly once with nothing but silence around it; empty
// when it is.
std::string soundMismatch(const std::vector<int16_t>& recorded, const std::vector<int16_t>& expected);

}  // namespace testsupport
