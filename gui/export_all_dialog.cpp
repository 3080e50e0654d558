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
// The choices of what is exported, in the order shown.
enum SourceChoice { SelectedNode = 0, FolderOfMedia = 1 };

}  // namespace

wxYamahaAxkExportAllDialog::wxYamahaAxkExportAllDialog(wxWindow* parent, const wxString& folder,
                                                       std::optional<InstrumentFormat> instruments,
                                                       bool nodeExportable, const wxString& mediaFolder)
    : wxDialog(parent, wxID_ANY, "Export All Samples", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, "exportAll") {
    const wxString sources[] = {"The &selected node", "Every medium in a folder of &media:"};
    sourceChoice = new wxRadioBox(this, wxID_ANY, "Export", wxDefaultPosition, wxDefaultSize, 2, sources, 1,
                                  wxRA_SPECIFY_COLS, wxDefaultValidator, "source");
    sourceChoice->Enable(SelectedNode, nodeExportable);
    sourceChoice->SetSelection(nodeExportable ? SelectedNode : FolderOfMedia);
    mediaPicker = new wxDirPickerCtrl(this, wxID_ANY, mediaFolder, "Export every medium in...", wxDefaultPosition,
                                      wxSize(FolderFieldWidth, -1), wxDIRP_USE_TEXTCTRL | wxDIRP_DIR_MUST_EXIST,
                                      wxDefaultValidator, "media");
    mediaPicker->Enable(!nodeExportable);
    sourceChoice->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        mediaPicker->Enable(sourceChoice->GetSelection() == FolderOfMedia);
    });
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
    sizer->Add(sourceChoice, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(mediaPicker, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, Gap);
    sizer->Add(new wxStaticText(this, wxID_ANY, "&To the folder:"), 0, wxLEFT | wxRIGHT | wxTOP, 2 * Gap);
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

wxString wxYamahaAxkExportAllDialog::mediaFolder() const {
    return sourceChoice->GetSelection() == FolderOfMedia ? mediaPicker->GetPath() : wxString();
}

wxString wxYamahaAxkExportAllDialog::problem() const {
    if (sourceChoice->GetSelection() == FolderOfMedia && !wxFileName::DirExists(mediaPicker->GetPath()))
        return mediaPicker->GetPath().empty() ? wxString("Choose the folder of media to export.")
                                              : "'" + mediaPicker->GetPath() + "' is not a folder.";
    if (folder().empty()) return "Choose the folder the samples go to.";
    if (wxFileName::Exists(folder()) && !wxFileName::DirExists(folder()))
        return "'" + folder() + "' is a file, not a folder.";
    return {};
}

void wxYamahaAxkExportAllDialog::onOk(wxCommandEvent& event) {
    const wxString found = problem();
    if (found.empty()) {
        event.Skip();
        return;
    }
    wxMessageDialog box(this, found, "Export All Samples", wxOK | wxICON_ERROR);
    box.ShowModal();
}

}  // namespace zeth
