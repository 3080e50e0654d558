// SPDX-License-Identifier: MIT
#pragma once

#include <string>

#include "browse/browse_node.h"

namespace zeth {

class YamahaAxkDisk;
class YamahaAxkFile;

// What of a node could not be read, and why, as one sentence the window's panel and the tool
// show beside what could be read: "Partition A could not be read: its directory is damaged",
// "Not all of volume 'PADS' could be read: the file 'Pad L' is damaged", "The image is
// truncated: ...". Empty when nothing is known to be missing. Reads nothing from the medium:
// it says what reading the node so far has found (a disk's after its children are prepared).
std::string describeDamage(const BrowseNode& node);

// The members of a loaded samplebank or program that could not be read: "the sample 'Kick' is
// damaged", "the samples 'A', 'B' are damaged; the samplebank 'Kit' is damaged"; empty for none.
std::string damagedMembers(YamahaAxkFile& file);

// Stores describeDamage(node) in node.damageNotice.
void noteDamage(BrowseNode& node);

// prepareNode, with the unexpected error caught at the node: a node that cannot be read is
// marked damaged and grey, keeps no children and carries its notice. True when prepared.
bool prepareNodeNotingDamage(BrowseNode& node);

// A disk image shorter than its partition table says: "The image is truncated: it ends
// 389.50 KBytes before the end of the disk (398848 of 797696 bytes)"; empty otherwise, and
// until the partition table has been read.
std::string truncationNotice(YamahaAxkDisk& disk);

// The reason given when an archive cannot be read at all.
std::string archiveDamagedMessage(const std::string& path);
// The reason given for a file that is no volume archive.
std::string notAnArchiveMessage(const std::string& path);

}  // namespace zeth
