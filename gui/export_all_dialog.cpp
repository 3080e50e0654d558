// SPDX-License-Identifier: MIT
#include "gui/export_all_dialog.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace zeth {

namespace {

constexpr int Gap = 8;
constexpr int FolderFieldWidth = 420;

}  // namespace

wxYamahaAxkExportAllDialog::wxYamahaAxkExportAllDialog(wxWindow* parent, const wxString& folder,
                                                       std::optional<InstrumentFormat> instruments)
    : wxDialog(parent, wxID_ANY, "Export All Samples", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "exportAll") {
    folderPicker = new wxDirPickerCtrl(this, wxID_ANY, folder, "Export all samples to...", wxDefaultPosition,
                                       wxSize(FolderFieldWidth, -1), wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                       wxDefaultValidator, "folder");
    // "None", then the table of instrument formats in its order.
    wxArrayString choices;
    choices.Add("&None");
    for (const InstrumentFormatInfo& info : instrumentFormats())
        choices.Add(wxString(info.description) + " (" + info.extension + ")");
    instrumentChoice = new wxRadioBox(this, wxID_ANY, "Samplebanks and programs as instruments", wxDefaultPosition,
                                      wxDefaultSize, choices, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "instruments");
    for (size_t i = 0; i < instrumentFormats().size(); ++i)
        if (instrumentFormats()[i].format == instruments) instrumentChoice->SetSelection(int(i + 1));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "&Folder:"), 0, wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(folderPicker, 0, wxEXPAND | wxALL, Gap);
    sizer->Add(instrumentChoice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, Gap);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, Gap);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &wxYamahaAxkExportAllDialog::onOk, this, wxID_OK);
}

std::optional<InstrumentFormat> wxYamahaAxkExportAllDialog::instruments() const {
    // The first choice, "None", is no format.
    const int chosen = instrumentChoice->GetSelection() - 1;
    if (chosen < 0 || size_t(chosen) >= instrumentFormats().size()) return std::nullopt;
    return instrumentFormats()[size_t(chosen)].format;
}

void wxYamahaAxkExportAllDialog::onOk(wxCommandEvent& event) {
    if (wxFileName::DirExists(folder())) {
        event.Skip();
        return;
    }
    wxMessageDialog box(this, "The folder '" + folder() + "' does not exist.", "Export All Samples",
                        wxOK | wxICON_ERROR);
    box.ShowModal();
}

}  // namespace zeth
