// SPDX-License-Identifier: MIT
#include "gui/pane_controls.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <utility>

#include "gui/drag_out.h"
#include "gui/ids.h"

namespace zeth {

namespace {

constexpr long TreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                           wxTAB_TRAVERSAL;
constexpr long FileListStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_ALIGN_LEFT | wxLC_SINGLE_SEL;
constexpr long ParameterListStyle = wxLC_VRULES | wxLC_HRULES | wxLC_REPORT | wxLC_ALIGN_LEFT | wxLC_NO_HEADER |
                                    wxLC_SINGLE_SEL;
constexpr int ColumnPadding = 12;
constexpr int LeastNameCharacters = 6;  // the Name column gives way down to a few characters and an ellipsis
constexpr size_t TextsMeasured = 16;     // of each column only the longest few texts (in bytes) are measured
constexpr int EmptyNoteMargin = 8;

// The generic list draws its rows in a child window of its own, below the column titles; it is
// the one named "panel" (measured on wx 3.2), else the list itself.
wxWindow* rowsWindowOf(wxListCtrl& list) {
    for (wxWindow* child : list.GetChildren())
        if (child->GetName() == "panel") return child;
    return &list;
}

// Shows `text` as the tooltip of `window`, or none for an empty one; unchanged, it is left alone.
void showToolTip(wxWindow& window, const wxString& text) {
    if (window.GetToolTipText() != text) window.SetToolTip(text);
}

wxListColumnFormat columnAlignment(ListColumn column) {
    return column == ListColumn::Name || column == ListColumn::Channels ? wxLIST_FORMAT_LEFT : wxLIST_FORMAT_RIGHT;
}

// The text over an empty folder's list, centred and wrapped by the toolkit's label.
class EmptyFolderNote : public wxWindow {
public:
    explicit EmptyFolderNote(wxWindow* list) : wxWindow(list, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                        wxBORDER_NONE, "emptyFolderNote") {
        SetBackgroundColour(list->GetBackgroundColour());
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetFont(GetFont());
            dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
            const wxSize size = GetClientSize();
            const wxSize extent = dc.GetTextExtent(text);
            dc.DrawText(text, std::max(EmptyNoteMargin, (size.x - extent.x) / 2), EmptyNoteMargin);
        });
    }
    wxString text;
};

// The usual widest labels: a partition's default name, a sample's name of all 16 characters, and
// the usual widest texts of a sample's row.
constexpr const char* UsualPartitionLabel = "Partition A : 'New Partition'";
constexpr const char* UsualSampleName = "Nylon Pluck Long";
constexpr int PartitionDepth = 2, SampleDepth = 5;  // below "Disk Images": image, partition, volume, folder
struct UsualText {
    ListColumn column;
    const char* text;
};
constexpr UsualText UsualSampleTexts[] = {{ListColumn::Size, "173.08 KBytes"},
                                          {ListColumn::Rate, "44100 Hz"},
                                          {ListColumn::Channels, "Channels"},
                                          {ListColumn::Length, "12.345 s"}};
constexpr int ImageRoom = 16 + 14;  // a row's icon and the gaps around it
constexpr int PaneMargin = 12;      // room for a vertical scroll bar

const wxPoint MenuBelowRow(24, 0);  // where the menu key opens a row's menu, from its top left

// Backspace and Alt+Up go to the parent; the menu key and Shift+F10 show the selected node's
// menu. In the tree and in the list alike.
bool isParentKey(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_BACK && event.GetModifiers() == wxMOD_NONE) ||
           (event.GetKeyCode() == WXK_UP && event.GetModifiers() == wxMOD_ALT);
}

bool isMenuKey(const wxKeyEvent& event) {
    return (event.GetKeyCode() == WXK_MENU && event.GetModifiers() == wxMOD_NONE) ||
           (event.GetKeyCode() == WXK_F10 && event.GetModifiers() == wxMOD_SHIFT);
}

constexpr int ParameterColumnWidth = 150, ValueColumnWidth = 170, LeastValueColumnWidth = 80;

}  // namespace

