// SPDX-License-Identifier: MIT
// The keys and clicks the tree and the file list handle themselves, away from any window around
// them: going up, opening and closing, and the menu key and right click, which the pane hands on
// as a request for the node's menu.

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/imaglist.h>

#include <memory>
#include <string>
#include <vector>

#include "browse/browse_node.h"
#include "gui/pane_controls.h"
#include "gui/resources.h"
#include "tests/gui/gui_test.h"

namespace zeth {
namespace {

// A key with its modifiers, named for the trace.
struct KeyCase {
    const char* name;
    int code;
    int modifiers;
};

// A node's menu the pane asked for, and where.
struct MenuWanted {
    std::string label;
    bool atMouse = false;  // wxDefaultPosition: at the mouse, as a right click asks
};

wxKeyEvent keyDown(int code, int modifiers) {
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = code;
    key.m_altDown = (modifiers & wxMOD_ALT) != 0;
    key.m_shiftDown = (modifiers & wxMOD_SHIFT) != 0;
    return key;
}

// "Top" > "Middle" > "Bottom" in a tree of its own, in a bare frame; the actions note what is
// asked of the window.
class PaneKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        top = BrowseNode::makePlain("Top", ImageFile, ImageFile);
        middle = addChildNode(*top, BrowseNode::makePlain("Middle", ImageFile, ImageFile));
        bottom = addChildNode(*middle, BrowseNode::makePlain("Bottom", ImageFile, ImageFile));
        middle->inTree = bottom->inTree = true;
        host = new wxFrame(nullptr, wxID_ANY, "host");
        images = makeSharedImageList();
        wxYamahaAxkDriveTreeCtrl::Actions actions;
        actions.nodeSelected = [this](wxYamahaAxkTreeNode* node) { selected.push_back(node->label); };
        actions.menuWanted = [this](wxYamahaAxkTreeNode& node, const wxPoint& place) {
            menus.push_back({node.label, place == wxDefaultPosition});
        };
        tree = new wxYamahaAxkDriveTreeCtrl(host, images.get(), std::move(actions));
        tree->addTopNodes({top.get()});
        tree->showChildren(*top);
        tree->showChildren(*middle);
        host->SetSize(400, 300);
        host->Show();
        processPendingEvents();
    }
    void TearDown() override {
        host->Destroy();
        processPendingEvents();
    }
    // Sends the key to the tree; true when the tree kept it.
    bool press(int code, int modifiers) {
        wxKeyEvent key = keyDown(code, modifiers);
        key.SetEventObject(tree);
        const bool kept = tree->GetEventHandler()->ProcessEvent(key) && !key.GetSkipped();
        processPendingEvents();
        return kept;
    }
    std::string selectedLabel() const {
        const wxYamahaAxkTreeNode* node = tree->selectedNode();
        return node ? node->label : "";
    }

    std::unique_ptr<BrowseNode> top;
    BrowseNode* middle = nullptr;
    BrowseNode* bottom = nullptr;
    wxFrame* host = nullptr;
    std::unique_ptr<wxImageList> images;
    wxYamahaAxkDriveTreeCtrl* tree = nullptr;
    std::vector<std::string> selected;
    std::vector<MenuWanted> menus;
};

TEST_F(PaneKeysTest, TheTreeGoesUpOnBackspaceAndAltUpButNotAboveTheTop) {
    const KeyCase cases[] = {{"Backspace", WXK_BACK, wxMOD_NONE}, {"Alt+Up", WXK_UP, wxMOD_ALT}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree->SelectItem(tree->itemOf(*bottom));
        selected.clear();
        EXPECT_TRUE(press(c.code, c.modifiers));
        EXPECT_EQ("Middle", selectedLabel());
        EXPECT_TRUE(press(c.code, c.modifiers));
        EXPECT_EQ("Top", selectedLabel());
        EXPECT_TRUE(press(c.code, c.modifiers));  // the hidden root is never selected
        EXPECT_EQ("Top", selectedLabel());
        EXPECT_EQ((std::vector<std::string>{"Middle", "Top"}), selected);
        EXPECT_TRUE(menus.empty());
    }
}

TEST_F(PaneKeysTest, TheTreeAsksForTheSelectedNodesMenuBelowItsItem) {
    const KeyCase cases[] = {{"Menu", WXK_MENU, wxMOD_NONE}, {"Shift+F10", WXK_F10, wxMOD_SHIFT}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        tree->SelectItem(tree->itemOf(*middle));
        menus.clear();
        EXPECT_TRUE(press(c.code, c.modifiers));
        ASSERT_EQ(1u, menus.size());
        EXPECT_EQ("Middle", menus[0].label);
        EXPECT_FALSE(menus[0].atMouse);  // under the item, where the keyboard user looks
    }
    // Other keys go on to the tree's own handling, untouched.
    menus.clear();
    EXPECT_FALSE(press(WXK_F10, wxMOD_NONE));
    EXPECT_FALSE(press(WXK_SPACE, wxMOD_NONE));
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ("Middle", selectedLabel());
}

