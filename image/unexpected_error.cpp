// SPDX-License-Identifier: MIT
#include "image/unexpected_error.h"

#include <atomic>

namespace zeth {

namespace {
// Set once by a front end before any reading starts; atomic because a worker thread may raise.
std::atomic<FILE*> diagnostics{nullptr};
std::atomic<bool> debugging{false};
}  // namespace

FILE* diagnosticStream() {
    FILE* stream = diagnostics.load();
    return stream ? stream : stdout;
}

void setDiagnosticStream(FILE* stream) { diagnostics.store(stream); }

void setDebugDiagnostics(bool on) { debugging.store(on); }

void raiseUnexpectedError(std::string sentence) {
    if (debugging.load()) {
        std::fputs("Unexpected error!\n", diagnosticStream());
        if (!sentence.empty()) std::fprintf(diagnosticStream(), "  %s\n", sentence.c_str());
        std::fflush(diagnosticStream());
    }
    throw UnexpectedError{1, std::move(sentence)};
}

}  // namespace zeth