// ---- the tree ----

wxYamahaAxkDriveTreeCtrl::wxYamahaAxkDriveTreeCtrl(wxWindow* parent, wxImageList* images, Actions actions)
    : wxTreeCtrl(parent, IdDriveTree, wxDefaultPosition, wxDefaultSize, TreeStyle, wxDefaultValidator, "AxkTreeCtrl"),
      actions(std::move(actions)) {
    SetImageList(images);
    AddRoot("<root>");
    Bind(wxEVT_TREE_SEL_CHANGED, &wxYamahaAxkDriveTreeCtrl::onSelectionChanged, this);
    Bind(wxEVT_TREE_ITEM_MENU, [this](wxTreeEvent& event) {
        if (wxYamahaAxkTreeNode* node = nodeOf(event.GetItem())) this->actions.menuWanted(*node, wxDefaultPosition);
    });
    Bind(wxEVT_KEY_DOWN, &wxYamahaAxkDriveTreeCtrl::onKey, this);
    Bind(wxEVT_TREE_ITEM_ACTIVATED, [this](wxTreeEvent& event) { Toggle(event.GetItem()); });
    Bind(wxEVT_TREE_ITEM_GETTOOLTIP, &wxYamahaAxkDriveTreeCtrl::onToolTip, this);
    Bind(wxEVT_TREE_BEGIN_DRAG, &wxYamahaAxkDriveTreeCtrl::onBeginDrag, this);
    Bind(wxEVT_TREE_END_DRAG, &wxYamahaAxkDriveTreeCtrl::onEndDrag, this);
}

void wxYamahaAxkDriveTreeCtrl::onBeginDrag(wxTreeEvent& event) {
    wxYamahaAxkTreeNode* node = nodeOf(event.GetItem());
    if (!node || !actions.mayDrag || !actions.mayDrag(*node)) return;
    dragged = node;
    event.Allow();
}

// The drop is handled once the tree's own drag has ended: the drop may rebuild items.
void wxYamahaAxkDriveTreeCtrl::onEndDrag(wxTreeEvent& event) {
    wxYamahaAxkTreeNode* source = std::exchange(dragged, nullptr);
    wxYamahaAxkTreeNode* target = nodeOf(event.GetItem());
    if (!source || !target || source == target || !actions.nodeDropped) return;
    CallAfter([this, source, target] { actions.nodeDropped(*source, *target); });
}

