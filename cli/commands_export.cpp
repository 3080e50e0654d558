// SPDX-License-Identifier: MIT
#include "cli/commands_export.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "browse/instrument_export.h"
#include "browse/node_path.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "browse/shelf_export.h"
#include "cli/media.h"
#include "cli/unreadable_report.h"
#include "cli/messages.h"
#include "content/sample.h"
#include "disk/element.h"
#include "disk/volume.h"

namespace zeth::cli {

namespace {

int exportOne(const std::string& media, const std::string& nodePath, const std::string& outPath) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        YamahaAxkSample* sample = findSample(*medium, nodePath);
        if (!sample) return int(ExitFailure);
        const Outcome<std::string> written = writeSampleWav(*sample, outPath);
        if (!written.ok()) return reportResult(written.result());
        tellSentences(written.value);  // why the loop was left out, if it was
        return reportUnreadableBlocks(*medium) ? int(ExitFailure) : int(ExitOk);
    });
}

// The files written on standard output, the notes and any problem on standard error.
int reportInstrumentExport(const Outcome<InstrumentFiles>& exported, OpenedMedium& medium) {
    for (const std::string& written : exported.value.files) std::printf("%s\n", escapeControlBytes(written).c_str());
    flushStandardOutput();
    for (const std::string& note : exported.value.notes) tell("%s\n", escapeControlBytes(note).c_str());
    if (!exported.ok()) return reportResult(exported.result());
    return reportUnreadableBlocks(medium) ? int(ExitFailure) : int(ExitOk);
}

int exportInstrumentFile(const std::string& media, const std::string& nodePath, const std::string& outPath,
                         InstrumentFormat format) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        YamahaAxkFile* file = node->nodeKind == NodeElement && node->element ? node->element->asFile() : nullptr;
        if (!file || !(file->asSample() || file->asSamplebank() || file->asProgram())) {
            tell("'%s' is not a sample, samplebank or program\n", escapeControlBytes(nodePath).c_str());
            return int(ExitFailure);
        }
        return reportInstrumentExport(exportInstrument(*file, format, outPath), *medium);
    });
}

int exportBankFile(const std::string& media, const std::string& nodePath, const std::string& outPath) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        YamahaAxkVolume* volume = node->nodeKind == NodeElement && node->element ? node->element->asVolume() : nullptr;
        if (!volume) {
            tell("'%s' is not a volume: a bank is written from a volume\n", escapeControlBytes(nodePath).c_str());
            return int(ExitFailure);
        }
        return reportInstrumentExport(exportSoundFontBank(*volume, outPath), *medium);
    });
}

// ---- export-all ----

// A line on standard error that redraws itself, when standard error is a terminal; problems
// are said on lines of their own below it.
class LiveLine {
public:
    LiveLine() : live(isatty(STDERR_FILENO)) {}
    ~LiveLine() { finishLine(); }
    LiveLine(const LiveLine&) = delete;
    LiveLine& operator=(const LiveLine&) = delete;

    bool isLive() const { return live; }
    // After what standard output holds so far: the line is out before the bar says so.
    void redraw(const std::string& text) {
        if (!live) return;
        flushStandardOutput();
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        lineOpen = true;
    }
    void problem(const std::string& message) {
        finishLine();
        tell("%s\n", escapeControlBytes(message).c_str());
    }
    void finishLine() {
        if (!lineOpen) return;
        std::fprintf(stderr, "\n");
        lineOpen = false;
    }

private:
    bool live;
    bool lineOpen = false;
};

// Each file written is one line on standard output, always, for scripts (`while read f`); when
// standard error is a terminal, a bar there redraws itself as well.
class ExportProgress {
public:
    explicit ExportProgress(size_t files) : total(files) {}

    void written(const std::string& path, size_t number) {
        std::printf("%s\n", escapeControlBytes(path).c_str());
        if (!line.isLive()) return;
        const size_t width = 30;
        size_t filled = total ? width * number / total : width;
        char counts[64];
        std::snprintf(counts, sizeof counts, "] %zu/%zu ", number, total);
        line.redraw("[" + std::string(filled, '#') + std::string(width - filled, ' ') + counts +
                    escapeControlBytes(path).substr(0, 50));
    }
    void problem(const std::string& message) { line.problem(message); }
    void finishLine() { line.finishLine(); }

private:
    size_t total;
    LiveLine line;
};

