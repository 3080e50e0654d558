// SPDX-License-Identifier: MIT
#pragma once

// What a GUI test program gets from linking guitestmain: a main() that answers
// --gtest_list_tests without touching the toolkit, and otherwise starts a private X
// display, sets HOME (and XDG_RUNTIME_DIR) to a fresh temporary folder, starts wxWidgets
// with its image handlers, turns toolkit assertions into test failures and sends the
// toolkit's log to standard error (so no message box ever waits for an answer).

#include <string>

namespace zeth {

// The temporary HOME of this test run; removed when the program ends.
const std::string& guiTestHome();

// Lets the toolkit handle everything that is waiting: pending and idle events.
void processPendingEvents();

}  // namespace zeth
