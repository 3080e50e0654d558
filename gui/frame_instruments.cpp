// SPDX-License-Identifier: MIT
// "Export as Instrument..." (the File menu and the context menus of samples, samplebanks and
// programs) and View > "All Parameters".

#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "browse/instrument_export.h"
#include "browse/instrument_name.h"
#include "browse/node_commands.h"
#include "browse/private_instrument_export.h"
#include "browse/sample_export.h"
#include "disk/element.h"
#include "gui/frame.h"
#include "gui/ids.h"

namespace zeth {

namespace {

constexpr const char* ExportInstrumentCaption = "Export as Instrument";
constexpr long InstrumentSaveStyle = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

// The save dialog's filters are instrumentFileFilter()'s, a filter's index its format's in the
// table of instrument formats: the filter picks the format.
int filterIndexOf(InstrumentFormat format) { return int(instrumentFormatIndex(format)); }

InstrumentFormat formatOfFilter(int index) {
    const std::vector<InstrumentFormatInfo>& formats = instrumentFormats();
    return formats[index >= 0 && size_t(index) < formats.size() ? size_t(index) : 0].format;
}

// Follows the filter the user picks with the extension of the name typed, and says what decides
// the format. The toolkit calls UpdateCustomControls when the filter (or the selection) changes.
class InstrumentDialogHook : public wxFileDialogCustomizeHook {
public:
    explicit InstrumentDialogHook(wxFileDialog& dialog) : dialog(dialog), shownFilter(dialog.GetFilterIndex()) {}

    void AddCustomControls(wxFileDialogCustomize& customizer) override {
        customizer.AddStaticText("The name's extension, .sfz or .sf2, decides the format.");
    }
    void UpdateCustomControls() override {
        const int filter = dialog.GetFilterIndex();
        if (filter == shownFilter) return;
        shownFilter = filter;
        const std::string name = fileSystemPath(dialog.GetFilename());
        dialog.SetFilename(displayText(instrumentNameForFilter(name, formatOfFilter(filter))));
    }

private:
    wxFileDialog& dialog;
    int shownFilter;
};

// Places the item after the menu's item `after`.
wxMenuItem* insertAfter(wxMenu& menu, int after, int id, const wxString& label, const wxString& help) {
    size_t position = 0;
    menu.FindChildItem(after, &position);
    return menu.Insert(position + 1, id, label, help);
}

}  // namespace

void wxYamahaAxkFrame::buildInstrumentCommands() {
    wxMenu* fileMenu = menuBar->GetMenu(menuBar->FindMenu("File"));
    wxMenuItem* exportItem = insertAfter(*fileMenu, IdExportAllSamples, IdExportInstrument, "Export as &Instrument...",
                                         "Export the selected sample, samplebank or program as an instrument: SFZ, "
                                         "SoundFont, DecentSampler or multisample");
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(currentNode && panelPane->shown().offers(NodeCommand::ExportInstrument));
    }, exportItem->GetId());
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExportInstrument, this, IdExportInstrument);
    wxMenuItem* cancelItem = insertAfter(*fileMenu, IdExportInstrument, IdCancelInstrumentExport,
                                         "&Cancel Instrument Export",
                                         "Stop the instrument export under way; it leaves no file");
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(instrumentExport->isBusy()); },
         cancelItem->GetId());
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { instrumentExport->cancel(); }, IdCancelInstrumentExport);
    // Escape stops it from anywhere in the window, as the status bar says; else it goes on to the pane.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE && instrumentExport->isBusy())
            return instrumentExport->cancel();
        event.Skip();
    });

    wxMenu* viewMenu = menuBar->GetMenu(menuBar->FindMenu("View"));
    viewMenu->AppendSeparator();
    allParametersItem = viewMenu->AppendCheckItem(
        IdAllParameters, "All &Parameters",
        "Show every parameter of a sample, samplebank or program below the usual rows");
    Bind(wxEVT_MENU, [this](wxCommandEvent& event) { showAllParameters(event.IsChecked()); }, IdAllParameters);
}

