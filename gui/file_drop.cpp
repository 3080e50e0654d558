// SPDX-License-Identifier: MIT
#include "gui/file_drop.h"

#include <wx/dnd.h>

#include "gui/frame.h"
#include "gui/tree_node.h"

namespace zeth {

namespace {

int ownDrags = 0;  // drags start and end on the GUI thread

class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(wxYamahaAxkFrame& frame) : frame(frame) {}

    wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult wanted) override {
        return OwnDragUnderWay::now() ? wxDragNone : wxFileDropTarget::OnEnter(x, y, wanted);
    }
    wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult wanted) override {
        return OwnDragUnderWay::now() ? wxDragNone : wxFileDropTarget::OnDragOver(x, y, wanted);
    }
    bool OnDrop(wxCoord x, wxCoord y) override { return !OwnDragUnderWay::now() && wxFileDropTarget::OnDrop(x, y); }

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
        if (OwnDragUnderWay::now()) return false;
        // The drop ends before any message box opens, so the file manager is not kept waiting.
        const wxArrayString dropped = files;
        frame.CallAfter([&frame = frame, dropped] {
            for (const wxString& file : dropped) frame.openFile(fileSystemPath(file));
        });
        return !files.empty();
    }

private:
    wxYamahaAxkFrame& frame;
};

}  // namespace

OwnDragUnderWay::OwnDragUnderWay() { ++ownDrags; }
OwnDragUnderWay::~OwnDragUnderWay() { --ownDrags; }
bool OwnDragUnderWay::now() { return ownDrags > 0; }

void acceptDroppedFiles(wxYamahaAxkFrame& frame) {
    // Each window owns its drop target; a drop on a pane would not reach the frame's.
    frame.SetDropTarget(new FileDrop(frame));
    frame.tree().SetDropTarget(new FileDrop(frame));
    frame.list().SetDropTarget(new FileDrop(frame));
}

}  // namespace zeth
