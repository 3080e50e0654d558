// SPDX-License-Identifier: MIT
#pragma once

// The program's built-in pictures, looked up by resource name ("AxkDELVANE_ICON_SAMPLE"):
// SVG drawings carried inside the executable, rendered sharp at whatever size is asked.

#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>
#include <wx/imaglist.h>

#include <array>
#include <memory>
#include <string>

#include "browse/browse_node.h"

namespace zeth {

// The shared image list holds the pictures of the browsing nodes (NodeImage), in that order.
constexpr int sharedImageCount = 18;
constexpr int sharedImageSide = 24;           // pixels, width and height
constexpr int toolBitmapSide = 24;            // the tool bar's tools
constexpr int windowIconSide = 32;            // the window icon

// Resource names of the shared images, in list order.
extern const std::array<const char*, sharedImageCount> sharedImageNames;

constexpr const char* refreshToolName = "AxkDELVANE_ICON_REFRESH";
// The tool bar's other pictures.
constexpr std::array<const char*, 6> toolNames = {
    "AxkDELVANE_ICON_OPENIMAGE", "AxkDELVANE_ICON_SAVEIMAGE",        "AxkDELVANE_ICON_EXPORTWAV",
    "AxkDELVANE_ICON_LISTEN",    "AxkDELVANE_ICON_EXPORTINSTRUMENT", "AxkDELVANE_ICON_EXPORTALL"};
constexpr const char* mainIconName = "AxkDELVANE_ICON_MAIN";


// The SVG text of a resource, or null when there is no resource of that name.
const char* svgResource(const std::string& name);

// A resource's drawing, rendered at `size` by default (and sharply at any other size the
// toolkit asks for). An unknown name gives an empty bundle (IsOk() false).
wxBitmapBundle resourceBitmap(const std::string& name, wxSize size);

// A resource as an icon of the given side, e.g. the window icon; an unknown name gives an
// icon that is not IsOk().
wxIcon resourceIcon(const std::string& name, int side);

// The window icon at the sizes a desktop asks for (16, 24, 32, 48, 64, 128 pixels).
wxIconBundle mainIconBundle();

// The shared image list: the 18 images above at 24 x 24 pixels, in list order, with masks
// enabled. The caller owns it; the tree and the file list only borrow it (SetImageList).
std::unique_ptr<wxImageList> makeSharedImageList();

}  // namespace zeth
