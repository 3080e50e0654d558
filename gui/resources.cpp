// SPDX-License-Identifier: MIT
#include "gui/resources.h"

#include "gui/embedded_icons.h"

#include <wx/image.h>

#include <cstring>

namespace zeth {

// Turns embedded SVG drawings into bitmaps, icons and the shared image list. Each drawing is
// fetched by svgResource() and rendered through resourceBitmap(), where an unknown name becomes an
// empty bundle rather than an error; the window icon then leaves that size out, and the image list
// puts a transparent picture in its place. A name's position here is its index in that list.
const std::array<const char*, sharedImageCount> sharedImageNames = {
    "AxkDELVANE_ICON_MYCOMPUTER", "AxkDELVANE_ICON_FLOPPY",       "AxkDELVANE_ICON_HARDDRIVE",
    "AxkDELVANE_ICON_CDROM",      "AxkDELVANE_ICON_REMOVABLE",    "AxkDELVANE_ICON_REMOTE",
    "AxkDELVANE_ICON_OPENFOLDER", "AxkDELVANE_ICON_CLOSEDFOLDER", "AxkDELVANE_ICON_FILE",
    "AxkDELVANE_ICON_PARTITION",  "AxkDELVANE_ICON_VOLUME",       "AxkDELVANE_ICON_WAVEFORM",
    "AxkDELVANE_ICON_SAMPLE",     "AxkDELVANE_ICON_SAMPLEBANK",   "AxkDELVANE_ICON_SEQUENCE",
    "AxkDELVANE_ICON_PROGRAM",    "AxkDELVANE_ICON_FOLDERUP",     "AxkDELVANE_ICON_TXTFILE",
};

const char* svgResource(const std::string& name) {
    // Names must match whole and in case; the text returned belongs to the embedded table, so the
    // caller must not free it.
    for (std::size_t i = 0; i < embeddedIconCount; ++i) {
        if (name == embeddedIcons[i].name) return embeddedIcons[i].svg;
    }
    return nullptr;
}

wxBitmapBundle resourceBitmap(const std::string& name, wxSize size) {
    const char* svg = svgResource(name);
    if (svg == nullptr) return wxBitmapBundle();
    return wxBitmapBundle::FromSVG(svg, size);
}

wxIcon resourceIcon(const std::string& name, int side) {
    const wxSize size(side, side);
    return resourceBitmap(name, size).GetIcon(size);
}

wxIconBundle mainIconBundle() {
    wxIconBundle icons;
    for (int side : {16, 24, 32, 48, 64, 128}) {
        const wxIcon icon = resourceIcon(mainIconName, side);
        if (icon.IsOk()) icons.AddIcon(icon);
    }
    return icons;
}

namespace {

wxImage transparentImage(wxSize size) {
    wxImage image(size);
    image.InitAlpha();
    // InitAlpha() makes the pixels opaque, so the alpha plane, one byte per pixel, is cleared: 576
    // bytes for 24 x 24.
    std::memset(image.GetAlpha(), 0, static_cast<std::size_t>(size.x) * size.y);
    return image;
}

}  // namespace

std::unique_ptr<wxImageList> makeSharedImageList() {
    const wxSize size(sharedImageSide, sharedImageSide);
    auto list = std::make_unique<wxImageList>(size.x, size.y, true, 1);
    for (const char* name : sharedImageNames) {
        wxBitmap bitmap = resourceBitmap(name, size).GetBitmap(size);
        if (!bitmap.IsOk()) bitmap = wxBitmap(transparentImage(size));  // keeps the indices right
        list->Add(bitmap);
    }
    return list;
}

}  // namespace zeth
