// SPDX-License-Identifier: MIT
#include "browse/node_commands.h"

#include "disk/element.h"

namespace zeth {

namespace {

// Decides which commands a node's context menu offers, from the node's kind, its element's type
// and its direct children. Headings have no element here, so isSampleFolder and isArchiveFile
// recognise them by the volume above or below them. The node is not prepared on the way: a heading
// whose children are not yet listed gets no export command.
YamahaAxkElement* elementOf(const BrowseNode& node) {
    return node.nodeKind == NodeElement ? node.element : nullptr;
}

bool showsVolume(const BrowseNode& node) {
    YamahaAxkElement* element = elementOf(node);
    return element && element->asVolume();
}

bool leadsToSamples(const BrowseNode& node) {
    YamahaAxkElement* element = elementOf(node);
    return element && (element->asSample() || element->asSamplebank() || element->asProgram());
}

// A folder of a volume whose files are, or hold, samples.
bool isSampleFolder(const BrowseNode& node) {
    if (node.nodeKind != NodePlain || !node.parentNode || !showsVolume(*node.parentNode)) return false;
    for (const auto& child : node.childNodes)
        if (leadsToSamples(*child)) return true;
    return false;
}

// An archive file's node: a heading over the archive's volume.
bool isArchiveFile(const BrowseNode& node) {
    if (node.nodeKind != NodePlain) return false;
    for (const auto& child : node.childNodes)
        if (showsVolume(*child)) return true;
    return false;
}

// Top nodes have no parent and a medium's node has no grandparent, so having a grandparent is what
// places a node below the medium.
bool isBelowMediumNode(const BrowseNode& node) {
    return node.parentNode && node.parentNode->parentNode;
}

}  // namespace

bool canExportInstrument(const BrowseNode& node) {
    return !node.damaged && leadsToSamples(node);
}

bool canExportAllSamples(const BrowseNode& node) {
    // An element is settled here by its damage and type; only nodes without one go on to the
    // folder tests.
    if (YamahaAxkElement* element = elementOf(node)) {
        if (node.damaged) return false;
        return element->asDisk() || element->asPartition() || element->asVolume() || element->asSamplebank() ||
               element->asProgram();
    }
    return isSampleFolder(node) || isArchiveFile(node);
}

std::vector<NodeCommand> commandsFor(const BrowseNode& node) {
    std::vector<NodeCommand> commands;
    YamahaAxkElement* element = elementOf(node);
    // Damage is not checked for these two commands; describePanel removes them when the waveform
    // data cannot be reached.
    if (element && element->asSample()) {
        commands.push_back(NodeCommand::Listen);
        commands.push_back(NodeCommand::ExportWav);
    }
    if (canExportInstrument(node)) commands.push_back(NodeCommand::ExportInstrument);
    if (canExportAllSamples(node)) commands.push_back(NodeCommand::ExportAllSamples);
    if (element && element->asDisk()) commands.push_back(NodeCommand::SaveDiskImage);
    if (isBelowMediumNode(node)) commands.push_back(NodeCommand::CopyPath);
    return commands;
}

}  // namespace zeth
