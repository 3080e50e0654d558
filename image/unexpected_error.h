// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <string>

namespace zeth {

// The one failure signal of the reading layers: data that does not fit the expected
// format, or an operation a class cannot serve. It carries the integer 1 and, where the
// raiser knows it, the sentence that says what could not be read; it never prints. The
// browsing layer turns it into a result with a sentence of its own when `sentence` is empty.
struct UnexpectedError {
    int code = 1;
    std::string sentence;
};

// Throws UnexpectedError (with `sentence`, if given). Writes "Unexpected error!" on the
// diagnostic stream first only when diagnostics are on (a front end's --debug).
[[noreturn]] void raiseUnexpectedError(std::string sentence = {});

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

// Where the reading layers write their diagnostic lines (progress of a copy, and with
// diagnostics on the "Unexpected error!" line): standard output unless a front end chooses
// otherwise; the command-line tool keeps standard output for data and sends them to standard error.
FILE* diagnosticStream();
void setDiagnosticStream(FILE* stream);

// Off by default: a failure is said once, by whoever handles it, in a sentence.
void setDebugDiagnostics(bool on);

}  // namespace zeth
