#include "cli/commands_export.h"

#include <CLI/CLI.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/tovra_volume.h"
#include "cli/media.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth::cli {

namespace {

// Holds the sample's waveform data for the export, as the window does, and always lets it go.
int writeSample(YamahaAxkSample& sample, const std::string& outPath) {
    struct HeldData {
        YamahaAxkSample& sample;
        ~HeldData() { sample.releaseWaveformData(); }
    } held{sample};
    sample.holdWaveformData();
    return sample.exportWav(outPath.c_str());
}

int exportOne(const std::string& media, const std::string& nodePath, const std::string& outPath) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMedium(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        YamahaAxkSample* sample = node->element ? node->element->asSample() : nullptr;
        if (node->nodeKind != NodeElement || !sample) {
            std::fprintf(stderr, "'%s' is not a sample\n", nodePath.c_str());
            return int(ExitFailure);
        }
        if (writeSample(*sample, outPath) != 0) {
            std::fprintf(stderr, "Could not write '%s'\n", outPath.c_str());
            return int(ExitFailure);
        }
        return int(ExitOk);
    });
}

// ---- export-all ----

// A name from the medium as one component of a file path: '/' and control characters
// become '_', and names the file system reserves ("", ".", "..") are made plain.
std::string fileNameFor(const std::string& name) {
    std::string out;
    for (char c : name) out += (c == '/' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

bool makeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

// Gathers every sample with the path it will be written to, then writes them one by one.
class ExportAll {
public:
    ExportAll(std::string media, std::string outDir) : media(std::move(media)), outDir(std::move(outDir)) {}

    int run() {
        std::unique_ptr<OpenedMedium> medium = openMedium(media);
        if (!medium) return ExitFailure;
        if (medium->disk) {
            YamahaAxkDisk& disk = *medium->disk;
            size_t count = disk.partitionCount();
            for (size_t i = 0; i < count; ++i) gatherPartition(*disk.partition(i), char('A' + i));
        } else {
            attempt("the volume", [&] { gatherVolume(*medium->archive, outDir); });
        }
        for (size_t i = 0; i < jobs.size(); ++i) writeJob(jobs[i], i + 1);
        finishProgressLine();
        std::printf("Exported %u of %zu sample(s) to '%s'", written, jobs.size(), outDir.c_str());
        if (failed) std::printf("; %u problem(s) reported", failed);
        std::printf("\n");
        return failed ? ExitFailure : ExitOk;
    }

private:
    struct Job {
        YamahaAxkSample* sample;
        std::string folder;
        std::string path;
    };

    void gatherPartition(YamahaAxkPartition& partition, char letter) {
        attempt(std::string("partition ") + letter, [&] {
            std::string folder = outDir + "/" + fileNameFor(std::string(1, letter) + " - " + partition.name());
            size_t count = partition.volumeCount();
            for (size_t v = 0; v < count; ++v) {
                YamahaAxkVolume& volume = *partition.volume(v);
                attempt(std::string("a volume of partition ") + letter, [&] { gatherVolume(volume, folder); });
            }
        });
    }

    void gatherVolume(YamahaAxkVolume& volume, const std::string& parentFolder) {
        volume.load();
        std::string folder = parentFolder + "/" + fileNameFor(volume.name());
        for (YamahaAxkSample* sample : volume.samples)
            jobs.push_back({sample, folder, uniquePath(folder, fileNameFor(sample->name()))});
    }

    void writeJob(const Job& job, size_t number) {
        attempt("sample '" + std::string(job.sample->name()) + "'", [&] {
            if (!makeDirectories(job.folder) || writeSample(*job.sample, job.path) != 0) {
                reportFailure("Could not write '" + job.path + "'");
                return;
            }
            ++written;
            showProgress(job.path, number);
        });
    }

    // "<name>.wav", or "<name> (2).wav" and so on when that path was already given out.
    std::string uniquePath(const std::string& folder, const std::string& name) {
        std::string path = folder + "/" + name + ".wav";
        for (unsigned n = 2; used.count(path); ++n) path = folder + "/" + name + " (" + std::to_string(n) + ").wav";
        used.insert(path);
        return path;
    }

    // A damaged element ends only its own part of the export.
    void attempt(const std::string& what, const std::function<void()>& work) {
        try {
            work();
        } catch (const UnexpectedError&) {
            std::fflush(stdout);
            reportFailure("Skipped " + what + " of '" + media + "': the data is damaged or not in the expected format");
        }
    }

    void reportFailure(const std::string& message) {
        finishProgressLine();
        std::fprintf(stderr, "%s\n", message.c_str());
        ++failed;
    }

    // A bar that redraws itself on a terminal; one line per file otherwise.
    void showProgress(const std::string& path, size_t number) {
        if (!isatty(STDOUT_FILENO)) {
            std::printf("%s\n", path.c_str());
            return;
        }
        const size_t width = 30;
        size_t filled = width * number / jobs.size();
        std::printf("\r[%s%s] %zu/%zu %.50s\033[K", std::string(filled, '#').c_str(),
                    std::string(width - filled, ' ').c_str(), number, jobs.size(), path.c_str());
        std::fflush(stdout);
        progressShown = true;
    }

    void finishProgressLine() {
        if (!progressShown) return;
        std::printf("\n");
        progressShown = false;
    }

    std::string media;
    std::string outDir;
    std::vector<Job> jobs;
    std::set<std::string> used;
    unsigned written = 0, failed = 0;
    bool progressShown = false;
};

}  // namespace

Command addExportCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export", "Write one sample as a 16-bit PCM WAV file");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    auto outPath = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the sample, joined with '/'")->required();
    sub->add_option("OUT.wav", *outPath, "The WAV file to write")->required();
    return {sub, [media, nodePath, outPath] { return exportOne(*media, *nodePath, *outPath); }};
}

Command addExportAllCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("export-all", "Write every sample of every volume as WAV files");
    auto media = std::make_shared<std::string>();
    auto outDir = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("OUTDIR", *outDir, "Folder that receives one folder per partition and volume")->required();
    return {sub, [media, outDir] {
                return guardUnexpectedError(*media, "", [&] { return ExportAll(*media, *outDir).run(); });
            }};
}

}  // namespace zeth::cli
