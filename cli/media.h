#pragma once

#include <functional>
#include <memory>
#include <string>

#include "content/browse_node.h"

namespace zeth {

class YamahaAxkDisk;
class YamahaAxkElement;
class YamahaAxkTovraVolume;

namespace cli {

// A medium named on the command line, recognised by its content: a sampler disk (image file
// or block device) or a volume archive, with the browsing node the window would show for it.
struct OpenedMedium {
    OpenedMedium();
    ~OpenedMedium();

    std::string path;
    std::unique_ptr<YamahaAxkDisk> disk;             // a sampler disk, or
    std::unique_ptr<YamahaAxkTovraVolume> archive;   // an archive's volume
    std::unique_ptr<BrowseNode> node;                // the medium's own node (PATH starts below it)

    // What the outline prints: the disk, or the archive's volume.
    YamahaAxkElement& outlineElement();
};

// A drive (block device) rather than an image or archive file.
bool isBlockDevice(const std::string& path);

// Opens MEDIA. When it cannot be opened, or is neither a sampler disk nor an archive, writes
// the message on standard error and returns null. Opening an archive reads it whole, which
// may raise the unexpected error (run it inside guardUnexpectedError).
std::unique_ptr<OpenedMedium> openMedium(const std::string& path);

// The node at `nodePath` below the medium's node (see content/node_path.h); null after writing
// "No such node: '<PATH>'" on standard error. Reading the nodes on the way may raise.
BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath);

// Runs a command's work; the unexpected error of the reading layers (whose line "Unexpected
// error!" is already on standard output) becomes a sentence on standard error saying what
// could not be read, and exit status 1.
int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work);

}  // namespace cli
}  // namespace zeth
