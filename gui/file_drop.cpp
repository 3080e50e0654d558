// SPDX-License-Identifier: MIT
#include "gui/file_drop.h"

#include <wx/dnd.h>

#include "gui/frame.h"
#include "gui/tree_node.h"

namespace zeth {

namespace {

class FileDrop : public wxFileDropTarget {
public:
    explicit FileDrop(wxYamahaAxkFrame& frame) : frame(frame) {}

    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) override {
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

void acceptDroppedFiles(wxYamahaAxkFrame& frame) {
    // Each window owns its drop target; a drop on a pane would not reach the frame's.
    frame.SetDropTarget(new FileDrop(frame));
    frame.driveTree->SetDropTarget(new FileDrop(frame));
    frame.fileList->SetDropTarget(new FileDrop(frame));
}

}  // namespace zeth