void wxYamahaAxkDriveTreeCtrl::showLabel(const wxYamahaAxkTreeNode& node) {
    const wxTreeItemId item = itemOf(node);
    if (item.IsOk()) SetItemText(item, displayText(node.label));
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

// Where the text of an item `depth` levels below the first starts: the generic tree indents each
// level, and draws the buttons' column and an icon before the text.
int wxYamahaAxkDriveTreeCtrl::labelIndent(int depth) const {
    return int(GetIndent()) * (depth + 3) + ImageRoom;
}

int wxYamahaAxkDriveTreeCtrl::widthForUsualLabels() const {
    return std::max(labelIndent(PartitionDepth) + GetTextExtent(UsualPartitionLabel).x,
                    labelIndent(SampleDepth) + GetTextExtent(UsualSampleName).x) +
           PaneMargin;
}

void wxYamahaAxkDriveTreeCtrl::onToolTip(wxTreeEvent& event) {
    wxRect text;
    const wxTreeItemId item = event.GetItem();
    if (!item.IsOk() || !GetBoundingRect(item, text, true)) return;
    if (text.GetRight() >= GetClientSize().x) event.SetToolTip(GetItemText(item));
}

void wxYamahaAxkDriveTreeCtrl::onSelectionChanged(wxTreeEvent& event) {
    event.Skip();
    wxYamahaAxkTreeNode* node = nodeOf(event.GetItem());
    if (!node) return;
    actions.nodeSelected(node);
}

void wxYamahaAxkDriveTreeCtrl::onKey(wxKeyEvent& event) {
    const wxTreeItemId item = GetSelection();
    if (isParentKey(event)) {
        const wxTreeItemId parent = item.IsOk() ? GetItemParent(item) : wxTreeItemId();
        if (parent.IsOk() && parent != GetRootItem()) SelectItem(parent);
    } else if (isMenuKey(event)) {
        wxRect place;
        wxYamahaAxkTreeNode* node = nodeOf(item);
        if (node && GetBoundingRect(item, place, true)) actions.menuWanted(*node, place.GetBottomLeft() + MenuBelowRow);
    } else {
        event.Skip();
    }
}

void wxYamahaAxkDriveTreeCtrl::addTopNodes(std::initializer_list<wxYamahaAxkTreeNode*> tops) {
    size_t place = 0;
    for (wxYamahaAxkTreeNode* top : tops) addNodeItem(GetRootItem(), place++, *top);
}

void wxYamahaAxkDriveTreeCtrl::showChildren(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = itemOf(node);
    if (!item.IsOk()) return;
    CollapseAndReset(item);  // the items below forget their nodes as they go
    size_t place = 0;
    for (auto& child : node.childNodes)
        if (child->inTree) addNodeItem(item, place++, *child);
}

void wxYamahaAxkDriveTreeCtrl::restoreChildItems(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = itemOf(node);
    if (!item.IsOk() || ItemHasChildren(item)) return;
    for (auto& child : node.childNodes)
        if (child->inTree) return showChildren(node);
}

// The other items keep their subtrees, expanded or not; a node shown already keeps its item.
void wxYamahaAxkDriveTreeCtrl::showNewChild(wxYamahaAxkTreeNode& child) {
    wxYamahaAxkTreeNode* parent = child.parentNode;
    if (itemOf(child).IsOk() || !parent || !itemOf(*parent).IsOk()) return;
    size_t place = 0;
    for (const auto& sibling : parent->childNodes) {
        if (sibling.get() == &child) break;
        if (sibling->inTree) ++place;
    }
    addNodeItem(itemOf(*parent), place, child);
}

void wxYamahaAxkDriveTreeCtrl::removeChildItems(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = itemOf(node);
    if (item.IsOk()) CollapseAndReset(item);
}

bool wxYamahaAxkDriveTreeCtrl::ensureItem(wxYamahaAxkTreeNode& node) {
    if (itemOf(node).IsOk()) return true;
    if (!node.inTree || !node.parentNode || !ensureItem(*node.parentNode)) return false;
    showChildren(*node.parentNode);
    return itemOf(node).IsOk();
}

void wxYamahaAxkDriveTreeCtrl::markDamaged(wxYamahaAxkTreeNode& node) {
    const wxTreeItemId item = itemOf(node);
    if (item.IsOk() && GetItemTextColour(item) != *wxLIGHT_GREY) SetItemTextColour(item, *wxLIGHT_GREY);
}

void wxYamahaAxkDriveTreeCtrl::showOpenedDrive(wxYamahaAxkTreeNode& node) {
    const wxTreeItemId item = itemOf(node);
    SetItemText(item, displayText(node.label));
    SetItemImage(item, node.imageIndex);
    SetItemImage(item, node.selectedImageIndex, wxTreeItemIcon_Selected);
    SetItemBold(item, node.bold);
    SetItemHasChildren(item, !node.grey);  // its partitions are read when it is opened
    SetItemTextColour(item, node.grey ? *wxLIGHT_GREY : GetForegroundColour());
}

void wxYamahaAxkDriveTreeCtrl::selectAndExpand(wxYamahaAxkTreeNode& node) {
    wxTreeItemId item = itemOf(node);
    if (GetSelection() == item) {
        // Selecting the selected item again sends no event: show its new children directly.
        actions.nodeSelected(&node);
    } else {
        SelectItem(item);
    }
    Expand(item);
}

void wxYamahaAxkDriveTreeCtrl::selectQuietly(wxYamahaAxkTreeNode& node) {
    const wxTreeItemId item = itemOf(node);
    if (GetSelection() == item) return;
    wxEventBlocker quiet(this, wxEVT_TREE_SEL_CHANGED);
    SelectItem(item);
}

// ---- the file list ----

wxYamahaAxkFileListCtrl::wxYamahaAxkFileListCtrl(wxWindow* parent, wxImageList* images, Actions actions)
    : wxListCtrl(parent, IdFileList, wxDefaultPosition, wxDefaultSize, FileListStyle, wxDefaultValidator, "listCtrl"),
      actions(std::move(actions)) {
    SetImageList(images, wxIMAGE_LIST_SMALL);
    setColumns({ListColumn::Name, ListColumn::Size});
    auto* note = new EmptyFolderNote(this);
    note->Hide();
    emptyNote = note;
    Bind(wxEVT_LIST_ITEM_SELECTED, &wxYamahaAxkFileListCtrl::onSelected, this);
    Bind(wxEVT_LIST_ITEM_DESELECTED, &wxYamahaAxkFileListCtrl::onDeselected, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &wxYamahaAxkFileListCtrl::onActivated, this);
    Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &wxYamahaAxkFileListCtrl::onRightClick, this);
    Bind(wxEVT_KEY_DOWN, &wxYamahaAxkFileListCtrl::onKey, this);
    Bind(wxEVT_LIST_COL_CLICK, &wxYamahaAxkFileListCtrl::onColumnClick, this);
    Bind(wxEVT_LIST_COL_END_DRAG, &wxYamahaAxkFileListCtrl::onColumnResized, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        fitNameColumn();
        placeEmptyText();
    });
    rowsWindow()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        showCutNameAt(event.GetPosition());
    });
}

