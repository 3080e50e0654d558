#include <CLI/CLI.hpp>

#include <cstdio>
#include <new>
#include <vector>

#include "cli/commands.h"
#include "cli/commands_export.h"
#include "cli/commands_view.h"
#include "image/unexpected_error.h"

using namespace zeth::cli;

namespace {

// The element layer has already written its own line; say in a sentence what went wrong.
int runCommand(const Command& command) {
    try {
        return command.run();
    } catch (const zeth::UnexpectedError&) {
        std::fprintf(stderr, "The medium holds data that could not be read\n");
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "Not enough memory\n");
    }
    return ExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Reads the disks of Yamaha A3000, A4000 and A5000 samplers, their drives and "
                 "volume archives, without ever writing to them.",
                 "a5k-delvane-cli"};
    app.require_subcommand(1);

    const std::vector<Command> commands = {
        addSaveCommand(app),
        addDrivesCommand(app),
        addOutlineCommand(app),
        addLsCommand(app),
        addInfoCommand(app),
        addExportCommand(app),
        addExportAllCommand(app),
        addPlayCommand(app),
    };

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help prints usage and succeeds; every other parse problem is wrong usage.
        return app.exit(error) == 0 ? ExitOk : ExitUsage;
    }
    for (const Command& command : commands)
        if (command.subcommand->parsed()) return runCommand(command);
    return ExitUsage;
}