void wxYamahaAxkFrame::showAllParameters(bool all) {
    allParameters = all;
    // Ticked here as well, so that a call not made from the menu leaves the item and the flag
    // agreeing. The item exists only once buildInstrumentCommands has run.
    allParametersItem->Check(all);
    if (currentNode) showNodePanel(currentNode);
}

// The suggested name is the node's, in the format chosen last. The name's extension decides the
// format (the filter's is added when none was typed); a name and filter that disagree are asked about.
void wxYamahaAxkFrame::onExportInstrument(wxCommandEvent&) {
    if (!currentNode || !panelPane->shown().offers(NodeCommand::ExportInstrument)) return;
    if (instrumentExport->isBusy()) return instrumentExport->refuseAnother();
    const wxString suggested =
        displayText(fileNameFor(currentNode->element->name())) + instrumentExtension(lastInstrumentFormat);
    wxFileDialog dialog(this, "Export as instrument...", "", suggested, instrumentFileFilter(), InstrumentSaveStyle,
                        wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog.SetFilterIndex(filterIndexOf(lastInstrumentFormat));
    InstrumentDialogHook followFilter(dialog);
    dialog.SetCustomizeHook(followFilter);
    if (dialog.ShowModal() != wxID_OK || dialog.GetPath().empty()) return;
    const InstrumentNameChoice choice =
        chooseInstrumentOutput(fileSystemPath(dialog.GetPath()), formatOfFilter(dialog.GetFilterIndex()));
    if (!confirmInstrumentOutput(choice, fileSystemPath(dialog.GetPath()))) return;
    lastInstrumentFormat = choice.format;
    exportCurrentInstrument(choice.path, choice.format);
}

// Asks about a name and filter that disagree, and about replacing a file the dialog did not ask
// about (the name written is not the name typed).
bool wxYamahaAxkFrame::confirmInstrumentOutput(const InstrumentNameChoice& choice, const std::string& typed) {
    if (choice.decision == InstrumentNameChoice::Decision::Ask) {
        wxMessageDialog ask(this, displayText(choice.question), ExportInstrumentCaption,
                            wxYES_NO | wxYES_DEFAULT | wxICON_QUESTION);
        if (ask.ShowModal() != wxID_YES) return false;
    }
    if (choice.path == typed || !wxFileName::Exists(displayText(choice.path))) return true;
    wxMessageDialog replace(this, displayText("'" + choice.path + "' already exists. Replace it?"),
                            ExportInstrumentCaption, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
    return replace.ShowModal() == wxID_YES;
}

void wxYamahaAxkFrame::exportCurrentInstrument(const std::string& path, InstrumentFormat format) {
    if (!currentNode || !panelPane->shown().offers(NodeCommand::ExportInstrument)) return;
    if (instrumentExport->isBusy()) return instrumentExport->refuseAnother();
    OpenedMedium* medium = browseTree.mediumOf(*currentNode);
    if (!medium) return showError(ExportInstrumentCaption, "'" + currentNode->label + "' is on no opened medium");
    Outcome<std::unique_ptr<PrivateInstrumentExport>> job =
        PrivateInstrumentExport::prepare(*medium, *currentNode, format, path);
    if (job.kind == BrowseResult::Kind::Damaged) return showResult("Error", job.result());
    if (!job.ok()) return showError(ExportInstrumentCaption, job.message);
    instrumentExport->start(std::move(job.value));
}

void wxYamahaAxkFrame::instrumentExportEnded(const Outcome<InstrumentFiles>& exported) {
    if (exported.kind == BrowseResult::Kind::Cancelled) return SetStatusText(exported.message);
    if (exported.kind == BrowseResult::Kind::Damaged) {
        SetStatusText("");
        return showResult("Error", exported.result());
    }
    const std::string summary = instrumentExportSummary(exported);
    if (!exported.ok()) {
        SetStatusText("");
        return showError(ExportInstrumentCaption, summary);
    }
    SetStatusText(displayText(summary.substr(0, summary.find('\n'))));
    if (exported.value.notes.empty() && exported.value.warnings.empty()) return;
    wxMessageDialog box(this, displayLines(summary), ExportInstrumentCaption, wxOK | wxICON_EXCLAMATION);
    box.ShowModal();
}

}  // namespace zeth
