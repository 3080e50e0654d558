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

int finishStandardOutput(int status) {
    errno = 0;
    const bool flushFailed = std::fflush(stdout) != 0;
    const int reason = flushFailed ? errno : 0;
    if (!flushFailed && !std::ferror(stdout)) return status;
    if (reason == EPIPE) return ExitFailure;
    // A write that failed earlier, its buffer since dropped, leaves no reason behind.
    if (reason != 0) {
        tell("could not write standard output: %s\n", std::strerror(reason));
    } else {
        tell("could not write standard output\n");
    }
    return ExitFailure;
}

}  // namespace zeth::cli
