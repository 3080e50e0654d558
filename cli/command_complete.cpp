// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>

#include "browse/opened_medium.h"
#include "browse/path_completion.h"
#include "cli/commands.h"
#include "image/unexpected_error.h"

namespace zeth::cli {

namespace {

// For the shells' completion scripts: the paths PARTIAL may go on to, one per line. Silent on
// standard error (a completion must never write into the command line being typed): a medium
// or path that cannot be read offers nothing and exits 1.
int completePath(const std::string& media, const std::string& partial) {
    try {
        MediumOutcome opened = openMedium(media);
        if (!opened.ok()) return ExitFailure;
        for (const std::string& candidate : completeNodePath(*opened.value->node, partial))
            std::printf("%s\n", candidate.c_str());
        return ExitOk;
    } catch (const UnexpectedError&) {
        return ExitFailure;
    }
}

}  // namespace

Command addCompletePathCommand(CLI::App& app) {
    // Hidden from the usage (an empty group): the completion scripts and the manual page name it.
    CLI::App* sub = app.add_subcommand("complete-path", "List the paths a half-typed PATH may go on to")->group("");
    auto media = std::make_shared<std::string>();
    auto partial = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PARTIAL", *partial, "The path typed so far");
    return {sub, [media, partial] {
                // The reading layers' "Unexpected error!" line is no use to a shell.
                if (FILE* quiet = std::fopen("/dev/null", "w")) setDiagnosticStream(quiet);
                return completePath(*media, *partial);
            }};
}

}  // namespace zeth::cli
