// SPDX-License-Identifier: MIT
#pragma once

// Dragging samples out of the file list: a sample row dropped on a file manager or an audio
// editor gives it a WAV file of the sample, written for the drag into a folder of this window.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "browse/browse_result.h"

#include "gui/tree_node.h"

class wxFileDataObject;
class wxIcon;
class wxListEvent;
class wxString;
class wxWindow;

namespace zeth {

class BrowseTree;
class Pcm;
class WindowServices;
class YamahaAxkSample;
class wxYamahaAxkFileListCtrl;
class wxYamahaAxkPanelPane;

// A private folder (mode 0700, made with mkdtemp) for the files that drags carry, below
// $XDG_RUNTIME_DIR, or the temporary folder when that is not set. It is made on first use and
// removed, with everything in it, when the object goes.
class DragOutFolder {
public:
    DragOutFolder() = default;
    ~DragOutFolder();
    DragOutFolder(const DragOutFolder&) = delete;
    DragOutFolder& operator=(const DragOutFolder&) = delete;

    // The folder, made on the first call; empty, with the reason in `problem`, when it cannot be made.
    const std::string& path(std::string& problem);
    // Removes every file in it but those an open medium reads (by identity; see medium_files.h).
    // A drop target still reading one of them keeps what it opened: files are unlinked, never
    // rewritten in place.
    void clear();

private:
    std::string folder;
};

// The files of one drag: one WAV file per sample, in the order of the nodes, as the file system
// names them; or the failure saying why no file was written (and no paths).
using DragOutFiles = Outcome<std::vector<std::string>>;

// The audio of a node's sample already held in memory, or null to read it from the medium.
using HeldAudioOf = std::function<std::shared_ptr<const Pcm>(const wxYamahaAxkTreeNode&)>;

// Writes the samples that `nodes` show into `folder` as the window's "Export as .wav" writes
// them, each named after its sample as the export suggests ("<name>.wav"; a second file of the
// same name gets " (2)"), after removing the files of the previous drag. Nodes that show no
// sample are left out. No file of this drag is left behind when a sample is damaged or a file
// cannot be written.
DragOutFiles prepareDragOutFiles(DragOutFolder& folder,
                                 const std::vector<wxYamahaAxkTreeNode*>& nodes, const HeldAudioOf& heldAudioOf = {});

// The picture under the mouse while a sample is dragged: the sample's icon and its name, in the
// window's font.
wxIcon dragPictureOf(const wxWindow& window, const wxString& name);

// What a drag carries to its drop target: the files, named by their full paths.
std::unique_ptr<wxFileDataObject> makeFileDataObject(const std::vector<std::string>& paths);

// The file list's begin-drag handler (bound as a functor, so copies share one folder). The
// folder lives as long as the handler, that is as long as the file list, and goes with the window.
class FileListDragOut {
public:
    // The rows of `list` are dragged; a dragged sample is first shown by `window` in `panel`,
    // whose picture holds its audio.
    FileListDragOut(wxYamahaAxkFileListCtrl& list, WindowServices& window, wxYamahaAxkPanelPane& panel);

    // Starts the drag of a sample row; other rows start none.
    void operator()(wxListEvent& event);
    // What a drag of the node carries; null for a node that shows no sample, and null after
    // telling the user why when its files could not be written (a damaged sample, a full disk).
    // While the picture still reads the sample, the drag starts at once and its files are
    // written when the drop asks for them, once the read has ended; why they could not be is
    // told after the drag (see tellWhyTheDropGotNoFile).
    std::unique_ptr<wxFileDataObject> dataFor(wxYamahaAxkTreeNode& node);
    // After a drag whose files were written at the drop: tells the user why none were, if so.
    void tellWhyTheDropGotNoFile();

private:
    DragOutFiles writeFilesFor(wxYamahaAxkTreeNode& node, const std::shared_ptr<const Pcm>& audio);

    wxYamahaAxkFileListCtrl* list;
    WindowServices* window;
    wxYamahaAxkPanelPane* panel;
    std::shared_ptr<DragOutFolder> folder;
    std::shared_ptr<BrowseResult> dropFailure;  // of the files written at the last drop
};

}  // namespace zeth
