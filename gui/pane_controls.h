// SPDX-License-Identifier: MIT
#pragma once

#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "browse/list_columns.h"
#include "gui/tree_node.h"

namespace zeth {

class WindowServices;
class wxYamahaAxkPanelPane;

// The left pane: drives, opened image and archive files and what lies below them. Selecting
// an item shows its node in the window. Only the nodes marked for the tree get items; the
// pane gives them theirs as the nodes are built, sorted and replaced.
class wxYamahaAxkDriveTreeCtrl : public wxTreeCtrl {
public:
    // What the items ask of the window.
    struct Actions {
        // An item is selected, or the selected one is shown anew.
        std::function<void(wxYamahaAxkTreeNode*)> nodeSelected;
        // A right click, the menu key or Shift+F10 on an item: its node's menu at `place` in the
        // pane (at the mouse for wxDefaultPosition).
        std::function<void(wxYamahaAxkTreeNode&, const wxPoint& place)> menuWanted;
        // Whether an item may be dragged onto another, and the drop of one onto another.
        std::function<bool(wxYamahaAxkTreeNode&)> mayDrag;
        std::function<void(wxYamahaAxkTreeNode& dragged, wxYamahaAxkTreeNode& target)> nodeDropped;
    };

    // Backspace and Alt+Up select the parent; Enter (or a double click) opens or closes an item.
    wxYamahaAxkDriveTreeCtrl(wxWindow* parent, wxImageList* images, Actions actions);
    // The items go while the map of their nodes is still there.
    ~wxYamahaAxkDriveTreeCtrl() override { DeleteAllItems(); }

    // The node an item shows, or null.
    wxYamahaAxkTreeNode* nodeOf(const wxTreeItemId& item) const;
    // The item that shows a node; invalid while it has none.
    wxTreeItemId itemOf(const wxYamahaAxkTreeNode& node) const;
    // Adds the item of `node` below `parent` at `place` (at the end when past the last).
    wxTreeItemId addNodeItem(const wxTreeItemId& parent, size_t place, wxYamahaAxkTreeNode& node);
    // The pane's width that shows the usual labels of the tree whole: a partition's, a sample's.
    int widthForUsualLabels() const;

    // The top nodes below the hidden root, in this order.
    void addTopNodes(std::initializer_list<wxYamahaAxkTreeNode*> tops);
    // The items of the node's children marked for the tree, afresh.
    void showChildren(wxYamahaAxkTreeNode& node);
    // A re-sort of a level above took the items of the node's children away: gives them new ones.
    void restoreChildItems(wxYamahaAxkTreeNode& node);
    // Inserts the item of a child just added to a node shown in the tree, in its sorted place.
    void showNewChild(wxYamahaAxkTreeNode& child);
    // The items below the node go (its children are being replaced).
    void removeChildItems(wxYamahaAxkTreeNode& node);
    // Gives a node marked for the tree its item again when a re-sort above it removed it.
    bool ensureItem(wxYamahaAxkTreeNode& node);
    // A node found damaged turns grey.
    void markDamaged(wxYamahaAxkTreeNode& node);
    // The node's item shows its label as it is now.
    void showLabel(const wxYamahaAxkTreeNode& node);
    // The item of a drive opened after authorisation shows its new label, icons and children.
    void showOpenedDrive(wxYamahaAxkTreeNode& node);
    // Selects the node's item and expands it; shows the node again when it was selected.
    void selectAndExpand(wxYamahaAxkTreeNode& node);
    // Selects the node's item without showing it (its old children may be going).
    void selectQuietly(wxYamahaAxkTreeNode& node);
    // The node of the selected item, or null.
    wxYamahaAxkTreeNode* selectedNode() const { return nodeOf(GetSelection()); }
    bool isExpanded(const wxYamahaAxkTreeNode& node) const { return IsExpanded(itemOf(node)); }
    void expand(const wxYamahaAxkTreeNode& node) { Expand(itemOf(node)); }

private:
    void onSelectionChanged(wxTreeEvent& event);
    void onKey(wxKeyEvent& event);
    // A label the pane cuts shows whole as the item's tooltip.
    void onToolTip(wxTreeEvent& event);
    int labelIndent(int depth) const;
    void onBeginDrag(wxTreeEvent& event);
    void onEndDrag(wxTreeEvent& event);

    Actions actions;
    TreeItemsOfNodes items;
    wxYamahaAxkTreeNode* dragged = nullptr;  // the node of an item being dragged within the tree
};

// The middle pane: the children of the selected node, a ".." row first, under column headers
// that sort the rows when clicked. The rows are drawn from the list of nodes it holds (a
// virtual list), so that a folder of many thousands of files fills at once. An empty folder
// says why in the middle of the pane.
class wxYamahaAxkFileListCtrl : public wxListCtrl {
public:
    // What the rows ask of the window.
    struct Actions {
        std::function<void(wxYamahaAxkTreeNode&)> rowSelected;  // the window shows the row's node
        std::function<void()> rowDeselected;                     // and nothing once no row is selected
        // A row opened (Enter, a double click, ".."): the window goes into the node.
        std::function<void(wxYamahaAxkTreeNode&)> nodeOpened;
        // The node the tree has selected: the folder listed while no row names it.
        std::function<wxYamahaAxkTreeNode*()> treeSelection;
        // A right click, the menu key or Shift+F10 on a row (not ".."): its node's menu at
        // `place` in the pane (at the mouse for wxDefaultPosition).
        std::function<void(wxYamahaAxkTreeNode&, const wxPoint& place)> menuWanted;
    };

