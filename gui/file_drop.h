// SPDX-License-Identifier: MIT
#pragma once

// Image and archive files dropped onto the window open as if named on its command line
// ("Open with").

namespace zeth {

class wxYamahaAxkFrame;

// Makes the frame and its panes take dropped files.
void acceptDroppedFiles(wxYamahaAxkFrame& frame);

}  // namespace zeth
