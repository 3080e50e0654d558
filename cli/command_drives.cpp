#include <CLI/CLI.hpp>

#include <cstdio>
#include <vector>

#include "browse/opened_medium.h"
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

// The label is the tree's: a drive holding a sampler disk adds the disk's name, so each drive
// is opened and its first sectors read, as the window does.
int listDrives() {
    std::vector<DriveInfo> drives;
    enumerateDrives(drives);
    for (const DriveInfo& drive : drives) {
        const DriveNode shown = makeDriveNode(drive);
        std::printf("%s\t%s\t%s\n", drive.root.c_str(), kindName(drive.kind), shown.node->label.c_str());
    }
    return ExitOk;
}

}  // namespace

Command addDrivesCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("drives", "List the drives of this computer: path, kind and label");
    return {sub, listDrives};
}

}  // namespace zeth::cli