int exportAll(const std::string& media, const std::string& outDir, std::optional<InstrumentFormat> instruments,
              bool banks) {
    std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
    if (!medium) return ExitFailure;
    BatchExport batch(media, outDir, instruments);
    if (banks) batch.writeInstrumentsAsBanks();
    batch.gatherMedium(*medium);
    ExportProgress progress(batch.jobs().size() + batch.instrumentJobs().size());
    unsigned problems = 0, written = 0;
    for (const std::string& problem : batch.problems()) {
        progress.problem(problem);
        ++problems;
    }
    for (size_t i = 0; i < batch.jobs().size(); ++i) {
        const BatchExport::JobOutcome outcome = batch.writeJob(i);
        if (outcome.ok()) {
            ++written;
            progress.written(batch.jobs()[i].path, i + 1);
            for (const std::string& note : outcome.value) progress.problem(note);
        } else {
            progress.problem(outcome.message);
            ++problems;
        }
    }
    unsigned instrumentsWritten = 0;
    for (size_t i = 0; i < batch.instrumentJobs().size(); ++i) {
        const BatchExport::JobOutcome outcome = batch.writeInstrumentJob(i);
        for (const std::string& note : outcome.value) progress.problem(note);
        if (outcome.ok()) {
            ++instrumentsWritten;
            progress.written(batch.instrumentJobs()[i].path, batch.jobs().size() + i + 1);
        } else {
            progress.problem(outcome.message);
            ++problems;
        }
    }
    progress.finishLine();
    flushStandardOutput();
    const size_t found = batch.jobs().size() + batch.unreadableSamples();
    tell("Exported %u of %zu sample(s) to '%s'", written, found, outDir.c_str());
    if (!batch.instrumentJobs().empty())
        std::fprintf(stderr, ", %u of %zu instrument(s)", instrumentsWritten, batch.instrumentJobs().size());
    if (batch.unreadableParts()) std::fprintf(stderr, "; %zu part(s) could not be read", batch.unreadableParts());
    if (problems) std::fprintf(stderr, "; %u problem(s) reported", problems);
    std::fprintf(stderr, "\n");
    if (reportUnreadableBlocks(*medium)) ++problems;
    return problems ? ExitFailure : ExitOk;
}

// ---- export-all of several media ----

// The files written on standard output as they come, whatever the job; problems on standard
// error; and on a terminal a line there that counts the media done.
class ShelfProgress : public ShelfListener {
public:
    explicit ShelfProgress(size_t media) : total(media) {}

    void fileWritten(const std::string& path) override { std::printf("%s\n", escapeControlBytes(path).c_str()); }
    void problem(const std::string& sentence) override { line.problem(sentence); }
    void mediumDone(const ShelfMedium& medium, const MediumRecord&) override {
        ++done;
        line.redraw(std::to_string(done) + "/" + std::to_string(total) + " media " +
                    escapeControlBytes(medium.path).substr(0, 60));
    }

private:
    size_t total;
    size_t done = 0;
    LiveLine line;
};

struct ExportAllOptions {
    std::vector<std::string> arguments;  // MEDIA... OUTDIR
    std::string instruments;
    bool banks = false;
    unsigned jobs = 0;  // 0: one per core
    bool verify = false;
    bool force = false;
};

unsigned defaultJobs() { return std::max(1u, std::thread::hardware_concurrency()); }

int exportShelfOf(const std::vector<std::string>& sources, const std::string& outDir, const ExportAllOptions& options) {
    const ShelfPlan plan = planShelf(sources, outDir);
    ShelfRun run;
    run.options = {instrumentFormatNamed(options.instruments), options.banks};
    run.jobs = options.jobs ? options.jobs : defaultJobs();
    run.verify = options.verify;
    run.force = options.force;
    ShelfReport report;
    {
        ShelfProgress progress(plan.media.size());
        report = exportShelf(plan, outDir, run, progress);
    }
    flushStandardOutput();
    tellSentences(shelfSummary(report, outDir));
    return report.whole() ? ExitOk : ExitFailure;
}

// One medium file keeps the layout of a single export, straight into OUTDIR; several, or a
// folder, go into a folder each, with the manifest.
bool isShelf(const std::vector<std::string>& sources) {
    std::error_code error;
    return sources.size() > 1 || std::filesystem::is_directory(sources.front(), error);
}

