// SPDX-License-Identifier: MIT
#include "browse/browse_node.h"

#include <algorithm>
#include <cstdio>

#include "browse/damage_notice.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

std::unique_ptr<BrowseNode> BrowseNode::makePlain(const std::string& label, NodeImage image,
                                                  NodeImage selectedImage) {
    auto node = std::make_unique<BrowseNode>();
    node->label = label;
    node->imageIndex = image;
    node->selectedImageIndex = selectedImage;
    return node;
}

std::unique_ptr<BrowseNode> BrowseNode::makeElement(YamahaAxkElement* element) {
    auto node = std::make_unique<BrowseNode>();
    node->nodeKind = NodeElement;
    node->element = element;
    // A damaged element (a partition whose file system cannot be read) keeps the name every
    // element has until it is known, so that its healthy siblings stay browsable; preparing
    // it later raises the error again.
    try {
        node->label = element->name();
    } catch (const UnexpectedError& error) {
        node->label = UnknownName;
        markDamaged(*node, error.sentence);
    }
    return node;
}

std::unique_ptr<BrowseNode> BrowseNode::makeText(const std::string& text, const std::string& label) {
    auto node = std::make_unique<BrowseNode>();
    node->nodeKind = NodeText;
    node->text = text;
    node->label = label;
    node->imageIndex = ImageTextFile;
    node->selectedImageIndex = ImageTextFile;
    return node;
}

namespace {

// Folding of the sibling order: only the 26 Latin letters, whatever the C locale says.
unsigned foldedCharacter(char c) {
    unsigned low = static_cast<unsigned char>(c);
    return (low >= 'A' && low <= 'Z') ? low + ('a' - 'A') : low;
}

using NodeList = std::vector<std::unique_ptr<BrowseNode>>;

BrowseNode& appendElementNode(NodeList& list, BrowseNode& parent, YamahaAxkElement* element, NodeImage image,
                              bool inTree) {
    list.push_back(BrowseNode::makeElement(element));
    BrowseNode& child = *list.back();
    child.parentNode = &parent;
    child.imageIndex = image;
    child.selectedImageIndex = image;
    child.inTree = inTree;
    return child;
}

template <class File>
void appendFolder(NodeList& list, BrowseNode& volumeNode, const char* label, const std::vector<File*>& files,
                  NodeImage image, bool filesInTree) {
    list.push_back(BrowseNode::makePlain(label, ImageClosedFolder, ImageOpenFolder));
    BrowseNode& folder = *list.back();
    folder.parentNode = &volumeNode;
    folder.inTree = true;
    for (File* file : files) appendElementNode(folder.childNodes, folder, file, image, filesInTree);
}

void buildDiskChildren(BrowseNode& node, YamahaAxkDisk& disk, NodeList& children) {
    // A floppy holds its one volume directly.
    if (YamahaAxkFloppyDisk* floppy = disk.asFloppy()) {
        YamahaAxkVolume& volume = floppy->volume();
        appendElementNode(children, node, &volume, ImageVolume, true).label = volumeLabel(volume);
        return;
    }
    // The letter counts the partitions present, not the table slots.
    for (size_t i = 0; i < disk.partitionCount(); ++i) {
        YamahaAxkPartition* partition = disk.partition(i);
        BrowseNode& child = appendElementNode(children, node, partition, ImagePartition, true);
        child.partitionLetter = char('A' + i);
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "Partition %c : '", child.partitionLetter);
        child.label = prefix + child.label + "'";  // the partition's name, or "???" when damaged
        noteDamage(child);  // now that its letter is known
    }
}

void buildPartitionChildren(BrowseNode& node, YamahaAxkPartition& partition, NodeList& children) {
    for (size_t i = 0; i < partition.volumeCount(); ++i) {
        YamahaAxkVolume* volume = partition.volume(i);
        appendElementNode(children, node, volume, ImageVolume, true).label = volumeLabel(*volume);
    }
}

void buildVolumeChildren(BrowseNode& node, YamahaAxkVolume& volume, NodeList& children) {
    volume.load();
    appendFolder(children, node, "Programs", volume.programs, ImageProgram, true);
    appendFolder(children, node, "Samplebanks", volume.samplebanks, ImageSamplebank, true);
    appendFolder(children, node, "Samples", volume.samples, ImageSample, true);
    appendFolder(children, node, "Waveforms", volume.waveforms, ImageWaveform, false);
    appendFolder(children, node, "Sequences", volume.sequences, ImageSequence, false);
    for (auto& folder : children) noteDamage(*folder);  // files of the category left out
}

