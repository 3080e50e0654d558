// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A fresh, empty directory below the system's temporary directory, removed at exit.
std::string makeTempDir();

// Runs a shell command; returns its exit status and fills stdout/stderr when given.
int runCommand(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

std::string readFile(const std::string& path);
// Every regular file below `dir`: its path relative to `dir` and its bytes, sorted by path;
// none when `dir` does not exist.
std::vector<std::pair<std::string, std::string>> filesBelow(const std::string& dir);

// Sets an environment variable for the life of the object, then restores it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    bool hadValue = false;
    std::string previous;
};

// A tmpfs of its own mounted at `where` (made first) with mount `options` ("size=256k"), for
// a full disk or a read-only one; unmounted at the end. Mounting needs root: `mounted` says
// whether it worked.
class ScratchMount {
public:
    ScratchMount(const std::string& where, const char* options);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;
    void makeReadOnly();

    std::string path;
    bool mounted = false;
};

// A text as one shell word.
std::string quoted(const std::string& text);

// What a program run from the shell gave back.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with the arguments, each passed as one word.
CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// True when `action` raised the unexpected error (the exception holding 1) without printing
// "Unexpected error!" (standard output is captured here, so test output stays quiet).
bool raises(const std::function<void()>& action);
void writeFile(const std::string& path, const std::string& bytes);

// A 16-bit mono PCM WAV file of `frames` at `rate`, as its bytes.
std::string monoWavBytes(const std::vector<int16_t>& frames, uint32_t rate);

// A line that `text` holds twice, or empty: what a failure said more than once.
std::string repeatedLine(const std::string& text);

}  // namespace testsupport
