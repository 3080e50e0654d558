// SPDX-License-Identifier: MIT
#pragma once

// Image and archive files dropped onto the window open as if named on its command line
// ("Open with"); audio and instrument files dropped on a new medium in the tree go into it.

namespace zeth {

class wxYamahaAxkFrame;

// Makes the frame and its panes take dropped files.
void acceptDroppedFiles(wxYamahaAxkFrame& frame);

// Held while a drag this window started is under way: released over the window itself, it
// does nothing (its files are the window's own samples, not media to open).
class OwnDragUnderWay {
public:
    OwnDragUnderWay();
    ~OwnDragUnderWay();
    OwnDragUnderWay(const OwnDragUnderWay&) = delete;
    OwnDragUnderWay& operator=(const OwnDragUnderWay&) = delete;

    static bool now();
};

}  // namespace zeth
