#include "gui/pane_controls.h"

#include <wx/settings.h>

#include <algorithm>

#include "gui/drag_out.h"
#include "gui/frame.h"

namespace zeth {

namespace {

constexpr long FileListStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_ALIGN_LEFT | wxLC_NO_HEADER | wxLC_SINGLE_SEL;
constexpr long ParameterListStyle = wxLC_VRULES | wxLC_HRULES | wxLC_REPORT | wxLC_ALIGN_LEFT | wxLC_NO_HEADER |
                                    wxLC_SINGLE_SEL;
constexpr int NameColumnWidth = 200, SizeColumnWidth = 100;
constexpr int ParameterColumnWidth = 150, ValueColumnWidth = 170;

}  // namespace

// ---- the tree ----

wxYamahaAxkDriveTreeCtrl::wxYamahaAxkDriveTreeCtrl(wxYamahaAxkFrame* frame, wxWindowID id, const wxPoint& position,
                                                   const wxSize& size, long style, const wxValidator& validator,
                                                   const wxString& name)
    : wxTreeCtrl(frame, id, position, size, style, validator, name), frame(frame) {
    SetImageList(frame->imageList.get());
    AddRoot("<root>");
    Bind(wxEVT_TREE_SEL_CHANGED, &wxYamahaAxkDriveTreeCtrl::onSelectionChanged, this);
}

wxYamahaAxkTreeNode* wxYamahaAxkDriveTreeCtrl::nodeOf(const wxTreeItemId& item) const {
    if (!item.IsOk()) return nullptr;
    auto* data = dynamic_cast<wxYamahaAxkTreeItemData*>(GetItemData(item));
    return data ? data->node : nullptr;
}

wxTreeItemId wxYamahaAxkDriveTreeCtrl::itemOf(const wxYamahaAxkTreeNode& node) const {
    auto entry = items.find(&node);
    return entry == items.end() ? wxTreeItemId() : entry->second;
}

wxTreeItemId wxYamahaAxkDriveTreeCtrl::addNodeItem(const wxTreeItemId& parent, size_t place,
                                                   wxYamahaAxkTreeNode& node) {
    auto* data = new wxYamahaAxkTreeItemData(&node, items);
    const wxTreeItemId item = InsertItem(parent, place, displayText(node.label), node.imageIndex,
                                         node.selectedImageIndex, data);
    items[&node] = item;
    if (node.grey) SetItemTextColour(item, *wxLIGHT_GREY);
    if (node.bold) SetItemBold(item, true);
    return item;
}

void wxYamahaAxkDriveTreeCtrl::onSelectionChanged(wxTreeEvent& event) {
    event.Skip();
    wxYamahaAxkTreeNode* node = nodeOf(event.GetItem());
    if (!node) return;
    frame->showNode(node);
}

// ---- the file list ----

wxYamahaAxkFileListCtrl::wxYamahaAxkFileListCtrl(wxYamahaAxkFrame* frame, wxWindowID id, const wxPoint& position,
                                                 const wxSize& size)
    : wxListCtrl(frame, id, position, size, FileListStyle, wxDefaultValidator, "listCtrl"), frame(frame) {
    SetImageList(frame->imageList.get(), wxIMAGE_LIST_SMALL);
    InsertColumn(0, "Name", wxLIST_FORMAT_LEFT);
    InsertColumn(1, "Size", wxLIST_FORMAT_RIGHT);
    // The widest size text ("999.99 MBytes") fits whatever the font; the name takes the rest.
    const int sizeWidth = std::max(SizeColumnWidth, GetTextExtent("999.99 MBytes").x + 16);
    SetColumnWidth(0, std::max(NameColumnWidth, size.x - sizeWidth - 4));
    SetColumnWidth(1, sizeWidth);
    Bind(wxEVT_LIST_ITEM_SELECTED, &wxYamahaAxkFileListCtrl::onSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &wxYamahaAxkFileListCtrl::onDeselected, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &wxYamahaAxkFileListCtrl::onActivated, this);
    Bind(wxEVT_LIST_BEGIN_DRAG, FileListDragOut(frame));
}

void wxYamahaAxkFileListCtrl::showRows(std::vector<Row> rows) {
    // No row stays selected across a refill; the old nodes may be gone.
    SetItemCount(0);
    shownRows = std::move(rows);
    SetItemCount(long(shownRows.size()));
    // The keyboard goes on from the first row: without a focused row, arrows and Enter do nothing.
    if (!shownRows.empty()) SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    Refresh();
}

wxYamahaAxkTreeNode* wxYamahaAxkFileListCtrl::nodeAt(long index) const {
    if (index < 0 || size_t(index) >= shownRows.size()) return nullptr;
    return shownRows[size_t(index)].node;
}

wxString wxYamahaAxkFileListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || size_t(item) >= shownRows.size()) return wxString();
    const Row& row = shownRows[size_t(item)];
    return column == 0 ? row.name : row.size;
}

int wxYamahaAxkFileListCtrl::OnGetItemImage(long item) const {
    if (item < 0 || size_t(item) >= shownRows.size()) return -1;
    return shownRows[size_t(item)].image;
}

wxItemAttr* wxYamahaAxkFileListCtrl::OnGetItemAttr(long item) const {
    const wxYamahaAxkTreeNode* node = nodeAt(item);
    if (!node || shownRows[size_t(item)].parentRow || (!node->grey && !node->bold)) return nullptr;
    rowAttr = wxItemAttr();
    if (node->grey) rowAttr.SetTextColour(*wxLIGHT_GREY);
    if (node->bold) rowAttr.SetFont(GetFont().Bold());
    return &rowAttr;
}

void wxYamahaAxkFileListCtrl::onSelected(wxListEvent& event) {
    event.Skip();
    wxYamahaAxkTreeNode* node = nodeAt(event.GetIndex());
    if (!node) return;
    wxBusyCursor busy;
    frame->setCurrentNode(node);
    frame->showNodePanel(node);
}

void wxYamahaAxkFileListCtrl::onDeselected(wxListEvent& event) {
    event.Skip();
    frame->parameterList->DeleteAllItems();
    frame->setCurrentNode(nullptr);
}

void wxYamahaAxkFileListCtrl::onActivated(wxListEvent& event) {
    event.Skip();
    wxYamahaAxkTreeNode* node = nodeAt(event.GetIndex());
    if (!node) return;
    wxBusyCursor busy;
    frame->prepareNode(*node);
    // Opening a node in the tree refills this list: the row and its node may go away. A
    // damaged node is opened all the same: the list shows what of it could be read.
    if (node->inTree && frame->ensureTreeItem(*node)) {
        frame->driveTree->SelectItem(frame->driveTree->itemOf(*node));
        frame->driveTree->Expand(frame->driveTree->itemOf(*node));
    }
    frame->setCurrentNode(node);
}

// ---- the parameter list ----

wxYamahaAxkParameterListCtrl::wxYamahaAxkParameterListCtrl(wxYamahaAxkFrame* frame, wxWindow* parent, wxWindowID id,
                                                           const wxPoint& position, const wxSize& size)
    : wxListCtrl(parent, id, position, size, ParameterListStyle, wxDefaultValidator, "listCtrl"), frame(frame) {
    InsertColumn(0, "Parameter", wxLIST_FORMAT_LEFT);
    InsertColumn(1, "Value", wxLIST_FORMAT_LEFT);
    SetColumnWidth(0, ParameterColumnWidth);
    SetColumnWidth(1, ValueColumnWidth);
}

}  // namespace zeth