    // Backspace and Alt+Up go to the parent, as the ".." row does.
    wxYamahaAxkFileListCtrl(wxWindow* parent, wxImageList* images, Actions actions);
    ~wxYamahaAxkFileListCtrl() override = default;

    struct Row : ListRow {
        wxString shownName;  // the label as the toolkit shows it
        int image = NoImage;
    };

    // Replaces every row and the columns, keeping the order the user chose where the new
    // columns have its column; `emptyText` is shown when there is no row but "..".
    void showRows(std::vector<Row> rows, std::vector<ListColumn> columns, const wxString& emptyText);
    void clearRows() { showRows({}, columns, ""); }
    // The rows of the folder's children (under a ".." row when it has a parent), in the columns
    // the core gives it. A child whose row finds it unreadable is marked damaged.
    void showChildrenOf(wxYamahaAxkTreeNode& folder, const wxString& emptyText);
    // Sorts by `column`, ascending or not, as a click on its header does.
    void sortBy(ListColumn column, bool ascending);
    ListColumn sortColumn() const { return sortedBy; }
    bool sortAscending() const { return ascending; }
    const std::vector<ListColumn>& shownColumns() const { return columns; }
    // Goes to the folder of the ".." row, as opening that row does; nothing at the top.
    void openParent();
    // The text shown over an empty folder; empty when there are rows.
    wxString emptyFolderText() const;
    // The node of row `index`, or null.
    wxYamahaAxkTreeNode* nodeAt(long index) const;
    const std::vector<Row>& rows() const { return shownRows; }
    // The widths the user gave columns by dragging their edges; they stay in every folder.
    const std::map<ListColumn, int>& userColumnWidths() const { return chosenWidths; }
    void keepColumnWidths(std::map<ListColumn, int> widths);
    // The pane's width that shows the usual rows whole: a folder of samples, a disk's partitions.
    int widthForUsualRows() const;
    // Where the rows are drawn: the window the mouse moves over, which shows their tooltip.
    wxWindow* rowsWindow();
    // A sample's row dragged out gives the drop target a WAV file of it (see FileListDragOut).
    void letRowsBeDragged(WindowServices& window, wxYamahaAxkPanelPane& panel);
    // Selects the row of `node`, as a click on it does; nothing when it has none or is selected.
    void selectRowOfNode(const wxYamahaAxkTreeNode& node);

protected:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    wxItemAttr* OnGetItemAttr(long item) const override;

private:
    void onSelected(wxListEvent& event);
    void onDeselected(wxListEvent& event);
    void onActivated(wxListEvent& event);
    void onRightClick(wxListEvent& event);
    void onKey(wxKeyEvent& event);
    void openRow(long index);
    void openWithBusyCursor(wxYamahaAxkTreeNode& node);
    // The folder whose children the list shows (the tree's selection when it has none).
    wxYamahaAxkTreeNode* listedFolder() const;
    void selectRowOf(const wxYamahaAxkTreeNode* node);
    void onColumnClick(wxListEvent& event);
    void onColumnResized(wxListEvent& event);
    // The width the user chose for the column, or else the one it needs.
    int columnWidth(ListColumn column) const;
    void setColumns(const std::vector<ListColumn>& wanted);
    // The width column `column` needs for its title and the texts of the rows shown.
    int neededWidth(ListColumn column) const;
    // The Name column takes the width the others leave.
    void fitNameColumn();
    void placeEmptyText();
    // A name the Name column cuts shows whole as a tooltip while the mouse is over it.
    void showCutNameAt(const wxPoint& place);

    Actions actions;
    std::vector<Row> shownRows;
    std::vector<ListColumn> columns;
    std::map<ListColumn, int> chosenWidths;
    ListColumn sortedBy = ListColumn::Name;
    bool ascending = true;
    wxWindow* emptyNote = nullptr;  // over the rows of an empty folder
    mutable wxItemAttr rowAttr;
};

// The parameter/value rows of the selected element, in the order given.
class wxYamahaAxkParameterListCtrl : public wxListCtrl {
public:
    wxYamahaAxkParameterListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size);
    ~wxYamahaAxkParameterListCtrl() override = default;
    // The labels' column takes the width its texts need; the values the rest.
    void fitLabelColumn();
    // A value the column cuts shows whole as the tooltip of the row under the mouse at `place`.
    void showCutValueAt(const wxPoint& place);
};

}  // namespace zeth