int runExportAll(const ExportAllOptions& options) {
    const std::vector<std::string> sources(options.arguments.begin(), options.arguments.end() - 1);
    const std::string& outDir = options.arguments.back();
    if (isShelf(sources)) return exportShelfOf(sources, outDir, options);
    return guardUnexpectedError(sources.front(), "", [&] {
        return exportAll(sources.front(), outDir, instrumentFormatNamed(options.instruments), options.banks);
    });
}

}  // namespace

Command addExportCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export", "Write one sample as a 16-bit PCM WAV file");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    auto outPath = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the sample, joined with '/'")->required();
    sub->add_option("OUT.wav", *outPath, "The WAV file to write; - for standard output")->required();
    return {sub, [media, nodePath, outPath] { return exportOne(*media, *nodePath, *outPath); }};
}

// CLI11's check of a value against the instrument formats' names.
CLI::IsMember instrumentFormatCheck() { return CLI::IsMember(instrumentFormatNames(), CLI::ignore_case); }

Command addExportInstrumentCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "export-instrument",
        "Write a sample, samplebank or program as an instrument: SFZ or DecentSampler (with WAV files), SoundFont or "
        "multisample; or a volume as one SoundFont bank");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    auto outPath = std::make_shared<std::string>();
    auto format = std::make_shared<std::string>();
    auto bank = std::make_shared<bool>(false);
    auto chosen = std::make_shared<InstrumentFormat>(InstrumentFormat::Sfz);
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the sample, samplebank or program (a volume, with --bank)")
        ->required();
    sub->add_option("OUT", *outPath, "The .sfz, .sf2, .dspreset or .multisample file to write")->required();
    sub->add_option("--format", *format, "sfz, sf2, dspreset or multisample; default: the output's extension, else sfz")
        ->check(instrumentFormatCheck());
    sub->add_flag("--bank", *bank,
                  "Write the volume at PATH as one SoundFont: its programs as numbered presets, then its samplebanks; "
                  "kits on MIDI channel 10 in bank 128");
    // A format the output's extension contradicts is wrong usage, found while parsing.
    sub->callback([outPath, format, bank, chosen] {
        const Outcome<InstrumentFormat> choice = chooseInstrumentFormat(*format, *outPath, *bank);
        if (!choice.ok()) throw CLI::ValidationError(choice.message);
        *chosen = choice.value;
    });
    return {sub, [media, nodePath, outPath, bank, chosen] {
                if (*bank) return exportBankFile(*media, *nodePath, *outPath);
                return exportInstrumentFile(*media, *nodePath, *outPath, *chosen);
            }};
}

Command addExportAllCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export-all", "Write every sample of every volume as WAV files; of several media "
                                                     "or folders of media, each medium into a folder of its own");
    auto options = std::make_shared<ExportAllOptions>();
    sub->add_option("MEDIA... OUTDIR", options->arguments,
                    "Disk image files, drive device paths, volume archives or folders of them (walked recursively), "
                    "then the folder that receives the files")
        ->required()
        ->expected(2, -1);
    sub->add_option("--instruments", options->instruments,
                    "Also write every samplebank and program as an instrument: sfz, sf2, dspreset or multisample")
        ->check(instrumentFormatCheck());
    sub->add_flag("--bank", options->banks, "With --instruments sf2: one SoundFont per volume instead, every program and "
                                            "samplebank a preset of it");
    sub->add_option("--jobs", options->jobs, "Media exported at a time (default: the number of cores)")
        ->check(CLI::Range(1u, 1024u));
    sub->add_flag("--verify", options->verify,
                  "Re-run: compare every medium and file written before by SHA-256, not by size and time");
    sub->add_flag("--force", options->force, "Re-run: export every medium again, changed or not");
    sub->callback([options] {
        if (!options->banks) return;
        const Outcome<InstrumentFormat> choice = chooseInstrumentFormat(options->instruments, "", true);
        if (options->instruments.empty()) throw CLI::ValidationError("--bank needs --instruments sf2");
        if (!choice.ok()) throw CLI::ValidationError(choice.message);
    });
    return {sub, [options] { return runExportAll(*options); }};
}

}  // namespace zeth::cli
