// SPDX-License-Identifier: MIT
#pragma once

#include <wx/dialog.h>
#include <wx/filepicker.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>

#include <optional>
#include <string>

#include "browse/instrument_export.h"

namespace zeth {

// Asks what Export All Samples exports, where to and whether samplebanks and programs go along
// as instruments: the selected node, or every medium in a folder of media (walked with the
// folders in it, its manifest letting a second export pass over what is done); a folder to
// write into (typed, or chosen in the folder chooser, which opens on `folder`) and "None" or
// one of the instrument formats. A folder that does not exist yet is said so, and made by the
// export; OK is refused for a file, and for a folder of media that is not there.
class wxYamahaAxkExportAllDialog : public wxDialog {
public:
    // Without `nodeExportable`, only a folder of media can be chosen.
    wxYamahaAxkExportAllDialog(wxWindow* parent, const wxString& folder, std::optional<InstrumentFormat> instruments,
                               bool nodeExportable, const wxString& mediaFolder);

    wxString folder() const { return folderPicker->GetPath(); }
    std::optional<InstrumentFormat> instruments() const;
    // The folder of media to export; empty when the selected node is exported.
    wxString mediaFolder() const;

private:
    void onOk(wxCommandEvent& event);
    void sayWhetherTheFolderExists();
    wxString problem() const;

    wxRadioBox* sourceChoice = nullptr;
    wxDirPickerCtrl* mediaPicker = nullptr;
    wxDirPickerCtrl* folderPicker = nullptr;
    wxStaticText* folderNote = nullptr;
    wxRadioBox* instrumentChoice = nullptr;
};

}  // namespace zeth
