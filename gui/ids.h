// SPDX-License-Identifier: MIT
#pragma once

#include <wx/defs.h>

namespace zeth {

// Window and command identifiers of the main window.
enum WindowId {
    IdDriveTree = 6000,
    IdFileList = 6001,
    IdParameterList = 6002,
    IdModelA3000 = 6003,
    IdModelA4000 = 6004,
    IdModelA5000 = 6005,
    IdOpenDiskImage = 6006,
    IdOpenArchive = 6007,
    IdSaveDiskImage = 6008,
    IdHelp = 6009,
    IdListen = 6011,
    IdExportWav = 6012,
    IdRefresh = 6013,
    IdExportAllSamples = 6014,
    IdCopyPath = 6015,
    IdExportInstrument = 6016,
    IdAllParameters = 6017,
    IdCancelInstrumentExport = 6018,
    IdNewDiskImage = 6019,
    IdNewFloppyImage = 6020,
    IdAddPartition = 6021,
    IdAddVolume = 6022,
    IdRenameInNewMedium = 6023,
    IdRemoveFromNewMedium = 6024,
    IdSaveManifest = 6025,
    IdCloseNewMedium = 6026,
    IdHelpMakingDisks = 6027,
    IdAddFolderToLibrary = 6040,
    IdFindInLibrary = 6041,
    IdStopIndexing = 6042,
    IdExit = wxID_HIGHEST,  // "Exit" keeps its own id rather than wxID_EXIT
};

}  // namespace zeth
