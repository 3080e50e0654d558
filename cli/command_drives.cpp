// SPDX-License-Identifier: MIT
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <vector>

#include "browse/opened_medium.h"
#include "cli/commands.h"
#include "cli/json_output.h"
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
int listDrives(bool json) {
    std::vector<DriveInfo> drives;
    enumerateDrives(drives);
    nlohmann::json listed = nlohmann::json::array();
    for (const DriveInfo& drive : drives) {
        const DriveNode shown = makeDriveNode(drive);
        if (json) {
            listed.push_back({{"path", jsonText(drive.root)}, {"kind", kindName(drive.kind)}, {"label", jsonText(shown.node->label)}});
        } else {
            std::printf("%s\t%s\t%s\n", drive.root.c_str(), kindName(drive.kind), shown.node->label.c_str());
        }
    }
    if (json) printJson({{"drives", listed}});
    return ExitOk;
}

}  // namespace

Command addDrivesCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("drives", "List the drives of this computer: path, kind and label");
    auto json = std::make_shared<bool>(false);
    sub->add_flag("--json", *json, "Print one JSON document");
    return {sub, [json] { return listDrives(*json); }};
}

}  // namespace zeth::cli
