// SPDX-License-Identifier: MIT
#include "tests/gui/private_display.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zeth {

namespace {

// Starts an Xvfb child and learns its display number over a pipe: the forked child writes to one
// end through -displayfd, and the constructor reads the other until a full line arrives. It
// returns only with a usable name, else it throws after reaping any child it forked. The
// destructor ends the server and waits for it, so no zombie stays behind.
constexpr int startTimeoutMs = 15000;
const char* const screenGeometry = "1280x1024x24";

[[noreturn]] void runServer(int readEnd, int writeEnd) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no stray server when a test program crashes
    close(readEnd);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {  // Xvfb's keymap and font chatter would bury the test output
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
    }
    const std::string fd = std::to_string(writeEnd);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screenGeometry, "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    // Reached only when execlp fails; _exit skips the exit handlers and buffered output inherited
    // from the test program.
    _exit(127);
}

// Xvfb writes the number it chose followed by a newline once it accepts clients.
std::string readDisplayNumber(int readEnd) {
    std::string number;
    pollfd waiting{readEnd, POLLIN, 0};
    while (number.empty() || number.back() != '\n') {
        // The limit applies to each byte, not to the whole number, and a signal restarts it.
        const int ready = poll(&waiting, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return {};
        char c = 0;
        if (read(readEnd, &c, 1) != 1) return {};
        number += c;
    }
    number.pop_back();
    return number;
}

}  // namespace

PrivateXDisplay::PrivateXDisplay() {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    serverPid = fork();
    if (serverPid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    if (serverPid == 0) runServer(pipeEnds[0], pipeEnds[1]);
    // With this copy open, the read would never see end of file, and a server that fails at once
    // would be noticed only after 15 seconds.
    close(pipeEnds[1]);
    const std::string number = readDisplayNumber(pipeEnds[0]);
    close(pipeEnds[0]);
    if (number.empty()) {
        kill(serverPid, SIGTERM);
        waitpid(serverPid, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    displayName = ":" + number;
}

PrivateXDisplay::~PrivateXDisplay() {
    if (serverPid <= 0) return;
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
}

}  // namespace zeth
