// SPDX-License-Identifier: MIT
#pragma once

#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/splitter.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "browse/browse_tree.h"
#include "browse/instrument_export.h"
#include "browse/instrument_name.h"
#include "browse/node_panel.h"
#include "content/effects.h"
#include "gui/instrument_export_task.h"
#include "gui/library_pane.h"
#include "gui/pane_controls.h"
#include "gui/panel_pane.h"
#include "gui/sample_export_task.h"
#include "gui/tree_node.h"
#include "gui/window_services.h"
#include "gui/worker_threads.h"
#include "image/disk_image.h"
#include "image/drive_monitor.h"

namespace zeth {

class YamahaAxkSample;
class wxYamahaAxkLibraryIndexing;

// The program's main window. It assembles its parts (the drive tree, the file list, the
// right-hand panel and the background exports) with the menus, the tool bar, the status bar and
// the splitters between the panes, and routes between them: a node selected in one pane is shown
// by the others. Each part owns its widgets; they ask the window through WindowServices and
// their own callbacks. The nodes and the media are the core's BrowseTree, owned here.
class wxYamahaAxkFrame : public wxFrame, public WindowServices {
public:
    wxYamahaAxkFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style);
    ~wxYamahaAxkFrame() override;

    // ---- the tree of nodes ----
    // Builds the node's children once, sorts them and shows those for the tree; false when
    // they could not be read (the node is then marked damaged and has none). A drive that needs
    // authorisation asks for it first.
    bool prepareNode(wxYamahaAxkTreeNode& node);
    // Lists the drives afresh (the "Refresh" command): "My Computer" becomes the current node,
    // its list shows the drives, the panel is empty.
    void refreshDrives();

    // ---- drives plugged in and out (frame_drives.cpp) ----
    // Starts hearing the system's drive events; each burst refreshes the drives on the GUI thread.
    void watchDrives(std::unique_ptr<DriveEventSource> source = openSystemDriveEvents());
    // Drives came or went: the drives are listed afresh at once. While the window shows a
    // drive, this is the "Refresh" command; while it shows an opened file, only the drives
    // below "My Computer" change. The status bar names the changes. The replaced nodes are
    // freed when the window is next idle in its main loop, so that an operation waiting in a
    // nested loop (a dialog, a menu, a progress dialog) never finds its node gone.
    void drivesChanged(const std::vector<DriveChange>& changes);
    // Open an image or archive file and add it to the tree; 0 when added, 1 when the user
    // has been told why not.
    int openDiskImage(const std::string& path);
    int openArchive(const std::string& path);
    // A file named on the command line, recognised by its content.
    int openFile(const std::string& path);
    // The left-hand pane: the tree of drives, opened files and what lies below them.
    wxYamahaAxkDriveTreeCtrl& tree() const { return *treePane; }
    // The middle pane: the rows of the node selected in the tree.
    wxYamahaAxkFileListCtrl& list() const { return *listPane; }

    // ---- the file list and the panel ----
    void fillFileList(wxYamahaAxkTreeNode* node);
    void setCurrentNode(wxYamahaAxkTreeNode* node);
    // The panel as the core describes the node: what could be read, a notice of what could
    // not, the picture and the buttons offered.
    void showNodePanel(wxYamahaAxkTreeNode* node);
    // The list, the current node and the panel all follow `node`, damaged or not.
    void showNode(wxYamahaAxkTreeNode* node);
    // A row of the list opened: the tree selects the node where it shows it, and it is current.
    void openListedNode(wxYamahaAxkTreeNode& node);
    // The right-hand panel: the parameter rows, the picture, the notice and the sample's buttons.
    wxYamahaAxkPanelPane& panel() const { return *panelPane; }

    // Runs a window operation that reads the medium; data that cannot be read is reported in a
    // message box naming the node, and the window goes on with the node as it was. Returns
    // false when the operation was stopped that way.
    bool guardReading(const wxYamahaAxkTreeNode* node, const std::function<void()>& operation) override;
    // Nothing when done; else the result's sentence, captioned "Damaged data" for data that
    // could not be read and `failureCaption` otherwise.
    void showResult(const wxString& failureCaption, const BrowseResult& result) override;
    wxYamahaAxkTreeNode* shownNode() override { return currentNode; }
    void showStatus(const wxString& text) override { SetStatusText(text); }
    wxWindow* boxParent() override { return this; }

