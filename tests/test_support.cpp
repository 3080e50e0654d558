// SPDX-License-Identifier: MIT
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "image/unexpected_error.h"

namespace testsupport {

namespace {
struct TempDirs {
    std::vector<std::string> paths;
    ~TempDirs() {
        std::error_code ignored;
        for (const auto& path : paths) std::filesystem::remove_all(path, ignored);
    }
};
TempDirs& tempDirs() {
    static TempDirs dirs;
    return dirs;
}
}  // namespace

std::string makeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "delvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    tempDirs().paths.push_back(pattern);
    return pattern;
}

int runCommand(const std::string& command, std::string* out, std::string* err) {
    std::string dir = makeTempDir();
    std::string outPath = dir + "/out", errPath = dir + "/err";
    int status = std::system((command + " >" + outPath + " 2>" + errPath).c_str());
    if (out) *out = readFile(outPath);
    if (err) *err = readFile(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedEnvironment::ScopedEnvironment(const char* name, const std::string& value) : name(name) {
    const char* old = std::getenv(name);
    hadValue = old != nullptr;
    if (old) previous = old;
    setenv(name, value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (hadValue)
        setenv(name, previous.c_str(), 1);
    else
        unsetenv(name);
}

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

CliRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    std::string command = program;
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    CliRun run;
    run.status = runCommand(command, &run.out, &run.err);
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::pair<std::string, std::string>> filesBelow(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!std::filesystem::exists(dir)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        if (entry.is_regular_file())
            files.emplace_back(std::filesystem::relative(entry.path(), dir).string(), readFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

bool raises(const std::function<void()>& action) {
    testing::internal::CaptureStdout();
    bool raised = false;
    try {
        action();
    } catch (const zeth::UnexpectedError& error) {
        raised = error.code == 1;
    }
    const std::string printed = testing::internal::GetCapturedStdout();
    // A failure is said by whoever handles it, never printed where it is raised.
    return raised && printed.find("Unexpected error!") == std::string::npos;
}

ScratchMount::ScratchMount(const std::string& where, const char* options) : path(where) {
    std::filesystem::create_directories(path);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
}

ScratchMount::~ScratchMount() {
    if (mounted) ::umount(path.c_str());
}

void ScratchMount::makeReadOnly() {
    mounted = mounted && ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

std::string repeatedLine(const std::string& text) {
    std::set<std::string> seen;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!seen.insert(line).second) return line;
    return "";
}

std::string monoWavBytes(const std::vector<int16_t>& frames, uint32_t rate) {
    std::string bytes;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bytes.push_back(char(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) bytes.push_back(char(v >> (8 * i))); };
    const uint32_t data = uint32_t(frames.size() * 2);
    bytes += "RIFF";
    u32(36 + data);
    bytes += "WAVEfmt ";
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    bytes += "data";
    u32(data);
    for (int16_t frame : frames) u16(uint16_t(frame));
    return bytes;
}

}  // namespace testsupport
