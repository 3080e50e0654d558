// SPDX-License-Identifier: MIT
#include "gui/file_drop.h"

#include <wx/dnd.h>

#include <string>
#include <vector>

#include "gui/frame.h"
#include "gui/tree_node.h"

namespace zeth {

namespace {

int ownDrags = 0;  // drags start and end on the GUI thread

class FileDrop : public wxFileDropTarget {
public:
    // `tree`: the tree pane, whose new media take files dropped on them; null elsewhere.
    FileDrop(wxYamahaAxkFrame& frame, wxYamahaAxkDriveTreeCtrl* tree) : frame(frame), tree(tree) {}

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult wanted) override {
        return OwnDragUnderWay::now() ? wxDragNone : wxFileDropTarget::OnEnter(x, y, wanted);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult wanted) override {
        return OwnDragUnderWay::now() ? wxDragNone : wxFileDropTarget::OnDragOver(x, y, wanted);
    }
    bool OnDrop(wxCoord x, wxCoord y) override { return !OwnDragUnderWay::now() && wxFileDropTarget::OnDrop(x, y); }

    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override {
        if (OwnDragUnderWay::now()) return false;
        std::vector<std::string> dropped;
        for (const wxString& file : files) dropped.push_back(fileSystemPath(file));
        wxYamahaAxkTreeNode* target = tree ? tree->nodeOf(tree->HitTest(wxPoint(x, y))) : nullptr;
        // The drop ends before any message box opens, so the file manager is not kept waiting.
        frame.CallAfter([&frame = frame, dropped, target] {
            if (target && frame.takesDroppedFiles(*target)) return void(frame.dropFiles(*target, dropped));
            for (const std::string& file : dropped) frame.openFile(file);
        });
        return !files.empty();
    }

private:
    wxYamahaAxkFrame& frame;
    wxYamahaAxkDriveTreeCtrl* tree;
};

}  // namespace

OwnDragUnderWay::OwnDragUnderWay() { ++ownDrags; }
OwnDragUnderWay::~OwnDragUnderWay() { --ownDrags; }
bool OwnDragUnderWay::now() { return ownDrags > 0; }

void acceptDroppedFiles(wxYamahaAxkFrame& frame) {
    // Each window owns its drop target; a drop on a pane would not reach the frame's.
    frame.SetDropTarget(new FileDrop(frame, nullptr));
    frame.tree().SetDropTarget(new FileDrop(frame, &frame.tree()));
    frame.list().SetDropTarget(new FileDrop(frame, nullptr));
}

}  // namespace zeth
