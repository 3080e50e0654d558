// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/commands.h"

namespace zeth::cli {

void tell(const char* format, ...) {
    std::fprintf(stderr, "%s: ", ToolName);
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
}

namespace {
int firstWriteError = 0;  // the reason of the first failed flush of standard output
}  // namespace

void flushStandardOutput() {
    errno = 0;
    if (std::fflush(stdout) != 0 && firstWriteError == 0) firstWriteError = errno;
}

int finishStandardOutput(int status) {
    flushStandardOutput();
    if (!std::ferror(stdout)) return status;
    const int reason = firstWriteError;
    if (reason == EPIPE) return ExitFailure;
    // A write that failed inside the C library's buffering leaves no reason behind.
    if (reason != 0) {
        tell("could not write standard output: %s\n", std::strerror(reason));
    } else {
        tell("could not write standard output\n");
    }
    return ExitFailure;
}

}  // namespace zeth::cli