wxWindow* wxYamahaAxkFileListCtrl::rowsWindow() { return rowsWindowOf(*this); }

int wxYamahaAxkFileListCtrl::widthForUsualRows() const {
    const int padded = ImageRoom + ColumnPadding + PaneMargin;
    int samples = GetTextExtent(UsualSampleName).x + padded;
    for (const UsualText& usual : UsualSampleTexts)
        samples += std::max(GetTextExtent(usual.text).x, GetTextExtent(columnTitle(usual.column)).x) + ColumnPadding;
    const int partitions = GetTextExtent(UsualPartitionLabel).x + padded + GetTextExtent(UsualSampleTexts[0].text).x +
                           ColumnPadding;
    return std::max(samples, partitions);
}

// `place` is in the rows' window; the tooltip goes when the name under the mouse is whole.
void wxYamahaAxkFileListCtrl::showCutNameAt(const wxPoint& place) {
    int flags = 0;
    const long row = HitTest(place, flags);
    const bool cut = row >= 0 && size_t(row) < shownRows.size() && !columns.empty() &&
                     place.x < GetColumnWidth(0) &&
                     GetTextExtent(shownRows[size_t(row)].shownName).x + ImageRoom + ColumnPadding > GetColumnWidth(0);
    showToolTip(*rowsWindow(), cut ? shownRows[size_t(row)].shownName : wxString());
}

void wxYamahaAxkFileListCtrl::setColumns(const std::vector<ListColumn>& wanted) {
    if (wanted == columns) return;
    DeleteAllColumns();
    columns = wanted;
    for (size_t i = 0; i < columns.size(); ++i)
        InsertColumn(long(i), columnTitle(columns[i]), columnAlignment(columns[i]));
}

// The title or the widest text shown, whichever is wider. Digits are about as wide as each
// other, so the longest texts are the widest; only those are measured, for a quick listing.
int wxYamahaAxkFileListCtrl::neededWidth(ListColumn column) const {
    std::vector<const std::string*> texts;
    texts.reserve(shownRows.size());
    for (const Row& row : shownRows) texts.push_back(&row.text(column));
    const size_t measured = std::min(texts.size(), TextsMeasured);
    std::partial_sort(texts.begin(), texts.begin() + long(measured), texts.end(),
                      [](const std::string* a, const std::string* b) { return a->size() > b->size(); });
    int widest = GetTextExtent(columnTitle(column)).x;
    for (size_t i = 0; i < measured; ++i) widest = std::max(widest, GetTextExtent(displayText(*texts[i])).x);
    return widest + ColumnPadding;
}