TEST_F(PaneKeysTest, TheTreeOpensAndClosesAnActivatedItemAndAsksForARightClickedNodesMenu) {
    const wxTreeItemId item = tree->itemOf(*middle);
    tree->Collapse(item);
    wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree, item);
    tree->GetEventHandler()->ProcessEvent(activated);
    EXPECT_TRUE(tree->IsExpanded(item));
    tree->GetEventHandler()->ProcessEvent(activated);
    EXPECT_FALSE(tree->IsExpanded(item));

    wxTreeEvent rightClick(wxEVT_TREE_ITEM_MENU, tree, tree->itemOf(*bottom));
    tree->GetEventHandler()->ProcessEvent(rightClick);
    ASSERT_EQ(1u, menus.size());
    EXPECT_EQ("Bottom", menus[0].label);
    EXPECT_TRUE(menus[0].atMouse);
}

// The list of "Middle": a ".." row, then "Bottom".
class ListKeysTest : public PaneKeysTest {
protected:
    void SetUp() override {
        PaneKeysTest::SetUp();
        wxYamahaAxkFileListCtrl::Actions actions;
        actions.rowSelected = [this](wxYamahaAxkTreeNode& node) { selected.push_back(node.label); };
        actions.rowDeselected = [] {};
        actions.nodeOpened = [this](wxYamahaAxkTreeNode& node) { opened.push_back(node.label); };
        actions.treeSelection = [this] { return middle; };
        actions.menuWanted = [this](wxYamahaAxkTreeNode& node, const wxPoint& place) {
            menus.push_back({node.label, place == wxDefaultPosition});
        };
        list = new wxYamahaAxkFileListCtrl(host, images.get(), std::move(actions));
        list->SetSize(0, 0, 400, 200);
        list->showChildrenOf(*middle, "");
        processPendingEvents();
    }
    bool pressInList(int code, int modifiers) {
        wxKeyEvent key = keyDown(code, modifiers);
        key.SetEventObject(list);
        const bool kept = list->GetEventHandler()->ProcessEvent(key) && !key.GetSkipped();
        processPendingEvents();
        return kept;
    }
    void selectRow(long row) {
        list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                           wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    void rightClick(long row) {
        wxListEvent click(wxEVT_LIST_ITEM_RIGHT_CLICK, list->GetId());
        click.SetEventObject(list);
        click.m_itemIndex = row;
        list->GetEventHandler()->ProcessEvent(click);
    }

    wxYamahaAxkFileListCtrl* list = nullptr;
    std::vector<std::string> opened;
};

TEST_F(ListKeysTest, TheListAsksForTheMenuOfAChildsRowButNotOfTheParentRow) {
    ASSERT_EQ(2u, list->rows().size());
    ASSERT_TRUE(list->rows()[0].parentRow);
    selectRow(1);
    EXPECT_EQ((std::vector<std::string>{"Bottom"}), selected);
    const KeyCase cases[] = {{"Menu", WXK_MENU, wxMOD_NONE}, {"Shift+F10", WXK_F10, wxMOD_SHIFT}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        menus.clear();
        selectRow(1);
        EXPECT_TRUE(pressInList(c.code, c.modifiers));
        ASSERT_EQ(1u, menus.size());
        EXPECT_EQ("Bottom", menus[0].label);
        EXPECT_FALSE(menus[0].atMouse);
        selectRow(0);
        EXPECT_TRUE(pressInList(c.code, c.modifiers));  // ".." has no menu
        EXPECT_EQ(1u, menus.size());
    }
    menus.clear();
    rightClick(0);
    EXPECT_TRUE(menus.empty());
    rightClick(1);
    ASSERT_EQ(1u, menus.size());
    EXPECT_EQ("Bottom", menus[0].label);
    EXPECT_TRUE(menus[0].atMouse);
    EXPECT_TRUE(opened.empty());
}

TEST_F(ListKeysTest, TheListOpensTheParentOnBackspaceAndAltUp) {
    const KeyCase cases[] = {{"Backspace", WXK_BACK, wxMOD_NONE}, {"Alt+Up", WXK_UP, wxMOD_ALT}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        EXPECT_TRUE(pressInList(c.code, c.modifiers));
        EXPECT_EQ((std::vector<std::string>{"Top"}), opened);
    }
    opened.clear();
    EXPECT_FALSE(pressInList(WXK_UP, wxMOD_NONE));  // the list's own
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(menus.empty());
}

}  // namespace
}  // namespace zeth
