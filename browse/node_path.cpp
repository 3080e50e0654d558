// SPDX-License-Identifier: MIT
#include "browse/node_path.h"

#include <cctype>

#include "browse/damage_notice.h"
#include "disk/element.h"

namespace zeth {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The control byte written "\xHH" at `at`, or -1 when the text there is something else.
int escapedControlByte(const std::string& path, size_t at) {
    if (at + 3 >= path.size() || path[at] != '\\' || path[at + 1] != 'x') return -1;
    int high = hexDigit(path[at + 2]), low = hexDigit(path[at + 3]);
    if (high < 0 || low < 0) return -1;
    int byte = high * 16 + low;
    return isControlByte(char(byte)) ? byte : -1;
}

}  // namespace

bool isControlByte(char c) {
    unsigned byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
}

std::string escapeControlBytes(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (!isControlByte(c)) {
            escaped += c;
            continue;
        }
        unsigned byte = static_cast<unsigned char>(c);
        escaped += "\\x";
        escaped += digits[byte >> 4];
        escaped += digits[byte & 15];
    }
    return escaped;
}

std::vector<std::string> splitNodePath(const std::string& path) {
    std::vector<std::string> components;
    if (path.empty()) return components;
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        int controlByte = escapedControlByte(path, i);
        if (controlByte >= 0) {
            current += char(controlByte);
            i += 3;
        } else if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
            current += '/';
            ++i;
        } else if (path[i] == '/') {
            components.push_back(current);
            current.clear();
        } else {
            current += path[i];
        }
    }
    // "A/B/" names the same node as "A/B".
    if (!current.empty() || path.back() != '/') components.push_back(current);
    return components;
}

std::string escapeNodeLabel(const std::string& label) {
    std::string escaped;
    for (char c : escapeControlBytes(label)) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

// Names on real media are padded with spaces to their full width; a path may leave them out,
// at the end of a label and before the closing quote of "Vol : 'NAME   '".
std::string withoutTrailingSpaces(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    std::string trimmed = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    if (trimmed.size() < 2 || trimmed.back() != '\'') return trimmed;
    size_t beforeQuote = trimmed.find_last_not_of(' ', trimmed.size() - 2);
    return trimmed.substr(0, beforeQuote + 1) + "'";
}

bool sameIgnoringTrailingSpaces(const std::string& a, const std::string& b) {
    return withoutTrailingSpaces(a) == withoutTrailingSpaces(b);
}

bool isPartitionLetter(const BrowseNode& child, const std::string& component) {
    return component.size() == 1 && child.partitionLetter != 0 &&
           std::toupper(static_cast<unsigned char>(component[0])) == child.partitionLetter;
}

bool isShorthandFor(const BrowseNode& child, const std::string& component) {
    if (child.nodeKind != NodeElement || !child.element) return false;
    const int kind = child.element->kind();
    if (kind == KindPartition && isPartitionLetter(child, component)) return true;
    if (child.damaged) return false;  // its name is not known
    if (kind == KindPartition || kind == KindVolume)
        return sameIgnoringTrailingSpaces(component, child.element->name());
    return false;
}

BrowseNode* firstChildLabelled(BrowseNode& node, const std::string& component, bool ignoreTrailingSpaces) {
    for (auto& child : node.childNodes) {
        if (child->label == component) return child.get();
        if (ignoreTrailingSpaces && sameIgnoringTrailingSpaces(child->label, component)) return child.get();
    }
    return nullptr;
}

// The child `component` names; null when none, `ambiguous` set when it could mean several.
BrowseNode* findChild(BrowseNode& node, const std::string& component, bool& ambiguous) {
    // An exact label wins over one that matches only without its padding.
    if (BrowseNode* child = firstChildLabelled(node, component, false)) return child;
    if (BrowseNode* child = firstChildLabelled(node, component, true)) return child;
    BrowseNode* found = nullptr;
    for (auto& child : node.childNodes) {
        if (!isShorthandFor(*child, component)) continue;
        if (!found) {
            found = child.get();
        } else if (child->label != found->label) {
            ambiguous = true;
            return nullptr;
        }
    }
    return found;
}

BrowseResult noSuchNode(const std::string& path, const std::string& component, bool ambiguous) {
    std::string sentence = "No such node: '" + escapeControlBytes(path) + "'";
    if (ambiguous)
        sentence += "\n'" + escapeControlBytes(component) + "' could name more than one node; write its full label";
    return BrowseResult::failed(sentence);
}

}  // namespace

Outcome<BrowseNode*> resolveNodePath(BrowseNode& start, const std::string& path) {
    BrowseNode* node = &start;
    for (const std::string& component : splitNodePath(path)) {
        BrowseResult prepared = prepareNodeNotingDamage(*node);
        if (!prepared.ok()) return prepared;
        bool ambiguous = false;
        node = findChild(*node, component, ambiguous);
        if (!node) return noSuchNode(path, component, ambiguous);
    }
    return Outcome<BrowseNode*>(node);
}

std::string nodePathOf(const BrowseNode& node) {
    std::vector<const std::string*> labels;
    // Top nodes have no parent; the medium's node is their child.
    for (const BrowseNode* up = &node; up->parentNode && up->parentNode->parentNode; up = up->parentNode)
        labels.push_back(&up->label);
    std::string path;
    for (auto label = labels.rbegin(); label != labels.rend(); ++label) {
        if (label != labels.rbegin()) path += '/';
        path += escapeNodeLabel(**label);
    }
    return path;
}

BrowseNode* mediumNodeOf(BrowseNode& node) {
    if (!node.parentNode) return nullptr;
    BrowseNode* up = &node;
    while (up->parentNode->parentNode) up = up->parentNode;
    return up;
}

}  // namespace zeth