int wxYamahaAxkFileListCtrl::columnWidth(ListColumn column) const {
    const auto chosen = chosenWidths.find(column);
    return chosen != chosenWidths.end() ? chosen->second : neededWidth(column);
}

void wxYamahaAxkFileListCtrl::keepColumnWidths(std::map<ListColumn, int> widths) {
    chosenWidths = std::move(widths);
    for (size_t i = 1; i < columns.size(); ++i) SetColumnWidth(long(i), columnWidth(columns[i]));
    fitNameColumn();
}

// The header reports the drag's end before the column takes its new width: read it afterwards.
void wxYamahaAxkFileListCtrl::onColumnResized(wxListEvent& event) {
    event.Skip();
    const int index = event.GetColumn();
    if (index < 0 || size_t(index) >= columns.size()) return;
    CallAfter([this, index, column = columns[size_t(index)]] {
        if (size_t(index) < columns.size() && columns[size_t(index)] == column)
            chosenWidths[column] = GetColumnWidth(index);
    });
}

// The other columns keep what they need (or what the user gave them); Name takes the rest, its
// long names ending in an ellipsis when the pane is narrow, whole once it is wide enough. A Name
// column the user sized keeps its width.
void wxYamahaAxkFileListCtrl::fitNameColumn() {
    if (columns.empty()) return;
    const auto chosen = chosenWidths.find(ListColumn::Name);
    if (chosen != chosenWidths.end()) {
        SetColumnWidth(0, chosen->second);
        return;
    }
    int others = 0;
    for (size_t i = 1; i < columns.size(); ++i) others += GetColumnWidth(long(i));
    const int room = GetClientSize().x - others - 4;
    SetColumnWidth(0, std::max(GetCharWidth() * LeastNameCharacters, room));
}

void wxYamahaAxkFileListCtrl::showRows(std::vector<Row> rows, std::vector<ListColumn> wanted,
                                       const wxString& emptyText) {
    // No row stays selected across a refill; the old nodes may be gone.
    SetItemCount(0);
    shownRows = std::move(rows);
    if (std::find(wanted.begin(), wanted.end(), sortedBy) == wanted.end()) {
        sortedBy = ListColumn::Name;
        ascending = true;
    }
    setColumns(wanted);
    // The rows come in the tree's order, which is the Name column's, ascending.
    if (sortedBy != ListColumn::Name || !ascending) sortListRows(shownRows, sortedBy, ascending);
    for (size_t i = 1; i < columns.size(); ++i) SetColumnWidth(long(i), columnWidth(columns[i]));
    fitNameColumn();
    ShowSortIndicator(int(std::find(columns.begin(), columns.end(), sortedBy) - columns.begin()), ascending);
    SetItemCount(long(shownRows.size()));
    // The keyboard goes on from the first row: without a focused row, arrows and Enter do nothing.
    if (!shownRows.empty()) SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
    static_cast<EmptyFolderNote*>(emptyNote)->text = emptyText;
    placeEmptyText();
    Refresh();
}

void wxYamahaAxkFileListCtrl::placeEmptyText() {
    const wxString text = emptyFolderText();
    emptyNote->Show(!text.empty());
    if (text.empty()) return;
    // Below the ".." row, when there is one; the rows start under the column headers.
    wxRect rowArea;
    int top = GetCharHeight() * 2 + 8;
    if (!shownRows.empty() && GetItemRect(long(shownRows.size()) - 1, rowArea)) top = rowArea.GetBottom() + 1;
    const wxSize client = GetClientSize();
    emptyNote->SetSize(0, top, client.x, std::max(0, client.y - top));
    emptyNote->Refresh();
}

wxString wxYamahaAxkFileListCtrl::emptyFolderText() const {
    const bool onlyParent = shownRows.empty() || (shownRows.size() == 1 && shownRows[0].parentRow);
    return onlyParent ? static_cast<EmptyFolderNote*>(emptyNote)->text : wxString();
}

