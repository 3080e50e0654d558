// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>

namespace zeth {

// The one failure signal of the reading layers: data that does not fit the expected
// format, or an operation a class cannot serve. It carries the integer 1.
struct UnexpectedError {
    int code = 1;
};

// Writes "Unexpected error!" on the diagnostic stream, then throws UnexpectedError.
[[noreturn]] void raiseUnexpectedError();

// Runs `read`; false when it raised the unexpected error. Damage found there costs only the
// element being read: its caller notes it and goes on with the next.
template <class Read>
bool readsIntact(Read&& read) {
    try {
        read();
        return true;
    } catch (const UnexpectedError&) {
        return false;
    }
}

// Where the reading layers write their diagnostic lines ("Unexpected error!", progress of a
// copy): standard output unless a front end chooses otherwise; the command-line tool keeps
// standard output for data and sends them to standard error.
FILE* diagnosticStream();
void setDiagnosticStream(FILE* stream);

}  // namespace zeth
