// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace zeth::cli {

// One subcommand of the tool: the parsed subcommand, and what runs it once the command
// line has been read. `run` returns the exit status.
struct Command {
    CLI::App* subcommand = nullptr;
    std::function<int()> run;
};

// Playback stopped by Ctrl+C ends with the shell's status for an interrupted program.
enum ExitStatus { ExitOk = 0, ExitFailure = 1, ExitUsage = 2, ExitInterrupted = 130 };

// Each command lives in its own file and adds its subcommand and options to the tool.
Command addSaveCommand(CLI::App& app);
Command addDrivesCommand(CLI::App& app);
Command addPlayCommand(CLI::App& app);
Command addCompletePathCommand(CLI::App& app);
Command addIndexCommand(CLI::App& app);
Command addSearchCommand(CLI::App& app);
Command addMakeDiskCommand(CLI::App& app);
Command addMakeFloppyCommand(CLI::App& app);

}  // namespace zeth::cli
