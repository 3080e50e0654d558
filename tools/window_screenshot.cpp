// SPDX-License-Identifier: MIT
// Shows the real window browsing a disk with a sample selected, then photographs the screen
// with ImageMagick's `import`: the picture in the README. Run through tools/make-screenshot,
// which gives it a display of its own.
//
//   window-screenshot DISK.bin "A/VOLUME/Samples/NAME" OUT.png [--maximised]

#include <wx/app.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cstdio>
#include <string>

#include "browse/node_path.h"
#include "gui/frame.h"
#include "image/unexpected_error.h"

namespace {

class ScreenshotApp : public wxApp {
public:
    bool OnInit() override {
        const bool maximised = argc == 5 && argv[4] == "--maximised";
        if (argc != 4 && !maximised) {
            std::fprintf(stderr, "usage: window-screenshot DISK.bin NODE-PATH OUT.png [--maximised]\n");
            return false;
        }
        auto* frame = new zeth::wxYamahaAxkFrame(nullptr, wxID_ANY, "A5000 Delvane", wxDefaultPosition,
                                                 wxSize(-1, 600), wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
        SetTopWindow(frame);
        frame->Show(true);
        if (maximised) {
            frame->Maximize(true);
            // Without a window manager nothing maximises: the window then covers the screen itself.
            frame->SetSize(wxRect(wxPoint(0, 0), wxGetDisplaySize()));
        }
        frame->refreshDrives();
        if (frame->openFile(std::string(argv[1].fn_str())) != 0) return false;
        showSample(*frame, std::string(argv[2].utf8_str()));
        output = argv[3];
        timer.Bind(wxEVT_TIMER, [this, frame](wxTimerEvent&) {
            wxExecute("import -window root " + output, wxEXEC_SYNC);
            frame->Close(true);
        });
        timer.StartOnce(1500);  // time for the window to be drawn
        return true;
    }

private:
    // Opens the sample's folder in the tree and selects the sample's row, as a user would.
    static void showSample(zeth::wxYamahaAxkFrame& frame, const std::string& nodePath) {
        const zeth::Outcome<zeth::BrowseNode*> found = zeth::resolveNodePath(*frame.browsing().imagesNode().childNodes.back(), nodePath);
        if (!found.ok() || !found.value->parentNode) return;
        zeth::BrowseNode& folder = *found.value->parentNode;
        if (!frame.tree().ensureItem(folder)) return;
        frame.tree().SelectItem(frame.tree().itemOf(folder));
        frame.tree().Expand(frame.tree().itemOf(folder));
        for (long row = 0; row < frame.list().GetItemCount(); ++row)
            if (frame.list().nodeAt(row) == found.value)
                frame.list().SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                             wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }

    wxTimer timer;
    wxString output;
};

}  // namespace

wxIMPLEMENT_APP(ScreenshotApp);
