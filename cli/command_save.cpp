#include <CLI/CLI.hpp>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/media.h"
#include "disk/disk.h"

namespace zeth::cli {

namespace {

bool sameFile(const std::string& a, const std::string& b) {
    struct stat infoA {}, infoB {};
    return ::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}

int saveMedium(const std::string& media, const std::string& out) {
    auto disk = std::make_unique<YamahaAxkDisk>();
    const int opened = isBlockDevice(media) ? disk->openDrive(media.c_str()) : disk->openImage(media.c_str());
    if (opened != 0) {
        std::fprintf(stderr, "Could not open file '%s'\n", media.c_str());
        return ExitFailure;
    }
    if (!disk->isValid()) {
        std::fprintf(stderr, "File '%s' is not a valid Yamaha disk image\n", media.c_str());
        return ExitFailure;
    }
    // Creating the copy truncates its file, which must never be the medium itself.
    if (sameFile(media, out)) {
        std::fprintf(stderr, "'%s' is the medium itself; choose another file for the copy\n", out.c_str());
        return ExitFailure;
    }
    std::atomic<double> progress{0};
    std::atomic<char> cancel{0};
    if (disk->saveBinary(out.c_str(), &progress, &cancel, true) != 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "Could not write the copy to '%s'\n", out.c_str());
        return ExitFailure;
    }
    return ExitOk;
}

}  // namespace

Command addSaveCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("save", "Copy a whole sampler disk or drive byte for byte to an image file");
    auto media = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file or drive device path")->required();
    sub->add_option("OUT.bin", *out, "Image file to write")->required();
    return {sub, [media, out] { return saveMedium(*media, *out); }};
}

}  // namespace zeth::cli