void wxYamahaAxkFileListCtrl::sortBy(ListColumn column, bool up) {
    if (std::find(columns.begin(), columns.end(), column) == columns.end()) return;
    sortedBy = column;
    ascending = up;
    // The selected row stays selected: the selection is the node, not its place.
    const long selected = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    const wxYamahaAxkTreeNode* selectedNode = nodeAt(selected);
    sortListRows(shownRows, sortedBy, ascending);
    ShowSortIndicator(int(std::find(columns.begin(), columns.end(), sortedBy) - columns.begin()), ascending);
    if (selectedNode) {
        wxEventBlocker quiet(this, wxEVT_LIST_ITEM_SELECTED);
        for (size_t i = 0; i < shownRows.size(); ++i) {
            const bool isSelected = shownRows[i].node == selectedNode && !shownRows[i].parentRow;
            SetItemState(long(i), isSelected ? wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED : 0,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            if (isSelected) EnsureVisible(long(i));
        }
    }
    Refresh();
}

void wxYamahaAxkFileListCtrl::showChildrenOf(wxYamahaAxkTreeNode& folder, const wxString& emptyText) {
    std::vector<ListColumn> wanted = listColumnsFor(folder);
    const bool sampleColumns = wanted.size() > 2;
    std::vector<Row> rows;
    rows.reserve(folder.childNodes.size() + 1);
    auto addRow = [&rows](ListRow values, int image) {
        Row row;
        static_cast<ListRow&>(row) = std::move(values);
        row.shownName = displayText(row.name);
        row.image = image;
        rows.push_back(std::move(row));
    };
    if (folder.parentNode) addRow(parentListRow(*folder.parentNode), ImageParentFolder);
    for (auto& child : folder.childNodes) addRow(listRowFor(*child, sampleColumns), child->imageIndex);
    showRows(std::move(rows), std::move(wanted), emptyText);
}

void wxYamahaAxkFileListCtrl::letRowsBeDragged(WindowServices& window, wxYamahaAxkPanelPane& panel) {
    Bind(wxEVT_LIST_BEGIN_DRAG, FileListDragOut(*this, window, panel));
}

void wxYamahaAxkFileListCtrl::onColumnClick(wxListEvent& event) {
    const int index = event.GetColumn();
    if (index < 0 || size_t(index) >= columns.size()) return;
    const ListColumn clicked = columns[size_t(index)];
    sortBy(clicked, clicked == sortedBy ? !ascending : true);
}

wxYamahaAxkTreeNode* wxYamahaAxkFileListCtrl::nodeAt(long index) const {
    if (index < 0 || size_t(index) >= shownRows.size()) return nullptr;
    return shownRows[size_t(index)].node;
}

wxString wxYamahaAxkFileListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || size_t(item) >= shownRows.size()) return wxString();
    const Row& row = shownRows[size_t(item)];
    if (column < 0 || size_t(column) >= columns.size()) return wxString();
    if (columns[size_t(column)] == ListColumn::Name) return row.shownName;
    return wxString::FromUTF8(row.text(columns[size_t(column)]));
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
    actions.rowSelected(*node);
}

void wxYamahaAxkFileListCtrl::onDeselected(wxListEvent& event) {
    event.Skip();
    actions.rowDeselected();
}

void wxYamahaAxkFileListCtrl::onActivated(wxListEvent& event) {
    event.Skip();
    openRow(event.GetIndex());
}

void wxYamahaAxkFileListCtrl::onRightClick(wxListEvent& event) {
    const long row = event.GetIndex();
    if (row < 0 || size_t(row) >= shownRows.size() || shownRows[size_t(row)].parentRow) return;
    actions.menuWanted(*nodeAt(row), wxDefaultPosition);
}

