// SPDX-License-Identifier: MIT
#pragma once

#include <wx/string.h>

#include <functional>

#include "browse/browse_result.h"
#include "gui/tree_node.h"

class wxWindow;

namespace zeth {

// What the window's parts and background tasks ask of the window around them: the node it
// shows, the status line, boxes that tell a failure, and reads of the medium that report damaged
// data instead of stopping. The frame answers; a part never reaches into another's widgets.
class WindowServices {
public:
    // The node the panel shows, or null.
    virtual wxYamahaAxkTreeNode* shownNode() = 0;
    // Makes `node` the shown one by selecting it in `pane` (the tree or the file list); false
    // when it could not be (its data could not be read).
    virtual bool makeNodeCurrent(wxYamahaAxkTreeNode& node, wxWindow* pane) = 0;
    virtual void showStatus(const wxString& text) = 0;
    // Nothing when done; else the result's sentence in a box, captioned "Damaged data" for data
    // that could not be read and `failureCaption` otherwise.
    virtual void showResult(const wxString& failureCaption, const BrowseResult& result) = 0;
    // Runs an operation that reads the medium; damaged data is told in a box naming the node.
    // False when the operation was stopped that way.
    virtual bool guardReading(const wxYamahaAxkTreeNode* node, const std::function<void()>& operation) = 0;
    // The window the parts' own boxes belong to.
    virtual wxWindow* boxParent() = 0;

protected:
    ~WindowServices() = default;
};

}  // namespace zeth
