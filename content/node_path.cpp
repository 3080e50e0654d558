#include "content/node_path.h"

#include <cctype>

#include "disk/element.h"

namespace zeth {

std::vector<std::string> splitNodePath(const std::string& path) {
    std::vector<std::string> components;
    if (path.empty()) return components;
    std::string current;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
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
    for (char c : label) {
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

namespace {

// The letter of a partition node, taken from its label "Partition X : '...'".
bool isPartitionLetter(const BrowseNode& child, const std::string& component) {
    if (component.size() != 1 || child.label.size() < 11) return false;
    return std::toupper(static_cast<unsigned char>(component[0])) == static_cast<unsigned char>(child.label[10]);
}

bool isShorthandFor(const BrowseNode& child, const std::string& component) {
    if (child.nodeKind != NodeElement || !child.element) return false;
    int kind = child.element->kind();
    if (kind == KindPartition) return isPartitionLetter(child, component) || component == child.element->name();
    if (kind == KindVolume) return component == child.element->name();
    return false;
}

NodePathResult findChild(BrowseNode& node, const std::string& component) {
    prepareNode(node);
    NodePathResult result;
    result.component = component;
    for (auto& child : node.childNodes) {
        if (child->label == component) {
            result.status = NodePathResult::Found;
            result.node = child.get();
            return result;
        }
    }
    for (auto& child : node.childNodes) {
        if (!isShorthandFor(*child, component)) continue;
        if (!result.node) {
            result.status = NodePathResult::Found;
            result.node = child.get();
        } else if (child->label != result.node->label) {
            result.status = NodePathResult::Ambiguous;
            result.node = nullptr;
            return result;
        }
    }
    return result;
}

}  // namespace

NodePathResult resolveNodePath(BrowseNode& start, const std::string& path) {
    NodePathResult result;
    result.status = NodePathResult::Found;
    result.node = &start;
    for (const std::string& component : splitNodePath(path)) {
        result = findChild(*result.node, component);
        if (result.status != NodePathResult::Found) return result;
    }
    return result;
}

}  // namespace zeth
