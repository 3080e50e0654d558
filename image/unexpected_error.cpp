// SPDX-License-Identifier: MIT
#include "image/unexpected_error.h"

#include <atomic>

namespace zeth {

namespace {
// Set once by a front end before any reading starts; atomic because a worker thread may raise.
std::atomic<FILE*> diagnostics{nullptr};
}  // namespace

FILE* diagnosticStream() {
    FILE* stream = diagnostics.load();
    return stream ? stream : stdout;
}

void setDiagnosticStream(FILE* stream) { diagnostics.store(stream); }

void raiseUnexpectedError() {
    std::fputs("Unexpected error!\n", diagnosticStream());
    std::fflush(diagnosticStream());
    throw UnexpectedError{};
}

}  // namespace zeth
