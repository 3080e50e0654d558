// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <vector>

#include "cli/commands.h"
#include "cli/commands_export.h"
#include "cli/commands_view.h"
#include "cli/messages.h"
#include "delvane_version.h"
#include "image/unexpected_error.h"

using namespace zeth::cli;

namespace {

const char* const PathHelp =
    "PATH names a node below the medium by the labels the window shows, joined with '/':\n"
    "  partitions 'Partition A : 'NAME'', volumes 'Vol : 'NAME'', the folders Programs,\n"
    "  Samplebanks, Samples, Sequences and Waveforms, then files by name. A partition may\n"
    "  also be named by its letter or name, a volume by its name, and trailing spaces of\n"
    "  names may be left out. Write '/' inside a label as '\\/'.\n"
    "Example:\n"
    "  a5k-delvane-cli export disk.bin \"A/PIANOS/Samples/Grand\" grand.wav\n";

// Said once, in a sentence: the element layer's own sentence where it gave one.
int runCommand(const Command& command) {
    try {
        return command.run();
    } catch (const zeth::UnexpectedError& error) {
        tell("%s\n", error.sentence.empty() ? "The medium holds data that could not be read" : error.sentence.c_str());
    } catch (const std::bad_alloc&) {
        tell("Not enough memory\n");
    }
    return ExitFailure;
}

// A first word that is neither an option nor a command is named as an unknown command,
// rather than as a missing one.
bool reportUnknownCommand(CLI::App& app, int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') return false;
    for (const CLI::App* sub : app.get_subcommands({}))
        if (sub->get_name() == argv[1]) return false;
    tell("Unknown command '%s'; run '%s --help' for the list of commands\n", argv[1], app.get_name().c_str());
    return true;
}

int runTool(int argc, char** argv) {
    // Standard output carries data only: the reading layers' diagnostics go to standard error.
    zeth::setDiagnosticStream(stderr);

    CLI::App app{"Reads the disks of Yamaha A3000, A4000 and A5000 samplers, their drives and "
                 "volume archives, without ever writing to them, and writes new disk and floppy images from "
                 "manifests.",
                 "a5k-delvane-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "a5k-delvane-cli " DELVANE_VERSION " " DELVANE_BUILD_TAG);
    app.footer(PathHelp);
    bool debug = false;
    app.add_flag("--debug", debug, "Also write the reading layers' \"Unexpected error!\" line where data cannot be read");
    // Usage errors are messages of the tool like any other.
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return std::string(ToolName) + ": " + CLI::FailureMessage::simple(failed, error);
    });

    const std::vector<Command> commands = {
        addSaveCommand(app),
        addDrivesCommand(app),
        addOutlineCommand(app),
        addLsCommand(app),
        addInfoCommand(app),
        addExportCommand(app),
        addExportAllCommand(app),
        addExportInstrumentCommand(app),
        addPlayCommand(app),
        addCompletePathCommand(app),
        addIndexCommand(app),
        addSearchCommand(app),
        addMakeDiskCommand(app),
        addMakeFloppyCommand(app),
    };
    for (const Command& command : commands) command.subcommand->footer(PathHelp);

    if (reportUnknownCommand(app, argc, argv)) return ExitUsage;
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and the version print and succeed; every other parse problem is wrong usage.
        // Both are written through the C streams, whose failures the tool checks at its end.
        std::ostringstream out, err;
        const int status = app.exit(error, out, err);
        std::fputs(out.str().c_str(), stdout);
        std::fputs(err.str().c_str(), stderr);
        return status == 0 ? ExitOk : ExitUsage;
    }
    zeth::setDebugDiagnostics(debug);
    for (const Command& command : commands)
        if (command.subcommand->parsed()) return runCommand(command);
    return ExitUsage;
}

}  // namespace

int main(int argc, char** argv) { return finishStandardOutput(runTool(argc, argv)); }
