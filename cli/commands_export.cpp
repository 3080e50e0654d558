#include "cli/commands_export.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "browse/node_path.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "cli/media.h"
#include "cli/unreadable_report.h"
#include "content/sample.h"
#include "disk/element.h"

namespace zeth::cli {

namespace {

// "-" writes to standard output through its device file: a WAV file is written front to back
// and never sought, so a pipe will do.
std::string outputFile(const std::string& outPath) {
    return outPath == StandardOutputName ? "/dev/stdout" : outPath;
}

int exportOne(const std::string& media, const std::string& nodePath, const std::string& outPath) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        YamahaAxkSample* sample = findSample(*medium, nodePath);
        if (!sample) return int(ExitFailure);
        std::string refusal = refuseOutputOntoMedium(media, outPath);
        std::string problem;
        if (!refusal.empty() || writeSampleWav(*sample, media, outputFile(outPath), problem) != 0) {
            std::fprintf(stderr, "%s\n", (refusal.empty() ? problem : refusal).c_str());
            return int(ExitFailure);
        }
        return reportUnreadableBlocks(*medium) ? int(ExitFailure) : int(ExitOk);
    });
}

// ---- export-all ----

// A bar that redraws itself when standard error is a terminal; else one line per file
// written, on standard output, for scripts.
class ExportProgress {
public:
    explicit ExportProgress(size_t total) : total(total), live(isatty(STDERR_FILENO)) {}
    ~ExportProgress() { finishLine(); }

    void written(const std::string& path, size_t number) {
        if (!live) {
            std::printf("%s\n", escapeControlBytes(path).c_str());
            return;
        }
        const size_t width = 30;
        size_t filled = total ? width * number / total : width;
        std::fprintf(stderr, "\r[%s%s] %zu/%zu %.50s\033[K", std::string(filled, '#').c_str(),
                     std::string(width - filled, ' ').c_str(), number, total, escapeControlBytes(path).c_str());
        lineOpen = true;
    }

    void problem(const std::string& message) {
        finishLine();
        std::fprintf(stderr, "%s\n", escapeControlBytes(message).c_str());
    }

    void finishLine() {
        if (!lineOpen) return;
        std::fprintf(stderr, "\n");
        lineOpen = false;
    }

private:
    size_t total;
    bool live;
    bool lineOpen = false;
};

int exportAll(const std::string& media, const std::string& outDir) {
    std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
    if (!medium) return ExitFailure;
    BatchExport batch(media, outDir);
    batch.gatherMedium(*medium);
    ExportProgress progress(batch.jobs().size());
    unsigned problems = 0, written = 0;
    for (const std::string& problem : batch.problems()) {
        progress.problem(problem);
        ++problems;
    }
    for (size_t i = 0; i < batch.jobs().size(); ++i) {
        BatchExport::Outcome outcome = batch.writeJob(i);
        if (outcome.written) {
            ++written;
            progress.written(batch.jobs()[i].path, i + 1);
        } else {
            progress.problem(outcome.problem);
            ++problems;
        }
    }
    progress.finishLine();
    const size_t found = batch.jobs().size() + batch.unreadableSamples();
    std::printf("Exported %u of %zu sample(s) to '%s'", written, found, outDir.c_str());
    if (batch.unreadableParts()) std::printf("; %zu part(s) could not be read", batch.unreadableParts());
    if (problems) std::printf("; %u problem(s) reported", problems);
    std::printf("\n");
    std::fflush(stdout);
    if (reportUnreadableBlocks(*medium)) ++problems;
    return problems ? ExitFailure : ExitOk;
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

Command addExportAllCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export-all", "Write every sample of every volume as WAV files");
    auto media = std::make_shared<std::string>();
    auto outDir = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("OUTDIR", *outDir, "Folder that receives one folder per partition and volume")->required();
    return {sub, [media, outDir] {
                return guardUnexpectedError(*media, "", [&] { return exportAll(*media, *outDir); });
            }};
}

}  // namespace zeth::cli
