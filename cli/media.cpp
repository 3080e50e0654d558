#include "cli/media.h"

#include <sys/stat.h>

#include <cstdio>

#include "archive/archive_node.h"
#include "archive/tovra_volume.h"
#include "content/node_path.h"
#include "disk/disk.h"
#include "cli/commands.h"
#include "image/unexpected_error.h"

namespace zeth::cli {

bool isBlockDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

OpenedMedium::OpenedMedium() = default;
OpenedMedium::~OpenedMedium() {
    node.reset();  // the nodes point into the elements
}

YamahaAxkElement& OpenedMedium::outlineElement() {
    if (disk) return *disk;
    return *archive;
}

namespace {

// The node the window shows for an opened image file, or for a drive holding a sampler disk.
std::unique_ptr<BrowseNode> diskNode(YamahaAxkDisk& disk, const std::string& path, bool drive) {
    auto node = BrowseNode::makeElement(&disk);
    node->inTree = true;
    if (drive) {
        node->label = path + "  " + disk.name();
        node->imageIndex = node->selectedImageIndex = ImageFixedDisk;
        node->bold = true;
    } else {
        node->label = fileNamePart(path);
        node->imageIndex = node->selectedImageIndex = ImageFile;
    }
    return node;
}

}  // namespace

std::unique_ptr<OpenedMedium> openMedium(const std::string& path) {
    auto medium = std::make_unique<OpenedMedium>();
    medium->path = path;
    bool drive = isBlockDevice(path);
    auto disk = std::make_unique<YamahaAxkDisk>();
    int opened = drive ? disk->openDrive(path.c_str()) : disk->openImage(path.c_str());
    if (opened != 0) {
        std::fprintf(stderr, "Could not open file '%s'\n", path.c_str());
        return nullptr;
    }
    if (disk->isValid()) {
        medium->disk = std::move(disk);
        medium->node = diskNode(*medium->disk, path, drive);
        return medium;
    }
    disk.reset();  // closes the file before the archive reader opens it again

    auto archive = std::make_unique<YamahaAxkTovraVolume>();
    if (archive->open(path.c_str()) == 0 && archive->isValid()) {
        medium->archive = std::move(archive);
        medium->node = makeArchiveNode(*medium->archive, path);
        return medium;
    }
    std::fprintf(stderr, "File '%s' is not a valid Yamaha disk image\n", path.c_str());
    return nullptr;
}

BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath) {
    NodePathResult found = resolveNodePath(*medium.node, nodePath);
    if (found.status == NodePathResult::Found) return found.node;
    std::fprintf(stderr, "No such node: '%s'\n", nodePath.c_str());
    if (found.status == NodePathResult::Ambiguous) {
        std::fprintf(stderr, "'%s' could name more than one node; write its full label\n", found.component.c_str());
    }
    return nullptr;
}

int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work) {
    try {
        return work();
    } catch (const UnexpectedError&) {
        std::fflush(stdout);
        if (nodePath.empty()) {
            std::fprintf(stderr, "Could not read '%s': the data is damaged or not in the expected format\n",
                         mediaPath.c_str());
        } else {
            std::fprintf(stderr, "Could not read '%s' of '%s': the data is damaged or not in the expected format\n",
                         nodePath.c_str(), mediaPath.c_str());
        }
        return ExitFailure;
    }
}

}  // namespace zeth::cli
