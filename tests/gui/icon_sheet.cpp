// SPDX-License-Identifier: MIT
// Draws every built-in icon into one PNG, to look at them side by side:
//   icon-sheet OUT.png
// Each cell shows one icon at 16, 24 and 32 pixels on white, at 16 and 24 on dark grey,
// and its 24-pixel rendering magnified four times with hard pixel edges.
//   icon-sheet --each DIR
// writes every icon as DIR/<name>.png at its own size (the pictures of the help pages;
// the window icon at 48 pixels): "AxkDELVANE_ICON_SAMPLE" becomes DIR/sample.png.

#include "gui/embedded_icons.h"
#include "gui/resources.h"
#include "tests/gui/private_display.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace zeth {

namespace {

// Renders the embedded icons through resourceBitmap, the call the program uses, and saves them as
// PNG. main picks one of two modes, starts a private X display and then wxWidgets, and passes the
// output path to the chosen mode. One mode places the icons in a grid of fixed cells on a single
// bitmap; the other writes a file for each icon. Both return the exit status, 0 or 1.
constexpr int cellWidth = 300;
constexpr int cellHeight = 130;
constexpr int cellsPerRow = 4;
// A 24-pixel icon becomes 96 pixels wide. Drawn at offset (190, 22) it ends at (286, 118), inside
// the 300 by 130 cell; a larger factor needs larger cells.
constexpr int magnification = 4;

// wxWidgets needs an application object before bitmaps can be made. No window is opened and no
// event loop runs.
class SheetApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Draws one cell with its top left corner at (left, top). The dark rectangle goes first because
// two of the renderings are painted over it.
void drawIcon(wxDC& dc, const EmbeddedIcon& icon, int left, int top) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(48, 48, 48)));
    dc.DrawRectangle(left + 4, top + 60, 56, 40);
    int x = left + 4;
    for (int side : {16, 24, 32}) {
        dc.DrawBitmap(resourceBitmap(icon.name, wxSize(side, side)).GetBitmap(wxSize(side, side)), x, top + 22, true);
        x += side + 6;
    }
    dc.DrawBitmap(resourceBitmap(icon.name, wxSize(16, 16)).GetBitmap(wxSize(16, 16)), left + 8, top + 72, true);
    dc.DrawBitmap(resourceBitmap(icon.name, wxSize(24, 24)).GetBitmap(wxSize(24, 24)), left + 30, top + 68, true);
    const wxImage big = resourceBitmap(icon.name, wxSize(24, 24))
                            .GetBitmap(wxSize(24, 24))
                            .ConvertToImage()
                            .Scale(24 * magnification, 24 * magnification, wxIMAGE_QUALITY_NEAREST);
    dc.DrawBitmap(wxBitmap(big), left + 190, top + 22, true);
    dc.SetTextForeground(*wxBLACK);
    // Skips the 16 characters of "AxkDELVANE_ICON_", leaving for example "SAMPLE".
    dc.DrawText(wxString(icon.name).Mid(16), left + 4, top + 2);
}

int drawSheet(const char* outPath) {
    // Rounds up so that a partly filled last row gets its space: 20 icons give 23 / 4 = 5 rows,
    // and 21 give 24 / 4 = 6.
    const int rows = static_cast<int>((embeddedIconCount + cellsPerRow - 1) / cellsPerRow);
    wxBitmap sheet(cellsPerRow * cellWidth, rows * cellHeight, 24);
    {
        // The inner block ends the drawing context before the sheet is converted, since a bitmap
        // should not be read while it is still selected into one.
        wxMemoryDC dc(sheet);
        dc.SetBackground(wxBrush(wxColour(250, 250, 250)));
        dc.Clear();
        dc.SetFont(wxFont(wxFontInfo(9)));
        for (std::size_t i = 0; i < embeddedIconCount; ++i) {
            const int column = static_cast<int>(i % cellsPerRow);
            const int row = static_cast<int>(i / cellsPerRow);
            drawIcon(dc, embeddedIcons[i], column * cellWidth, row * cellHeight);
        }
    }
    if (!sheet.ConvertToImage().SaveFile(outPath, wxBITMAP_TYPE_PNG)) {
        std::cerr << "Could not write " << outPath << "\n";
        return 1;
    }
    return 0;
}

int writeEach(const wxString& dir) {
    for (std::size_t i = 0; i < embeddedIconCount; ++i) {
        const wxString name = wxString(embeddedIcons[i].name).Mid(16).Lower();
        const bool isMain = name == "main";
        const int side = isMain ? 48 : sharedImageSide;  // the tools are drawn at that side too
        const wxSize size(side, side);
        const wxString path = dir + "/" + name + ".png";
        if (!resourceBitmap(embeddedIcons[i].name, size).GetBitmap(size).ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG)) {
            std::cerr << "Could not write " << path << "\n";
            return 1;
        }
    }
    return 0;
}

}  // namespace

}  // namespace zeth

// Registers the application class without generating a main, so the one below can set up the
// display first.
wxIMPLEMENT_APP_NO_MAIN(zeth::SheetApp);

int main(int argc, char** argv) {
    const bool each = argc == 3 && std::string(argv[1]) == "--each";
    if (argc != 2 && !each) {
        std::cerr << "usage: icon-sheet OUT.png | icon-sheet --each DIR\n";
        return 2;
    }
    const std::string out = argv[argc - 1];
    // Only the program name is passed on, which keeps wxWidgets from seeing this tool's own
    // arguments.
    int wxArgc = 1;
    try {
        // Has to precede wxEntryStart, which connects to the display named in DISPLAY, and it
        // outlives wxEntryCleanup because it is destroyed at the end of the try block.
        zeth::PrivateXDisplay display;
        setenv("DISPLAY", display.name().c_str(), 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        int status = 1;
        if (wxEntryStart(wxArgc, argv) && wxTheApp->CallOnInit()) {
            wxInitAllImageHandlers();
            status = each ? zeth::writeEach(out) : zeth::drawSheet(out.c_str());
            wxEntryCleanup();
        }
        return status;
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
