// SPDX-License-Identifier: MIT
#pragma once

#include <wx/string.h>
#include <wx/treebase.h>

#include <string>
#include <unordered_map>

#include "browse/browse_node.h"

namespace zeth {

class YamahaAxkSample;

// The window shows the browsing nodes of the core as they are; this is their name here.
using wxYamahaAxkTreeNode = BrowseNode;

// The tree item of each node the tree shows.
using TreeItemsOfNodes = std::unordered_map<const wxYamahaAxkTreeNode*, wxTreeItemId>;

// The payload of a tree item: the node it shows. Deleting the item never frees the node; it
// takes the node's entry out of the tree's items, so no node keeps a deleted item.
class wxYamahaAxkTreeItemData : public wxTreeItemData {
public:
    wxYamahaAxkTreeItemData(wxYamahaAxkTreeNode* node, TreeItemsOfNodes& items) : node(node), items(items) {}
    ~wxYamahaAxkTreeItemData() override {
        auto entry = items.find(node);
        if (entry != items.end() && entry->second == GetId()) items.erase(entry);
    }
    wxYamahaAxkTreeItemData(const wxYamahaAxkTreeItemData&) = delete;
    wxYamahaAxkTreeItemData& operator=(const wxYamahaAxkTreeItemData&) = delete;

    wxYamahaAxkTreeNode* node;

private:
    TreeItemsOfNodes& items;
};

// Text read from a medium or a file name, for display: control bytes are written "\xHH";
// UTF-8 where the bytes are valid UTF-8 (file names), else each byte as a Latin-1 character
// (sampler names are 8-bit text and are never refused).
wxString displayText(const std::string& bytes);
// The same for a text of several lines, whose line breaks ("\n" or "\r\n") are kept.
wxString displayLines(const std::string& bytes);

// The sample a node shows, or null.
YamahaAxkSample* sampleOfNode(const wxYamahaAxkTreeNode& node);

// A path the user chose, as the bytes the system uses for it.
std::string fileSystemPath(const wxString& path);

}  // namespace zeth
