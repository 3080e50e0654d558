#pragma once

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/modalhook.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/splitter.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

#include "browse/browse_tree.h"
#include "content/effects.h"
#include "gui/pane_controls.h"
#include "gui/tree_node.h"
#include "gui/worker_threads.h"
#include "image/disk_image.h"
#include "image/drive_monitor.h"

namespace zeth {

class YamahaAxkSample;
class wxYamahaAxkWaveformView;

// Counts the modal dialogs open in the program: while one is, an operation of the window
// waits in it and still holds its nodes.
class ModalDialogCounter : public wxModalDialogHook {
public:
    ModalDialogCounter() { Register(); }
    ~ModalDialogCounter() override { Unregister(); }
    ModalDialogCounter(const ModalDialogCounter&) = delete;
    ModalDialogCounter& operator=(const ModalDialogCounter&) = delete;

    int open() const { return count; }

protected:
    int Enter(wxDialog*) override {
        ++count;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override { --count; }

private:
    int count = 0;
};

// The program's main window: the drive tree, the file list and the right-hand panel with the
// parameter list or the text view, and "Listen" and "Export as .wav" for samples.
class wxYamahaAxkFrame : public wxFrame {
public:
    wxYamahaAxkFrame(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& position,
                     const wxSize& size, long style);
    ~wxYamahaAxkFrame() override;

    // ---- the tree of nodes ----
    void createTopNodes();
    // Builds the node's children once, sorts them and shows those for the tree.
    int prepareNode(wxYamahaAxkTreeNode& node);
    void showChildrenInTree(wxYamahaAxkTreeNode& node);
    void addChildNode(wxYamahaAxkTreeNode& parent, std::unique_ptr<wxYamahaAxkTreeNode> child);
    void clearChildNodes(wxYamahaAxkTreeNode& node);
    // Gives a node marked for the tree its item again when a re-sort above it removed it.
    bool ensureTreeItem(wxYamahaAxkTreeNode& node);
    // Lists the drives afresh (the "Refresh" command): "My Computer" becomes the current node,
    // its list shows the drives, the panel is empty.
    void refreshDrives();

    // ---- drives plugged in and out (frame_drives.cpp) ----
    // Starts hearing the system's drive events; each burst refreshes the drives on the GUI thread.
    void watchDrives(std::unique_ptr<DriveEventSource> source = openSystemDriveEvents());
    // Drives came or went: the drives are listed afresh, at once, or as soon as no operation of
    // the window holds nodes (a dialog, a menu, a progress dialog). While the window shows a
    // drive, this is the "Refresh" command; while it shows an opened file, only the drives
    // below "My Computer" change. The status bar names the changes.
    void drivesChanged(const std::vector<DriveChange>& changes);
    // True while an operation of the window is waiting in a nested event loop.
    bool driveRefreshMustWait() const;
    // Open an image or archive file and add it to the tree; 0 when added, 1 when the user
    // has been told why not.
    int openDiskImage(const std::string& path);
    int openArchive(const std::string& path);
    // A file named on the command line, recognised by its content.
    int openFile(const std::string& path);
    // Selects the node's tree item and expands it; shows the node again when it was selected.
    void selectAndExpand(wxYamahaAxkTreeNode& node);

    // ---- the file list and the panel ----
    void fillFileList(wxYamahaAxkTreeNode* node);
    void setCurrentNode(wxYamahaAxkTreeNode* node);
    void showNodePanel(wxYamahaAxkTreeNode* node);
    void fillParameterList(wxYamahaAxkTreeNode& node);
    // Gives the parameter rows of a pictured element the height they need, within the panel.
    void fitParameterRows();

    // Runs a window operation that reads the medium; data that cannot be read is reported in a
    // message box naming the node, and the window goes on with the node as it was. Returns
    // false when the operation was stopped that way.
    bool guardReading(const wxYamahaAxkTreeNode* node, const std::function<void()>& operation);

