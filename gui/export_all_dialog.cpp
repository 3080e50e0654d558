// SPDX-License-Identifier: MIT
#include "gui/export_all_dialog.h"

#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace zeth {

namespace {

// The choices in the radio box's order; "None" first.
constexpr std::optional<InstrumentFormat> InstrumentChoices[] = {std::nullopt, InstrumentFormat::Sfz,
                                                                 InstrumentFormat::SoundFont};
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
    const wxString choices[] = {"&None", "&SFZ (.sfz and WAV files)", "Sound&Font 2 (.sf2)"};
    instrumentChoice = new wxRadioBox(this, wxID_ANY, "Samplebanks and programs as instruments", wxDefaultPosition,
                                      wxDefaultSize, int(std::size(choices)), choices, 1, wxRA_SPECIFY_COLS,
                                      wxDefaultValidator, "instruments");
    for (size_t i = 0; i < std::size(InstrumentChoices); ++i)
        if (InstrumentChoices[i] == instruments) instrumentChoice->SetSelection(int(i));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "&Folder:"), 0, wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(folderPicker, 0, wxEXPAND | wxALL, Gap);
    sizer->Add(instrumentChoice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, Gap);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, Gap);
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &wxYamahaAxkExportAllDialog::onOk, this, wxID_OK);
}

std::optional<InstrumentFormat> wxYamahaAxkExportAllDialog::instruments() const {
    const int chosen = instrumentChoice->GetSelection();
    return chosen >= 0 && size_t(chosen) < std::size(InstrumentChoices) ? InstrumentChoices[chosen] : std::nullopt;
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