void wxYamahaAxkFileListCtrl::onKey(wxKeyEvent& event) {
    if (isParentKey(event)) {
        openParent();
    } else if (isMenuKey(event)) {
        const long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
        wxRect place;
        if (row < 0 || shownRows[size_t(row)].parentRow || !GetItemRect(row, place)) return;
        actions.menuWanted(*nodeAt(row), place.GetBottomLeft() + MenuBelowRow);
    } else {
        event.Skip();
    }
}

void wxYamahaAxkFileListCtrl::openParent() {
    if (!shownRows.empty() && shownRows[0].parentRow) openRow(0);
}

wxYamahaAxkTreeNode* wxYamahaAxkFileListCtrl::listedFolder() const {
    for (const Row& row : shownRows)
        if (!row.parentRow && row.node) return row.node->parentNode;
    return actions.treeSelection();
}

// Back in the parent's list, the folder just left is the selected row, as in a file manager.
void wxYamahaAxkFileListCtrl::selectRowOf(const wxYamahaAxkTreeNode* node) {
    for (size_t i = 0; i < shownRows.size(); ++i) {
        if (shownRows[i].parentRow || shownRows[i].node != node) continue;
        SetItemState(long(i), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        EnsureVisible(long(i));
        return;
    }
}

void wxYamahaAxkFileListCtrl::openRow(long index) {
    wxYamahaAxkTreeNode* node = nodeAt(index);
    if (!node) return;
    if (shownRows[size_t(index)].parentRow) {
        const wxYamahaAxkTreeNode* cameFrom = listedFolder();
        openWithBusyCursor(*node);
        return selectRowOf(cameFrom);
    }
    openWithBusyCursor(*node);
}

void wxYamahaAxkFileListCtrl::openWithBusyCursor(wxYamahaAxkTreeNode& node) {
    wxBusyCursor busy;
    actions.nodeOpened(node);
}

void wxYamahaAxkFileListCtrl::selectRowOfNode(const wxYamahaAxkTreeNode& node) {
    for (size_t row = 0; row < shownRows.size(); ++row) {
        if (shownRows[row].node != &node || shownRows[row].parentRow) continue;
        if (GetItemState(long(row), wxLIST_STATE_SELECTED) == 0)
            SetItemState(long(row), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                         wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        return;
    }
}

// ---- the parameter list ----

wxYamahaAxkParameterListCtrl::wxYamahaAxkParameterListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                                           const wxSize& size)
    : wxListCtrl(parent, id, position, size, ParameterListStyle, wxDefaultValidator, "listCtrl") {
    InsertColumn(0, "Parameter", wxLIST_FORMAT_LEFT);
    InsertColumn(1, "Value", wxLIST_FORMAT_LEFT);
    SetColumnWidth(0, ParameterColumnWidth);
    SetColumnWidth(1, ValueColumnWidth);
    // The values take the panel's width: no empty third strip on a wide panel, no scroll bar on a narrow one.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        SetColumnWidth(1, std::max(LeastValueColumnWidth, GetClientSize().x - GetColumnWidth(0)));
    });
    rowsWindowOf(*this)->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        showCutValueAt(event.GetPosition());
    });
}

// A value the narrow panel cuts shows whole as a tooltip while the mouse is over its row.
void wxYamahaAxkParameterListCtrl::showCutValueAt(const wxPoint& place) {
    int flags = 0;
    const long row = HitTest(place, flags);
    const wxString value = row >= 0 ? GetItemText(row, 1) : wxString();
    const bool cut = !value.empty() && GetTextExtent(value).x + ColumnPadding > GetColumnWidth(1);
    showToolTip(*rowsWindowOf(*this), cut ? value : wxString());
}

void wxYamahaAxkParameterListCtrl::fitLabelColumn() {
    int widest = 0;
    for (long i = 0; i < GetItemCount(); ++i) widest = std::max(widest, GetTextExtent(GetItemText(i, 0)).x);
    SetColumnWidth(0, widest > 0 ? std::min(ParameterColumnWidth, widest + ColumnPadding) : ParameterColumnWidth);
    SetColumnWidth(1, std::max(LeastValueColumnWidth, GetClientSize().x - GetColumnWidth(0)));
}

}  // namespace zeth
