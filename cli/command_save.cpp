// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "browse/output_guard.h"
#include "cli/commands.h"
#include "cli/media.h"
#include "cli/unreadable_report.h"
#include "cli/messages.h"
#include "disk/disk.h"

namespace zeth::cli {

namespace {

int saveMedium(const std::string& media, const std::string& out) {
    MediumOutcome opened = openDiskMedium(media, Authorisation::MayAsk);
    if (!opened.ok() && isVolumeArchive(media)) {
        tell("'%s' is a volume archive; save copies whole disks and drives\n", media.c_str());
        return ExitFailure;
    }
    if (!opened.ok()) return reportResult(opened.result());
    // Creating the copy truncates its file, which must never be the medium itself.
    const std::string refusal = refuseOutputOntoMedium(media, out);
    if (!refusal.empty()) {
        tell("%s\n", refusal.c_str());
        return ExitFailure;
    }
    std::atomic<double> progress{0};
    std::atomic<char> cancel{0};
    errno = 0;
    const bool liveProgress = isatty(STDERR_FILENO);
    if (opened.value->disk->saveBinary(out.c_str(), &progress, &cancel, liveProgress) != 0) {
        const int reason = errno;
        flushStandardOutput();
        if (opened.value->source()->mediumGone()) {
            tell("'%s' could no longer be read: the drive or its medium went away", media.c_str());
            if (out != "-") std::fprintf(stderr, "; '%s' holds the copy up to there", out.c_str());
            std::fprintf(stderr, "\n");
            return ExitFailure;
        }
        tell("Could not write '%s'", out.c_str());
        if (reason != 0) std::fprintf(stderr, ": %s", std::strerror(reason));
        std::fprintf(stderr, "\n");
        return ExitFailure;
    }
    return reportUnreadableBlocks(*opened.value) ? ExitFailure : ExitOk;
}

}  // namespace

Command addSaveCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "save", "Copy a whole sampler disk or drive byte for byte to an image file; a CD image (.cue, .ccd, raw "
                ".bin) is saved as the plain image of its sectors' data, 2048 bytes each");
    auto media = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, CD image or drive device path")->required();
    sub->add_option("OUT.bin", *out, "Image file to write; - for standard output")->required();
    return {sub, [media, out] { return saveMedium(*media, *out); }};
}

}  // namespace zeth::cli
