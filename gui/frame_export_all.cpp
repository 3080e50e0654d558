// SPDX-License-Identifier: MIT
// "Export All Samples...": asks where to and whether instruments go along, then exports.

#include "browse/node_commands.h"
#include "gui/export_all_dialog.h"
#include "gui/export_all_task.h"
#include "gui/frame.h"

namespace zeth {

void wxYamahaAxkFrame::onExportAllSamples(wxCommandEvent&) {
    const bool nodeExportable = currentNode && canExportAllSamples(*currentNode);
    // Opens on the folder and the choice used last (this run or before); a path can be typed.
    wxYamahaAxkExportAllDialog dialog(this, lastExportFolder, exportAllInstruments, nodeExportable, lastMediaFolder);
    if (dialog.ShowModal() != wxID_OK || dialog.folder().empty()) return;
    lastExportFolder = dialog.folder();
    exportAllInstruments = dialog.instruments();
    if (!dialog.mediaFolder().empty()) {
        lastMediaFolder = dialog.mediaFolder();
        exportFolderOfMedia(fileSystemPath(lastMediaFolder), fileSystemPath(dialog.folder()), exportAllInstruments);
    } else if (nodeExportable) {
        exportAllSamples(*currentNode, fileSystemPath(dialog.folder()), exportAllInstruments);
    }
}

void wxYamahaAxkFrame::exportFolderOfMedia(const std::string& mediaFolder, const std::string& folder,
                                           std::optional<InstrumentFormat> instruments) {
    exportShelfShowingProgress(*this, mediaFolder, folder, instruments);
}

void wxYamahaAxkFrame::exportAllSamples(wxYamahaAxkTreeNode& node, const std::string& folder,
                                        std::optional<InstrumentFormat> instruments) {
    OpenedMedium* medium = browseTree.mediumOf(node);
    if (!medium) return;
    exportAllShowingProgress(*this, *medium, node, folder, instruments);
}

}  // namespace zeth
