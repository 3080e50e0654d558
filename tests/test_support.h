#pragma once

#include <functional>
#include <string>

namespace testsupport {

// A fresh, empty directory below the system's temporary directory, removed at exit.
std::string makeTempDir();

// Runs a shell command; returns its exit status and fills stdout/stderr when given.
int runCommand(const std::string& command, std::string* out = nullptr, std::string* err = nullptr);

std::string readFile(const std::string& path);

// True when `action` raised the unexpected error: the exception holding 1, after the line
// "Unexpected error!" on standard output (captured here, so test output stays quiet).
bool raises(const std::function<void()>& action);
void writeFile(const std::string& path, const std::string& bytes);

}  // namespace testsupport
