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
                                       wxSize(FolderFieldWidth, -1), wxDIRP_USE_TEXTCTRL, wxDefaultValidator, "folder");
    folderNote = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "folderNote");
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
    // The first choice, "None", is no format.
    const int chosen = instrumentChoice->GetSelection() - 1;
    if (chosen < 0 || size_t(chosen) >= instrumentFormats().size()) return std::nullopt;
    return instrumentFormats()[size_t(chosen)].format;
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