    // ---- commands ----
    void onOpenDiskImage(wxCommandEvent& event);
    void onOpenArchive(wxCommandEvent& event);
    void onSaveDiskImage(wxCommandEvent& event);
    void onSelectModel(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void letHelpWindowClose();
    void onHelpKey(wxKeyEvent& event);
    void onAbout(wxCommandEvent& event);
    void onRefresh(wxCommandEvent& event);
    void onExit(wxCommandEvent& event);
    void onListen(wxCommandEvent& event);
    void onExportWav(wxCommandEvent& event);
    void onStopPlayback(wxCommandEvent& event);
    // Asks where to, then exports in the background (see wxYamahaAxkSampleExport).
    void exportSample(YamahaAxkSample& sample);
    void saveDiskImage(const std::string& path);
    // Plays the sample's audio held by the picture's read; while that read is under way, from
    // its first stretch on, as the rest comes in behind.
    void listenSample(YamahaAxkSample& sample);
    // Stops the play thread, if any, and waits for it to end.
    void stopPlayback();
    // Asked for by the play thread, carried out on the GUI thread: the button reads "Stop"
    // while the sample plays, "Listen" again afterwards; a playback that failed says why.
    void playbackStarted();
    void playbackEnded(PlaybackOutcome outcome, const std::string& problem);

    // The sample the current node shows, or null.
    YamahaAxkSample* currentSample();

    // ---- Export All Samples, context menus, Copy Path, keys (frame_export_all.cpp, context_menus.cpp) ----
    void buildNodeCommands();
    void onExportAllSamples(wxCommandEvent& event);
    // Every sample below `node` written into `folder` under a progress dialog, then the summary;
    // with `instruments`, every samplebank and program below it too, as instruments beside them.
    void exportAllSamples(wxYamahaAxkTreeNode& node, const std::string& folder,
                          std::optional<InstrumentFormat> instruments = std::nullopt);
    // Every medium in `mediaFolder` (walked with its folders) exported into `folder`, a folder
    // each, with the manifest a second export reads to pass over what is unchanged.
    void exportFolderOfMedia(const std::string& mediaFolder, const std::string& folder,
                             std::optional<InstrumentFormat> instruments = std::nullopt);
    // The context menu of a node; its commands act on the current node.
    std::unique_ptr<wxMenu> nodeMenu(const wxYamahaAxkTreeNode& node);
    // Makes a right-clicked node current by selecting its item in the tree or its row in the
    // list; false when it could not be (its data could not be read).
    bool makeNodeCurrent(wxYamahaAxkTreeNode& node, wxWindow* pane) override;
    // Makes the node current and shows its menu.
    // At `place` in the pane, or at the mouse.
    void showNodeMenu(wxYamahaAxkTreeNode& node, wxWindow* pane, const wxPoint& place = wxDefaultPosition);

    // ---- instruments and every parameter (frame_instruments.cpp) ----
    // "Export as Instrument..." in the File menu and "All Parameters" in the View menu.
    void buildInstrumentCommands();
    void onExportInstrument(wxCommandEvent& event);
    // Writes the current sample, samplebank or program as an instrument at `path` in the
    // background (see wxYamahaAxkInstrumentExport); while one is under way, the status bar says so
    // instead.
    void exportCurrentInstrument(const std::string& path, InstrumentFormat format);
    // False when the user declined the name chosen in the instrument's save dialog.
    bool confirmInstrumentOutput(const InstrumentNameChoice& choice, const std::string& typed);
    // Says what the export wrote: on the status bar, or in a box when values were clamped or
    // dropped or bytes could not be read; why not, when not.
    void instrumentExportEnded(const Outcome<InstrumentFiles>& exported);
    // Shows every parameter below the usual rows (or not) and redraws the panel at once.
    void showAllParameters(bool all);
    bool showsAllParameters() const { return allParameters; }
    void onCopyPath(wxCommandEvent& event);
    void copyPath(const wxYamahaAxkTreeNode& node);
    // The new medium's commands for `node` in its context menu, if it belongs to one.
    void appendNewMediumCommands(wxMenu& menu, const wxYamahaAxkTreeNode& node);

    // ---- new disks and floppies put together here (frame_new_media.cpp) ----
    // "New Disk Image...", "New Floppy Image...", the File menu's write, manifest and close, and
    // the keys F2 and Delete on a new medium's nodes.
    void buildNewMediumCommands();
    // A new medium below "Disk Images", selected and shown; null when it could not be made.
    wxYamahaAxkTreeNode* makeNewMedium(DraftKind kind);
    // The edits of a new medium's node; each says what it did on the status bar, or why not in a box.
    bool addPartition(wxYamahaAxkTreeNode& node);
    bool addVolume(wxYamahaAxkTreeNode& node);
    bool renameInNewMedium(wxYamahaAxkTreeNode& node, const std::string& name);
    bool removeFromNewMedium(wxYamahaAxkTreeNode& node);
    // The tree's drop: a copy of `dragged` (a sample, samplebank, program or volume of an open
    // medium) added to the volume of a new medium at `target`.
    bool dropNode(wxYamahaAxkTreeNode& dragged, wxYamahaAxkTreeNode& target);
    // Files from the file manager dropped on `target`, a node of a new medium.
    bool dropFiles(wxYamahaAxkTreeNode& target, const std::vector<std::string>& paths);
    // True when a drop of files on `target` adds them to a new medium rather than opening them.
    bool takesDroppedFiles(const wxYamahaAxkTreeNode& target);
    // Writes the new medium of `node` whole to `path`, with progress; true when written.
    bool writeNewMediumTo(wxYamahaAxkTreeNode& node, const std::string& path);
    bool saveManifestTo(wxYamahaAxkTreeNode& node, const std::string& path);
    // Closes the new medium of `node`, asking first when it holds unwritten changes; false
    // when the user kept it.
    bool closeNewMedium(wxYamahaAxkTreeNode& node);
    // The new medium's entry `node` lies below (or is), or null.
    wxYamahaAxkTreeNode* newMediumEntryOf(const wxYamahaAxkTreeNode& node) { return browseTree.newMediumEntryOf(node); }

    // ---- the library (frame_library.cpp) ----
    // "Library" in the tree shows the search of the library in the middle pane; "Add Folder to
    // Library..." (the File menu and the node's menu) indexes a folder in the background, and
    // "Find in Library" (Ctrl+F) goes to the search field.
    void buildLibraryCommands();
    // When `node` is "Library", the middle pane shows the library's search (true); else the file list.
    bool showLibraryFor(wxYamahaAxkTreeNode* node);
    void addFolderToLibrary(const std::string& folder);
    void findInLibrary();
    // Opens the hit's medium (or finds it open) and selects its node where the window shows it.
    void openLibraryHit(const LibraryHit& hit);
    std::unique_ptr<wxMenu> libraryMenu();
    wxYamahaAxkLibraryPane& library() const { return *libraryPane; }
    wxYamahaAxkLibraryIndexing& libraryIndexing() const { return *libraryIndexTask; }

    // For the window's tests: what the frame holds.
    wxSplitterWindow& panes() const { return *paneSplitter; }  // the tree | the list and the panel
    wxSplitterWindow& listAndPanel() const { return *listSplitter; }
    BrowseTree& browsing() { return browseTree; }
    SamplerModel model() const { return samplerModel; }
    wxHtmlHelpController* help() const { return helpController.get(); }  // null before the first "Help"
    wxYamahaAxkSampleExport& sampleExportTask() const { return *sampleExport; }
    wxYamahaAxkInstrumentExport& instrumentExportTask() const { return *instrumentExport; }
    // Where the drives are listed from (tests point it at a fake tree) and the help book is found.
    void listDrivesFrom(const DriveSystemPaths& paths) { drivePaths = paths; }
    void findHelpIn(const wxString& folder) { appDirectory = folder; }

    // The playback of the shown sample; its thread asks for playbackStarted and playbackEnded.
    std::unique_ptr<wxYamahaAxkThreadPlaySample> playThread;

private:
    void buildMenuBar();
    void buildToolBar();
    void bindCommandEnabling();
    void buildPanes();
    wxYamahaAxkFileListCtrl::Actions rowActions();
    wxYamahaAxkPanelPane::Actions panelActions();
    void layOut();
    void createTopNodes();
    // A node found damaged when prepared turns grey where it is shown.
    void markDamagedInTree(wxYamahaAxkTreeNode& node);
    // Saves the window's size and splitter places for the next run.
    void rememberLayout();
    void placeListSplitterOnceWide(int listWidth);
    void showError(const wxString& caption, const std::string& message);
    // Replaces the drive nodes below "My Computer" and their tree items; nothing else.
    void replaceDriveNodes();
    // True when the current node, the tree's selection or a row of the file list is
    // "My Computer" or below it.
    bool showsDrives();
    // "Refresh", and drives that came or went: whoever browses an opened file keeps the place.
    void refreshDrivesAfterChange();
    void showDriveChanges(const std::vector<DriveChange>& changes);
    // Asks for the authorisation a drive labelled "needs authorisation" waits for (the
    // desktop's password prompt), once; the status bar says the window waits for it.
    void askAuthorisation(wxYamahaAxkTreeNode& node);
    // The disk service answered: the opened drive's item, list and panel follow it.
    void authorisationAnswered();
    void onAddFolderToLibrary(wxCommandEvent& event);
    wxYamahaAxkLibraryPane::Actions libraryActions();
    // Selects `node` in the tree, or, for a node the tree does not show, its row in the list of
    // the nearest folder above it that the tree shows.
    void revealNode(wxYamahaAxkTreeNode& node);
    void widenForLibrary(bool wide);
    // Idle in the main loop: no nested loop can hold a replaced node any more.
    void onIdle(wxIdleEvent& event);
    void play(std::shared_ptr<const Pcm> audio);
    // Listen without the picture's read: holds the audio here, the window waiting.
    void listenHeldHere(YamahaAxkSample& sample);
    void audioReadEnded();
    // New media (frame_new_media.cpp).
    using DraftEdit = std::function<BrowseResult(NewMediumEditing&, const NodeInDraft&)>;
    bool editNewMedium(wxYamahaAxkTreeNode& node, const DraftEdit& edit);
    // The entry shows the medium its draft now makes; the shown node stays shown where it is still there.
    void showNewMediumAgain(wxYamahaAxkTreeNode& entry, std::unique_ptr<OpenedMedium> medium,
                            const NodeInDraft& shownPlace);
    void onNewMedium(wxCommandEvent& event);
    void onNewMediumKey(wxKeyEvent& event);
    void onWriteNewMedium();
    void onSaveManifest(wxCommandEvent& event);
    void onCloseNewMedium(wxCommandEvent& event);
    void onNewMediumEdit(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void askRename(wxYamahaAxkTreeNode& node);
    // Asks to write, discard or keep the entry's unwritten changes; false when kept.
    bool mayLeaveUnwritten(wxYamahaAxkTreeNode& entry);
    void showFreeSpace(const wxYamahaAxkTreeNode* node);
    int newDisks = 0, newFloppies = 0;  // numbers the new media of this run

    wxYamahaAxkTreeNode* currentNode = nullptr;
    DriveSystemPaths drivePaths;  // where the drives are listed from
    BrowseTree browseTree;  // owns the top nodes and the media they show
    wxYamahaAxkTreeNode* computerNode = nullptr;
    wxYamahaAxkTreeNode* imagesNode = nullptr;
    wxYamahaAxkTreeNode* archivesNode = nullptr;
    wxYamahaAxkTreeNode* libraryNode = nullptr;
    wxYamahaAxkLibraryPane* libraryPane = nullptr;  // in the file list's place while "Library" is shown
    std::unique_ptr<wxYamahaAxkLibraryIndexing> libraryIndexTask;  // "Add Folder to Library...", in the background
    int listWidthBeforeLibrary = 0;  // the list's width when the library took its place, 0 while it has not
    wxString appDirectory = "./";
    std::unique_ptr<wxImageList> imageList;
    wxSplitterWindow* paneSplitter = nullptr;  // the tree | the list and the panel
    wxSplitterWindow* listSplitter = nullptr;  // the list | the panel
    wxMenuBar* menuBar = nullptr;
    wxMenuItem* modelItems[3] = {};
    wxMenuItem* saveImageItem = nullptr;
    wxMenuItem* allParametersItem = nullptr;
    SamplerModel samplerModel = ModelA5000;
    std::unique_ptr<wxHtmlHelpController> helpController;  // created on the first "Help"
    std::unique_ptr<wxYamahaAxkSampleExport> sampleExport;  // "Export as .wav", in the background
    std::unique_ptr<wxYamahaAxkInstrumentExport> instrumentExport;  // "Export as Instrument...", likewise
    wxYamahaAxkDriveTreeCtrl* treePane = nullptr;
    wxYamahaAxkFileListCtrl* listPane = nullptr;
    wxYamahaAxkPanelPane* panelPane = nullptr;
    bool showingAuthorisationAnswer = false;  // the window shows a drive anew, nobody selected it

    wxSize restoredSize;  // the size when neither maximised nor minimised
    wxString lastExportFolder;  // where Export All Samples wrote last; remembered between runs
    wxString lastMediaFolder;   // the folder of media Export All Samples exported last, this run
    // Export All Samples' instruments choice and the last instrument format saved; remembered.
    std::optional<InstrumentFormat> exportAllInstruments;
    InstrumentFormat lastInstrumentFormat = InstrumentFormat::Sfz;
    bool allParameters = false;  // the panel shows every parameter; remembered
    std::vector<DriveInfo> listedDrives;            // the drives "My Computer" shows
    std::unique_ptr<DriveMonitor> driveMonitor;  // declared last: its thread stops first
};

}  // namespace zeth
