// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeth {

class YamahaAxkElement;
class YamahaAxkVolume;

// What a browsing node shows.
enum NodeKind {
    NodeElement = 0,  // an element of a disk or archive; its children come from the element
    NodeText = 1,     // a text (an archive's information text); no children
    NodePlain = 2,    // a heading: a category folder, an archive file, a top node or a drive
};

// Pictures of the shared image list, in its fixed order.
enum NodeImage {
    ImageMyComputer = 0,
    ImageFloppy = 1,  // drive pictures: DriveKind + 1
    ImageFixedDisk = 2,
    ImageCdRom = 3,
    ImageRemovable = 4,
    ImageNetwork = 5,
    ImageOpenFolder = 6,
    ImageClosedFolder = 7,
    ImageFile = 8,
    ImagePartition = 9,
    ImageVolume = 10,
    ImageWaveform = 11,
    ImageSample = 12,
    ImageSamplebank = 13,
    ImageSequence = 14,
    ImageProgram = 15,
    ImageParentFolder = 16,  // only the file list's ".." row
    ImageTextFile = 17,
    NoImage = -1,
};

// One node of the browsing tree shared by the window and the command-line tool: what it
// shows, its label and pictures, and its children in display order once prepared. A node
// owns its children but never the element it shows. Nothing here knows a GUI toolkit; the
// window keeps its own items of the nodes.
class BrowseNode {
public:
    BrowseNode() = default;
    BrowseNode(const BrowseNode&) = delete;
    BrowseNode& operator=(const BrowseNode&) = delete;

    // A heading with the given label and pictures.
    static std::unique_ptr<BrowseNode> makePlain(const std::string& label, NodeImage image, NodeImage selectedImage);
    // A node showing `element`, labelled by its name(); pictures and `inTree` are the caller's.
    static std::unique_ptr<BrowseNode> makeElement(YamahaAxkElement* element);
    // A node showing a text (pictures 17/17, not in the tree).
    static std::unique_ptr<BrowseNode> makeText(const std::string& text, const std::string& label);

    YamahaAxkElement* element = nullptr;  // element nodes only; not owned
    std::string text;                     // text nodes only
    BrowseNode* parentNode = nullptr;
    std::vector<std::unique_ptr<BrowseNode>> childNodes;
    bool childrenBuilt = false;
    NodeKind nodeKind = NodePlain;
    std::string label;  // 8-bit text as read from the medium
    NodeImage imageIndex = NoImage;
    NodeImage selectedImageIndex = NoImage;
    bool inTree = false;  // the tree pane shows it; every node is listed in the file list
    bool bold = false;    // a drive holding a sampler disk
    bool grey = false;    // a drive without one, or a damaged node
    bool damaged = false;      // its name or size could not be read; asking for it again reports why
    char partitionLetter = 0;  // partition nodes: 'A' + their place among the disk's partitions
    std::string problem;       // why a grey drive cannot be browsed, for the panel; empty otherwise
    // What of the node could not be read and why, for the panel beside what could (see
    // browse/damage_notice.h); empty when nothing is known to be missing.
    std::string damageNotice;
    std::string damageSentence;  // the reading layers' own sentence for its damage, where they gave one
};

// Sibling order: labels compared character by character on the low 8 bits of each
// character, with only A-Z folded to a-z; a label that is a prefix of the other comes first.
bool compareNodeLabels(const BrowseNode& a, const BrowseNode& b);

// Appends `child` to `parent` and keeps the children sorted; returns the child.
BrowseNode* addChildNode(BrowseNode& parent, std::unique_ptr<BrowseNode> child);

// Builds the children of an element node from its element, unsorted (see the shape of the
// tree in browse_node.cpp); other nodes keep the children they were given. Reading the
// element may raise the unexpected error; the node then keeps no new children.
void buildChildNodes(BrowseNode& node);

// Deletes the node's children and everything below them, so that they are built again when
// next prepared. The elements they show are not touched.
void clearChildNodes(BrowseNode& node);

// Builds the node's children once and sorts them by label (stably: children with equal
// labels keep the order of the element's lists). May raise as buildChildNodes does; the node
// then stays unprepared.
void prepareNode(BrowseNode& node);

// The size the file list shows, in bytes: none for nodes without an element, and none for a
// size that cannot be read (a damaged volume or partition; the node is then marked damaged).
std::optional<uint64_t> nodeSizeBytes(BrowseNode& node);

// The file list's "Size" text: the element's display size for element nodes, else empty.
// A size that cannot be read (a damaged volume or partition) is empty, and the node is
// marked damaged.
std::string nodeSizeText(BrowseNode& node);


// The label of an opened image or archive file: its name without the folders.
std::string fileNamePart(const std::string& path);

// "Vol : 'NAME'" for the volume of a partition, "Vol: 'NAME'" for that of an archive.
std::string volumeLabel(YamahaAxkVolume& volume);

}  // namespace zeth