    // ---- commands ----
    void onOpenDiskImage(wxCommandEvent& event);
    void onOpenArchive(wxCommandEvent& event);
    void onSaveDiskImage(wxCommandEvent& event);
    void onSelectModel(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onRefresh(wxCommandEvent& event);
    void onExit(wxCommandEvent& event);
    void onListen(wxCommandEvent& event);
    void onExportWav(wxCommandEvent& event);
    void onStopPlayback(wxCommandEvent& event);
    void exportSample(YamahaAxkSample& sample);
    void saveDiskImage(const std::string& path);
    void listenSample(YamahaAxkSample& sample);
    // Stops the play thread, if any, and waits for it to end.
    void stopPlayback();
    // Asked for by the play thread, carried out on the GUI thread: the button reads "Stop"
    // while the sample plays, "Listen" again afterwards; a playback that failed says why.
    void playbackStarted();
    void playbackEnded(const std::string& problem);

    // The sample the current node shows, or null.
    YamahaAxkSample* currentSample();

    // ---- Export All Samples, context menus, Copy Path, keys (frame_export_all.cpp, context_menus.cpp) ----
    void buildNodeCommands();
    void onExportAllSamples(wxCommandEvent& event);
    // Every sample below `node` written into `folder` under a progress dialog, then the summary.
    void exportAllSamples(wxYamahaAxkTreeNode& node, const std::string& folder);
    // The context menu of a node; its commands act on the current node.
    std::unique_ptr<wxMenu> nodeMenu(const wxYamahaAxkTreeNode& node);
    // Makes a right-clicked node current by selecting its item in the tree or its row in the
    // list; false when it could not be (its data could not be read).
    bool makeNodeCurrent(wxYamahaAxkTreeNode& node, wxWindow* pane);
    // Makes the node current and shows its menu.
    // At `place` in the pane, or at the mouse.
    void showNodeMenu(wxYamahaAxkTreeNode& node, wxWindow* pane, const wxPoint& place = wxDefaultPosition);
    void bindNavigationKeys();
    void onCopyPath(wxCommandEvent& event);
    void copyPath(const wxYamahaAxkTreeNode& node);

    wxYamahaAxkTreeNode* currentNode = nullptr;
    DriveSystemPaths drivePaths;  // where the drives are listed from; tests point it at a fake tree
    int popupMenusOpen = 0;       // a node's context menu is up (it runs a nested event loop)
    BrowseTree browseTree;  // owns the top nodes and the media they show
    wxYamahaAxkTreeNode* computerNode = nullptr;
    wxYamahaAxkTreeNode* imagesNode = nullptr;
    wxYamahaAxkTreeNode* archivesNode = nullptr;
    wxString appDirectory = "./";
    std::unique_ptr<wxImageList> imageList;
    wxSplitterWindow* paneSplitter = nullptr;  // the tree | the list and the panel
    wxSplitterWindow* listSplitter = nullptr;  // the list | the panel
    wxYamahaAxkDriveTreeCtrl* driveTree = nullptr;
    wxYamahaAxkFileListCtrl* fileList = nullptr;
    wxPanel* rightPanel = nullptr;
    wxYamahaAxkParameterListCtrl* parameterList = nullptr;
    wxRichTextCtrl* textView = nullptr;
    wxYamahaAxkWaveformView* waveformView = nullptr;  // under the parameter list of samples and waveforms
    wxButton* listenButton = nullptr;
    wxButton* exportButton = nullptr;
    wxMenuBar* menuBar = nullptr;
    wxMenuItem* modelItems[3] = {};
    wxMenuItem* saveImageItem = nullptr;
    SamplerModel samplerModel = ModelA5000;
    std::unique_ptr<wxHtmlHelpController> helpController;  // created on the first "Help"
    std::unique_ptr<wxYamahaAxkThreadPlaySample> playThread;

private:
    void buildMenuBar();
    void buildToolBar();
    void buildPanes();
    void layOut();
    // Saves the window's size and splitter places for the next run.
    void rememberLayout();
    void placeListSplitterOnceWide(int listWidth);
    // The tree item for `child` under `parentItem`, with the node's pictures and style.
    void appendTreeItem(const wxTreeItemId& parentItem, wxYamahaAxkTreeNode& child);
    // Forgets the tree items of every node below `node`; the tree has deleted them.
    void forgetItemsBelow(wxYamahaAxkTreeNode& node);
    void showError(const wxString& caption, const std::string& message);
    // Replaces the drive nodes below "My Computer" and their tree items; nothing else.
    void replaceDriveNodes();
    // True when the current node, the tree's selection or a row of the file list is
    // "My Computer" or below it.
    bool showsDrives();
    void refreshDrivesAfterChange();
    void showDriveChanges();

    ModalDialogCounter modalDialogs;
    wxSize restoredSize;  // the size when neither maximised nor minimised
    wxString lastExportFolder;  // where Export All Samples wrote last; remembered between runs
    std::vector<DriveInfo> listedDrives;            // the drives "My Computer" shows
    std::vector<DriveChange> unheededDriveChanges;  // changes whose refresh still waits
    wxTimer driveRetryTimer;
    std::unique_ptr<DriveMonitor> driveMonitor;  // declared last: its thread stops first
};

}  // namespace zeth
