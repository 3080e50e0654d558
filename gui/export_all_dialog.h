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

// Asks where Export All Samples writes and whether samplebanks and programs go along as
// instruments: a folder (typed, or chosen in the folder chooser, which opens on `folder`) and
// "None" or one of the instrument formats. A folder that does not exist yet is said so, and made
// by the export; OK is refused for a file.
class wxYamahaAxkExportAllDialog : public wxDialog {
public:
    wxYamahaAxkExportAllDialog(wxWindow* parent, const wxString& folder, std::optional<InstrumentFormat> instruments);

    wxString folder() const { return folderPicker->GetPath(); }
    std::optional<InstrumentFormat> instruments() const;

private:
    void onOk(wxCommandEvent& event);
    void sayWhetherTheFolderExists();

    wxDirPickerCtrl* folderPicker = nullptr;
    wxStaticText* folderNote = nullptr;
    wxRadioBox* instrumentChoice = nullptr;
};

}  // namespace zeth
