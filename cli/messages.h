// SPDX-License-Identifier: MIT
#pragma once

// How the tool speaks on standard error, as other Unix tools do: every message starts with the
// tool's name.

namespace zeth::cli {

constexpr const char* ToolName = "a5k-delvane-cli";

// Writes "a5k-delvane-cli: " and the formatted text to standard error. The text carries its own
// line break, so a message may be finished by later writes.
void tell(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Flushes standard output (before a message on standard error that must follow what was
// printed), keeping the reason of a failure for finishStandardOutput.
void flushStandardOutput();

// Standard output is checked once everything is written: a failed write (a full disk) is said
// on standard error and turns `status` into 1; a reader that went away (a closed pipe) ends
// the tool quietly with 1 as well. Returns the exit status.
int finishStandardOutput(int status);

}  // namespace zeth::cli
