// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "browse/disk_copy.h"
#include "browse/output_guard.h"
#include "cli/commands.h"
#include "cli/media.h"
#include "cli/unreadable_report.h"
#include "cli/messages.h"

namespace zeth::cli {

namespace {

int saveMedium(const std::string& media, const std::string& out) {
    MediumOutcome opened = openDiskMedium(media, Authorisation::MayAsk);
    if (!opened.ok() && isVolumeArchive(media)) {
        tell("'%s' is a volume archive; save copies whole disks and drives\n", media.c_str());
        return ExitFailure;
    }
    if (!opened.ok()) return reportResult(opened.result());
    // The output is never a file the medium reads: it is refused here, and again before it is put in place.
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(out);
    if (!output.ok()) return reportResult(output.result());
    DiskCopyProgress progress;
    const BrowseResult copied = copyWholeDisk(*opened.value->disk, media, *output.value, progress, isatty(STDERR_FILENO));
    if (!copied.ok()) {
        flushStandardOutput();
        return reportResult(copied);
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
