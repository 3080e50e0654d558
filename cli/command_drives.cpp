#include <CLI/CLI.hpp>

#include <cstdio>
#include <vector>

#include "cli/commands.h"
#include "image/disk_image.h"

namespace zeth::cli {

namespace {

const char* kindName(DriveKind kind) {
    switch (kind) {
    case DriveFloppy: return "floppy";
    case DriveCdRom: return "cdrom";
    case DriveRemovable: return "removable";
    case DriveRemote: return "remote";
    default: return "fixed";
    }
}

int listDrives() {
    std::vector<DriveInfo> drives;
    enumerateDrives(drives);
    for (const DriveInfo& drive : drives)
        std::printf("%s\t%s\t%s\n", drive.root.c_str(), kindName(drive.kind), drive.label.c_str());
    return ExitOk;
}

}  // namespace

Command addDrivesCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("drives", "List the drives of this computer: path, kind and label");
    return {sub, listDrives};
}

}  // namespace zeth::cli
