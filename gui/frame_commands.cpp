// SPDX-License-Identifier: MIT
// The window's commands: opening files, refresh, the sampler model, help, About, exit and export.

#include <wx/aboutdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/treectrl.h>
#include <wx/utils.h>

#include "browse/sample_export.h"
#include "content/sample.h"
#include "delvane_version.h"
#include "gui/frame.h"
#include "gui/help.h"
#include "gui/ids.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

const char* const OpenTitle = "Choose a file";
// Every sampler medium first, then one filter per kind; each pattern in both cases.
const char* const ImageFilter =
    "Sampler media (*.bin *.hds *.img *.ima *.iso *.cue *.ccd *.a3k)|"
    "*.bin;*.BIN;*.hds;*.HDS;*.img;*.IMG;*.ima;*.IMA;*.iso;*.ISO;*.cue;*.CUE;*.ccd;*.CCD;*.a3k;*.A3K|"
    "Hard disk images (*.bin *.hds)|*.bin;*.BIN;*.hds;*.HDS|"
    "Floppy images (*.ima *.img)|*.ima;*.IMA;*.img;*.IMG|"
    "CD-ROM images (*.iso *.cue *.ccd *.bin *.img)|*.iso;*.ISO;*.cue;*.CUE;*.ccd;*.CCD;*.bin;*.BIN;*.img;*.IMG|"
    "A3kTovra volume archives (*.a3k)|*.a3k;*.A3K|"
    "All files (*.*)|*.*";
const char* const ArchiveFilter = "A3kTovra (*.a3k)|*.a3k|All files (*.*)|*.*";
const char* const WavFilter = "Wav file (*.wav)|*.wav";
// The dialogs leave the working folder alone: media keep the paths they were opened by.
constexpr long OpenStyle = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
constexpr long SaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

// The chosen file, or an empty string when the dialog was cancelled.
std::string chooseFile(wxWindow* parent, const wxString& title, const wxString& directory, const wxString& file,
                       const wxString& filter, long style) {
    wxFileDialog dialog(parent, title, directory, file, filter, style, wxDefaultPosition, wxDefaultSize, "filedlg");
    if (dialog.ShowModal() != wxID_OK) return "";
    return fileSystemPath(dialog.GetPath());
}

}  // namespace

// The file is recognised by its content: an archive chosen here opens as an archive.
void wxYamahaAxkFrame::onOpenDiskImage(wxCommandEvent&) {
    const std::string path = chooseFile(this, OpenTitle, "./", "", ImageFilter, OpenStyle);
    if (path.empty()) return;
    openFile(path);
}

void wxYamahaAxkFrame::onOpenArchive(wxCommandEvent&) {
    const std::string path = chooseFile(this, OpenTitle, "./", "", ArchiveFilter, OpenStyle);
    if (path.empty()) return;
    if (BrowseNode* open = browseTree.alreadyOpen(path)) return treePane->selectAndExpand(*open);
    openArchive(path);
    treePane->selectAndExpand(*archivesNode);
}

void wxYamahaAxkFrame::onRefresh(wxCommandEvent&) { refreshDrivesAfterChange(); }

void wxYamahaAxkFrame::onSelectModel(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IdModelA3000: samplerModel = ModelA3000; break;
        case IdModelA4000: samplerModel = ModelA4000; break;
        default: samplerModel = ModelA5000; break;
    }
    if (currentNode) showNodePanel(currentNode);
}

void wxYamahaAxkFrame::onHelp(wxCommandEvent&) {
    // One help window for the whole run; it stays open beside the main window.
    if (!helpController) {
        helpController = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE, this);
        helpController->SetFrameParameters("Help: %s", wxSize(900, 650));
    }
    const wxString path = helpFilePath(appDirectory);
    wxString problem;
    if (!openHelpContents(*helpController, path, problem)) {
        wxMessageDialog dialog(this, problem, "Help", wxOK | wxICON_ERROR);
        dialog.ShowModal();
        return;
    }
    letHelpWindowClose();
    if (wxHtmlHelpWindow* window = helpController->GetHelpWindow())
        if (wxTreeCtrl* contents = window->GetTreeCtrl()) contents->ExpandAll();
}

// Esc and Ctrl+W close the help window, as they close a browser's page. Bound afresh (once) on
// each showing: the controller makes a new window after the last one was closed.
void wxYamahaAxkFrame::letHelpWindowClose() {
    wxFrame* helpFrame = helpController->GetFrame();
    if (!helpFrame) return;
    helpFrame->Unbind(wxEVT_CHAR_HOOK, &wxYamahaAxkFrame::onHelpKey, this);
    helpFrame->Bind(wxEVT_CHAR_HOOK, &wxYamahaAxkFrame::onHelpKey, this);
}

void wxYamahaAxkFrame::onHelpKey(wxKeyEvent& event) {
    const bool escape = event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE;
    const bool ctrlW = event.GetKeyCode() == 'W' && event.GetModifiers() == wxMOD_CONTROL;
    wxFrame* helpFrame = helpController ? helpController->GetFrame() : nullptr;
    if ((escape || ctrlW) && helpFrame) return void(helpFrame->Close());
    event.Skip();
}

void wxYamahaAxkFrame::onAbout(wxCommandEvent&) {
    wxAboutDialogInfo info;
    info.SetName("A5000 Delvane");
    info.SetVersion("v" DELVANE_VERSION " " DELVANE_BUILD_TAG);
    info.SetDescription("A file delvaner for Yamaha A-series drives");
    info.SetCopyright("(C) 2009-2026 The A5000 Delvane developers");
    info.SetLicence(DelvaneLicence);
    info.AddDeveloper("The A5000 Delvane developers");
    info.SetIcon(GetIcon());
    wxAboutBox(info, this);
}

void wxYamahaAxkFrame::onExit(wxCommandEvent&) { Close(); }  // unwritten new media are asked about

void wxYamahaAxkFrame::onExportWav(wxCommandEvent&) {
    // A press while the shown sample's export reads or writes cancels it; one export at a time.
    if (sampleExport->showsOnButton()) return sampleExport->cancel();
    if (sampleExport->isBusy()) {
        SetStatusText("An export is still being written; export this sample once it is done.");
        return;
    }
    YamahaAxkSample* sample = currentSample();
    if (sample && panelPane->shown().offers(NodeCommand::ExportWav)) exportSample(*sample);
}

// The suggested name is the sample's, without the padding of names on real media.
void wxYamahaAxkFrame::exportSample(YamahaAxkSample& sample) {
    const wxString suggested = displayText(fileNameFor(sample.name())) + ".wav";
    const std::string path = chooseFile(this, "Exporting sample...", "", suggested, WavFilter, SaveStyle);
    if (path.empty()) return;
    sampleExport->start(sample, path);
}

}  // namespace zeth
