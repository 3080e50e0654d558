// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "browse/browse_result.h"

namespace zeth {

// Node paths name a node below a starting node by the labels of the nodes on the way,
// joined with "/"; a "/" inside a label is written "\/" and a control byte "\xHH" (two hex
// digits), as escapeControlBytes prints it. Every other backslash is an ordinary character.
// A trailing "/" is ignored; an empty path names the starting node.
std::vector<std::string> splitNodePath(const std::string& path);
// The label as a path component ("/" becomes "\/", control bytes "\xHH").
std::string escapeNodeLabel(const std::string& label);

// Bytes below 0x20 and 0x7f: a text read from a medium never prints them as they are.
bool isControlByte(char c);
// The text with each control byte written "\xHH" (lower-case hex); other bytes as they are.
std::string escapeControlBytes(const std::string& text);

// Follows `path` from `start`, preparing each node on the way. A component matches a child's
// label exactly; among children with equal labels the first in display order wins. When no
// label matches exactly, a label equal to the component once trailing spaces are ignored on
// both sides matches (names on real media are padded with spaces). When no label matches, a
// component may name a partition by its letter (either case) or its name, or a volume by its
// name, as long as all the children it could mean carry one label.
// Fails with "No such node: '<PATH>'" (and, when a component could mean more than one node, a
// second line saying so); a node on the way that cannot be read ends it as damaged, with the
// sentence that says what could not be read.
Outcome<BrowseNode*> resolveNodePath(BrowseNode& start, const std::string& path);

// The path of `node` from its medium's own node (the child of a top node: an image, archive
// or drive node), as the command-line tool takes it: the labels below the medium's node,
// each escaped, joined with "/". Empty for the medium's node and the nodes above it. Among
// siblings of equal labels, the path names the first.
std::string nodePathOf(const BrowseNode& node);
// The medium's own node above `node` (the node itself when it is one), where nodePathOf's path
// starts; null for a top node.
BrowseNode* mediumNodeOf(BrowseNode& node);

}  // namespace zeth
