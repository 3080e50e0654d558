#pragma once

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <string>
#include <vector>

#include "gui/tree_node.h"

namespace zeth {

class wxYamahaAxkFrame;

// The left pane: drives, opened image and archive files and what lies below them. Selecting
// an item shows its node in the window.
class wxYamahaAxkDriveTreeCtrl : public wxTreeCtrl {
public:
    wxYamahaAxkDriveTreeCtrl(wxYamahaAxkFrame* frame, wxWindowID id, const wxPoint& position, const wxSize& size,
                             long style, const wxValidator& validator, const wxString& name);
    // The items go while the map of their nodes is still there.
    ~wxYamahaAxkDriveTreeCtrl() override { DeleteAllItems(); }

    // The node an item shows, or null.
    wxYamahaAxkTreeNode* nodeOf(const wxTreeItemId& item) const;
    // The item that shows a node; invalid while it has none.
    wxTreeItemId itemOf(const wxYamahaAxkTreeNode& node) const;
    // Adds the item of `node` below `parent` at `place` (at the end when past the last).
    wxTreeItemId addNodeItem(const wxTreeItemId& parent, size_t place, wxYamahaAxkTreeNode& node);

    wxYamahaAxkFrame* frame;

private:
    void onSelectionChanged(wxTreeEvent& event);

    TreeItemsOfNodes items;
};

// The middle pane: the children of the selected node, a ".." row first. The rows are drawn
// from the list of nodes it holds (a virtual list), so that a folder of many thousands of
// files fills at once.
class wxYamahaAxkFileListCtrl : public wxListCtrl {
public:
    wxYamahaAxkFileListCtrl(wxYamahaAxkFrame* frame, wxWindowID id, const wxPoint& position, const wxSize& size);
    ~wxYamahaAxkFileListCtrl() override = default;

    struct Row {
        wxYamahaAxkTreeNode* node;  // not owned
        wxString name;
        wxString size;
        int image;
        bool parentRow;  // the ".." row
    };

    // Replaces every row.
    void showRows(std::vector<Row> rows);
    void clearRows() { showRows({}); }
    // The node of row `index`, or null.
    wxYamahaAxkTreeNode* nodeAt(long index) const;
    const std::vector<Row>& rows() const { return shownRows; }

    wxYamahaAxkFrame* frame;

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void onSelected(wxListEvent& event);
    void onDeselected(wxListEvent& event);
    void onActivated(wxListEvent& event);

    std::vector<Row> shownRows;
    mutable wxItemAttr rowAttr;
};

// The parameter/value rows of the selected element, in the order given.
class wxYamahaAxkParameterListCtrl : public wxListCtrl {
public:
    wxYamahaAxkParameterListCtrl(wxYamahaAxkFrame* frame, wxWindow* parent, wxWindowID id, const wxPoint& position,
                                 const wxSize& size);
    ~wxYamahaAxkParameterListCtrl() override = default;

    wxYamahaAxkFrame* frame;
};

}  // namespace zeth
