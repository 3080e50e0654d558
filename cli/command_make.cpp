// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "browse/new_medium_draft.h"
#include "browse/node_path.h"
#include "browse/output_guard.h"
#include "cli/commands.h"
#include "cli/media.h"
#include "cli/messages.h"
#include "image/size_text.h"

namespace zeth::cli {

namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(100);

// The write on a thread of its own, its progress a live line on standard error when that is a
// terminal, as the other long commands show theirs.
BrowseResult writeWithProgress(const NewMediumDraft& draft, StagedOutput& output, std::vector<std::string>& notes) {
    NewMediumProgress progress;
    BrowseResult result;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        result = writeNewMedium(draft, output, progress, notes);
        finished.store(true);
    });
    const bool live = isatty(STDERR_FILENO);
    const std::string shownPath = escapeControlBytes(output.path());
    for (int shown = -1; live && !finished.load(); std::this_thread::sleep_for(ProgressInterval)) {
        const int percent = int(progress.fraction.load() * 100);
        if (percent != shown) std::fprintf(stderr, "\rWriting '%s': %d%%", shownPath.c_str(), percent);
        shown = percent;
    }
    writer.join();
    if (live) std::fprintf(stderr, "\rWriting '%s': %s\033[K\n", shownPath.c_str(), result.ok() ? "done" : "stopped");
    return result;
}

struct MediumCounts {
    size_t partitions = 0, volumes = 0, samples = 0;
};

void countVolume(const NewVolume& volume, MediumCounts& counts) {
    ++counts.volumes;
    for (const NewFile& file : volume.files) counts.samples += file.kind == SamplerFileKind::Sample;
}

MediumCounts countsOf(const NewMediumDraft& draft) {
    std::vector<std::string> notes;
    MediumCounts counts;
    if (draft.kind == DraftKind::Floppy) {
        countVolume(floppyOf(draft, notes).volume, counts);
        return counts;
    }
    for (const NewPartition& partition : diskOf(draft, notes).partitions) {
        ++counts.partitions;
        for (const NewVolume& volume : partition.volumes) countVolume(volume, counts);
    }
    return counts;
}

void tellSummary(const NewMediumDraft& draft, const std::string& out) {
    const MediumCounts counts = countsOf(draft);
    struct stat written {};
    char size[32] = "";
    std::string sizeWords;
    if (out != StandardOutputName && ::stat(out.c_str(), &written) == 0) {
        formatSize(uint64_t(written.st_size), size);
        sizeWords = std::string(", ") + size;
    }
    if (draft.kind == DraftKind::Disk)
        tell("Wrote '%s': %zu partition(s), %zu volume(s), %zu sample(s)%s\n", escapeControlBytes(out).c_str(),
             counts.partitions, counts.volumes, counts.samples, sizeWords.c_str());
    else
        tell("Wrote '%s': %zu sample(s)%s\n", escapeControlBytes(out).c_str(), counts.samples, sizeWords.c_str());
}

int makeMedium(const std::string& manifest, const std::string& out, DraftKind kind) {
    Outcome<NewMediumDraft> draft = readManifest(manifest, kind);
    if (!draft.ok()) return reportResult(draft.result());
    for (const DraftPartition& partition : draft.value.partitions)
        for (const DraftVolume& volume : partition.volumes)
            for (const DraftItem& item : volume.items)
                for (const std::string& note : item.content.notes) tellSentences(note);
    // Every file the draft reads is listed as read: OUT can be none of them.
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(out);
    if (!output.ok()) return reportResult(output.result());
    std::vector<std::string> notes;
    const BrowseResult written = writeWithProgress(draft.value, *output.value, notes);
    for (const std::string& note : notes) tellSentences(note);
    if (!written.ok()) return reportResult(written);
    tellSummary(draft.value, out);
    return ExitOk;
}

Command addMakeCommand(CLI::App& app, const char* name, DraftKind kind, const char* description) {
    CLI::App* sub = app.add_subcommand(name, description);
    auto manifest = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    sub->add_option("MANIFEST", *manifest, "JSON manifest naming what the new medium holds")->required();
    sub->add_option("OUT", *out, "Image file to write; never one the manifest reads")->required();
    return {sub, [manifest, out, kind] { return makeMedium(*manifest, *out, kind); }};
}

}  // namespace

Command addMakeDiskCommand(CLI::App& app) {
    return addMakeCommand(app, "make-disk", DraftKind::Disk,
                          "Write a new sampler hard-disk image from a manifest of partitions, volumes and items "
                          "(copies from media, audio files, instruments)");
}

Command addMakeFloppyCommand(CLI::App& app) {
    return addMakeCommand(app, "make-floppy", DraftKind::Floppy,
                          "Write a new 1.44 MB sampler floppy image from a manifest of one volume's items");
}

}  // namespace zeth::cli
