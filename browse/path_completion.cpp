// SPDX-License-Identifier: MIT
#include "browse/path_completion.h"

#include "browse/node_path.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

// The place of the last "/" that separates components ("\/" is part of a label), or npos.
size_t lastSeparator(const std::string& path) {
    size_t found = std::string::npos;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
            ++i;
        } else if (path[i] == '/') {
            found = i;
        }
    }
    return found;
}

// A child that cannot be read is offered as a leaf: the completion still names it.
bool hasChildren(BrowseNode& node) {
    try {
        prepareNode(node);
    } catch (const UnexpectedError&) {
        return false;
    }
    return !node.childNodes.empty();
}

}  // namespace

std::vector<std::string> completeNodePath(BrowseNode& start, const std::string& partial) {
    const size_t cut = lastSeparator(partial);
    const std::string lead = cut == std::string::npos ? "" : partial.substr(0, cut + 1);
    const std::string typed = partial.substr(lead.size());
    const Outcome<BrowseNode*> parent = resolveNodePath(start, lead);
    if (!parent.ok()) return {};
    prepareNode(*parent.value);
    std::vector<std::string> candidates;
    for (auto& child : parent.value->childNodes) {
        const std::string component = escapeNodeLabel(child->label);
        if (component.compare(0, typed.size(), typed) != 0) continue;
        candidates.push_back(lead + component + (hasChildren(*child) ? "/" : ""));
    }
    return candidates;
}

}  // namespace zeth
