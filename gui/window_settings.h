// SPDX-License-Identifier: MIT
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <map>
#include <optional>

#include "browse/instrument_export.h"
#include "browse/list_columns.h"

namespace zeth {

// What the window remembers between runs: its size, whether it was maximised, and where the
// user left the two splitters. Kept in the user's configuration folder
// ($XDG_CONFIG_HOME or ~/.config, "a5k-delvane/window.conf").
struct WindowSettings {
    static constexpr int Unset = -1;
    wxSize size{Unset, Unset};
    bool maximised = false;
    int treeWidth = Unset;  // the tree pane's width: the first splitter's place
    int listWidth = Unset;  // the file list's width: the second splitter's place
    int rowsHeight = Unset;  // the parameter rows' height over a picture: the panel's splitter's place
    std::map<ListColumn, int> columnWidths;  // the file list's columns the user widened or narrowed
    wxString exportFolder;  // where Export All Samples wrote last
    std::optional<InstrumentFormat> exportInstruments;  // Export All Samples' instruments choice
    InstrumentFormat instrumentFormat = InstrumentFormat::Sfz;  // Export as Instrument's last format
    bool allParameters = false;  // View > All Parameters

    // The settings saved last; Unset where none were saved (or what was saved is unusable).
    static WindowSettings load();
    // Saves them; false when the file could not be written (the window then just forgets).
    bool save() const;
    // The file they are kept in.
    static wxString filePath();
};

}  // namespace zeth
