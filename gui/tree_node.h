#pragma once

#include <wx/string.h>
#include <wx/treebase.h>

#include <string>

#include "browse/browse_node.h"

namespace zeth {

// The window shows the browsing nodes of the core as they are; this is their name here.
using wxYamahaAxkTreeNode = BrowseNode;

// The payload of a tree item: the node it shows. Deleting the item never frees the node.
class wxYamahaAxkTreeItemData : public wxTreeItemData {
public:
    explicit wxYamahaAxkTreeItemData(wxYamahaAxkTreeNode* node) : node(node) {}
    ~wxYamahaAxkTreeItemData() override = default;

    wxYamahaAxkTreeNode* node;
};

// The tree item of a node; invalid while it has none.
inline wxTreeItemId nodeItem(const wxYamahaAxkTreeNode& node) { return wxTreeItemId(node.viewItem); }

// Text read from a medium or a file name, for display: control bytes are written "\xHH";
// UTF-8 where the bytes are valid UTF-8 (file names), else each byte as a Latin-1 character
// (sampler names are 8-bit text and are never refused).
wxString displayText(const std::string& bytes);
// The same for a text of several lines, whose line breaks ("\n" or "\r\n") are kept.
wxString displayLines(const std::string& bytes);

// A path the user chose, as the bytes the system uses for it.
std::string fileSystemPath(const wxString& path);

}  // namespace zeth
