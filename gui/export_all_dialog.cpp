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
                                       wxSize(FolderFieldWidth, -1), wxDIRP_USE_TEXTCTRL, wxDefaultValidator, "folder");
    folderNote = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "folderNote");
    const wxString choices[] = {"&None", "&SFZ (.sfz and WAV files)", "Sound&Font 2 (.sf2)"};
    instrumentChoice = new wxRadioBox(this, wxID_ANY, "Samplebanks and programs as instruments", wxDefaultPosition,
                                      wxDefaultSize, int(std::size(choices)), choices, 1, wxRA_SPECIFY_COLS,
                                      wxDefaultValidator, "instruments");
    for (size_t i = 0; i < std::size(InstrumentChoices); ++i)
        if (InstrumentChoices[i] == instruments) instrumentChoice->SetSelection(int(i));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, "&Folder:"), 0, wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(folderPicker, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(folderNote, 0, wxEXPAND | wxALL, Gap);
    sizer->Add(instrumentChoice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, Gap);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, Gap);
    sayWhetherTheFolderExists();
    SetSizerAndFit(sizer);
    Bind(wxEVT_BUTTON, &wxYamahaAxkExportAllDialog::onOk, this, wxID_OK);
    folderPicker->Bind(wxEVT_DIRPICKER_CHANGED, [this](wxFileDirPickerEvent& event) {
        event.Skip();
        sayWhetherTheFolderExists();
    });
}

// A folder that is not there yet is made by the export, as the command-line tool makes it.
void wxYamahaAxkExportAllDialog::sayWhetherTheFolderExists() {
    const bool missing = !folder().empty() && !wxFileName::Exists(folder());
    folderNote->SetLabelText(missing ? "This folder does not exist yet: the export creates it." : "");
}

std::optional<InstrumentFormat> wxYamahaAxkExportAllDialog::instruments() const {
    const int chosen = instrumentChoice->GetSelection();
    return chosen >= 0 && size_t(chosen) < std::size(InstrumentChoices) ? InstrumentChoices[chosen] : std::nullopt;
}

void wxYamahaAxkExportAllDialog::onOk(wxCommandEvent& event) {
    wxString problem;
    if (folder().empty()) problem = "Choose the folder the samples go to.";
    else if (wxFileName::Exists(folder()) && !wxFileName::DirExists(folder()))
        problem = "'" + folder() + "' is a file, not a folder.";
    if (problem.empty()) {
        event.Skip();
        return;
    }
    wxMessageDialog box(this, problem, "Export All Samples", wxOK | wxICON_ERROR);
    box.ShowModal();
}

}  // namespace zeth