void buildFileChildren(BrowseNode& node, YamahaAxkElement& element, NodeList& children) {
    if (YamahaAxkSample* sample = element.asSample()) {
        // A sample's waveforms are labelled with the names the sample gives them.
        appendElementNode(children, node, sample->leftWaveform(), ImageWaveform, false).label = sample->leftName();
        if (!sample->isMono()) {
            appendElementNode(children, node, sample->rightWaveform(), ImageWaveform, false).label =
                sample->rightName();
        }
    } else if (YamahaAxkSamplebank* samplebank = element.asSamplebank()) {
        for (unsigned i = 0; i < samplebank->sampleCount(); ++i) {
            appendElementNode(children, node, samplebank->sample(i), ImageSample, true);
        }
    } else if (YamahaAxkProgram* program = element.asProgram()) {
        for (unsigned i = 0; i < program->samplebankCount(); ++i) {
            appendElementNode(children, node, program->samplebank(i), ImageSamplebank, true);
        }
        for (unsigned i = 0; i < program->sampleCount(); ++i) {
            appendElementNode(children, node, program->sample(i), ImageSample, true);
        }
    }
    // Waveforms and sequences have no children.
}

void sortChildren(BrowseNode& node) {
    std::stable_sort(node.childNodes.begin(), node.childNodes.end(),
                     [](const std::unique_ptr<BrowseNode>& a, const std::unique_ptr<BrowseNode>& b) {
                         return compareNodeLabels(*a, *b);
                     });
}

}  // namespace

bool compareNodeLabels(const BrowseNode& a, const BrowseNode& b) {
    const std::string& left = a.label;
    const std::string& right = b.label;
    size_t common = std::min(left.size(), right.size());
    for (size_t i = 0; i < common; ++i) {
        unsigned l = foldedCharacter(left[i]);
        unsigned r = foldedCharacter(right[i]);
        if (l != r) return l < r;
    }
    return left.size() < right.size();
}

BrowseNode* addChildNode(BrowseNode& parent, std::unique_ptr<BrowseNode> child) {
    BrowseNode* added = child.get();
    child->parentNode = &parent;
    parent.childNodes.push_back(std::move(child));
    sortChildren(parent);
    return added;
}

std::string fileNamePart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string volumeLabel(YamahaAxkVolume& volume) {
    const char* prefix = volume.volumeOrigin() == VolumeFromArchive ? "Vol: '" : "Vol : '";
    return prefix + std::string(volume.name()) + "'";
}

void clearChildNodes(BrowseNode& node) {
    node.childNodes.clear();
    node.childrenBuilt = false;
}

void buildChildNodes(BrowseNode& node) {
    if (node.nodeKind != NodeElement || !node.element) return;
    YamahaAxkElement& element = *node.element;
    // Children are gathered aside and kept only when the element could be read to the end,
    // so that a damaged element leaves no half list behind to be doubled by a retry.
    NodeList children;
    const int kind = element.kind();
    switch (kind) {
        case KindDisk: buildDiskChildren(node, *element.asDisk(), children); break;
        case KindPartition: buildPartitionChildren(node, *element.asPartition(), children); break;
        case KindVolume: buildVolumeChildren(node, *element.asVolume(), children); break;
        case KindFile: buildFileChildren(node, element, children); break;
        default:
            std::fprintf(diagnosticStream(), "Reading unknown element type %d\n", kind);
            std::fflush(diagnosticStream());
            break;
    }
    for (auto& child : children) node.childNodes.push_back(std::move(child));
}

void prepareNode(BrowseNode& node) {
    if (node.childrenBuilt) return;
    buildChildNodes(node);
    sortChildren(node);
    node.childrenBuilt = true;
    noteDamage(node);  // what reading the children found missing
}

std::optional<uint64_t> nodeSizeBytes(BrowseNode& node) {
    if (node.nodeKind != NodeElement || !node.element) return std::nullopt;
    try {
        return node.element->displaySize();
    } catch (const UnexpectedError& error) {
        markDamaged(node, error.sentence);
        return std::nullopt;
    }
}

std::string nodeSizeText(BrowseNode& node) {
    const std::optional<uint64_t> size = nodeSizeBytes(node);
    if (!size) return "";
    char text[32];
    formatSize(*size, text);
    return text;
}

}  // namespace zeth
