// SPDX-License-Identifier: MIT
#include "browse/list_columns.h"

#include <algorithm>
#include <cctype>

#include "browse/damage_notice.h"
#include "browse/time_ruler.h"
#include "content/sample.h"
#include "disk/element.h"
#include "image/c_format.h"
#include "image/save_range.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

YamahaAxkSample* sampleOf(BrowseNode& node) {
    return node.nodeKind == NodeElement && node.element ? node.element->asSample() : nullptr;
}

// Fills the sample columns of `node`'s row; false, the node marked damaged, when the sample
// cannot be read.
bool fillSampleColumns(ListRow& row, YamahaAxkSample& sample, BrowseNode& node) {
    try {
        row.rateHz = sample.sampleRate();
        row.channelCount = sample.channelCount();
        row.frames = sample.frameCount();
    } catch (const UnexpectedError& error) {
        markDamaged(node, error.sentence);
        return false;
    }
    char text[32];
    formatC(text, sizeof text, "%u Hz", row.rateHz);
    row.rate = text;
    row.channels = row.channelCount == 2 ? "Stereo" : "Mono";
    if (row.rateHz) row.length = lengthText(double(row.frames) / row.rateHz);
    return true;
}

}  // namespace

bool listRowBefore(const ListRow& a, const ListRow& b, ListColumn column) {
    switch (column) {
        case ListColumn::Name: return compareNodeLabels(*a.node, *b.node);
        case ListColumn::Size: return a.bytes < b.bytes;
        case ListColumn::Rate: return a.rateHz < b.rateHz;
        case ListColumn::Channels: return a.channelCount < b.channelCount;
        case ListColumn::Length:
            // frames / rate compared without division: a.frames * b.rate < b.frames * a.rate
            return (unsigned __int128)a.frames * b.rateHz < (unsigned __int128)b.frames * a.rateHz;
    }
    return false;
}

const char* columnTitle(ListColumn column) {
    switch (column) {
        case ListColumn::Name: return "Name";
        case ListColumn::Size: return "Size";
        case ListColumn::Rate: return "Rate";
        case ListColumn::Channels: return "Channels";
        case ListColumn::Length: return "Length";
    }
    return "";
}

std::vector<ListColumn> listColumnsFor(BrowseNode& folder) {
    const bool holdsSamples = std::any_of(folder.childNodes.begin(), folder.childNodes.end(),
                                          [](const auto& child) { return sampleOf(*child) != nullptr; });
    if (holdsSamples)
        return {ListColumn::Name, ListColumn::Size, ListColumn::Rate, ListColumn::Channels, ListColumn::Length};
    return {ListColumn::Name, ListColumn::Size};
}

const std::string& ListRow::text(ListColumn column) const {
    switch (column) {
        case ListColumn::Name: return name;
        case ListColumn::Size: return size;
        case ListColumn::Rate: return rate;
        case ListColumn::Channels: return channels;
        case ListColumn::Length: return length;
    }
    return name;
}

ListRow parentListRow(BrowseNode& parent) {
    ListRow row;
    row.node = &parent;
    row.parentRow = true;
    row.name = "..";
    return row;
}

ListRow listRowFor(BrowseNode& child, bool withSampleColumns) {
    ListRow row;
    row.node = &child;
    row.name = child.label;
    row.size = nodeSizeText(child);  // marks the child damaged when unreadable
    if (!row.size.empty()) row.bytes = child.element->displaySize();
    YamahaAxkSample* sample = sampleOf(child);
    if (withSampleColumns && sample && !child.damaged) fillSampleColumns(row, *sample, child);
    return row;
}

std::string emptyListText(const BrowseNode& folder, BrowseTree& tree) {
    if (!folder.childNodes.empty()) return "";
    if (folder.nodeKind == NodeElement && folder.element) {
        switch (folder.element->kind()) {
            case KindDisk: return "This disk has no partitions";
            case KindPartition: return "This partition has no volumes";
            case KindVolume: return "This volume is empty";
            default: return "This file holds nothing to list";
        }
    }
    if (folder.nodeKind != NodePlain) return "";
    // A category folder is a heading below its volume.
    const BrowseNode* parent = folder.parentNode;
    if (parent && parent->nodeKind == NodeElement && parent->element && parent->element->kind() == KindVolume) {
        std::string category = folder.label;
        for (char& c : category) c = char(std::tolower(static_cast<unsigned char>(c)));
        return "This volume has no " + category;
    }
    if (&folder == &tree.imagesNode()) return "No disk image is open (File > Open Disk Image...)";
    if (&folder == &tree.archivesNode()) return "No A3kTovra file is open (File > Open A3kTovra File...)";
    if (&folder == &tree.computerNode()) return "No drives were found";
    if (tree.waitsForAuthorisation(folder)) return "Waiting for authorisation to read this drive";
    if (tree.needsAuthorisation(folder)) return "This drive needs authorisation to be read";
    return "This drive holds nothing to list";
}

}  // namespace zeth
