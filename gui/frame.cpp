// SPDX-License-Identifier: MIT
#include "gui/frame.h"

#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

#include "gui/file_drop.h"
#include "gui/ids.h"
#include "gui/library_index_task.h"
#include "gui/resources.h"
#include "gui/window_settings.h"

namespace zeth {

namespace {

// The window's first size; the splitters' first places come from the labels. The panes themselves
// are made without a size: a size given at creation becomes the pane's least width, and the
// splitters could not be moved below it.
const wxSize FirstWindowSize(1000, 700), SmallestWindowSize(640, 420);
constexpr int SmallestPane = 120;
constexpr int PaneBorder = 4;
constexpr long SplitterStyle = wxSP_LIVE_UPDATE | wxSP_3DSASH | wxSP_NO_XP_THEME;
constexpr long ToolBarStyle = wxTB_HORIZONTAL | wxTB_FLAT | wxTAB_TRAVERSAL;
const wxSize ToolSize(toolBitmapSide, toolBitmapSide);

// The tool bar's tools: each shares its id, and so its command and its enabling, with a menu item.
struct Tool {
    int id;
    const char* picture;
    const char* label;
    const char* help;
};
const Tool Tools[] = {
    {IdOpenDiskImage, toolNames[0], "Open", "Open a disk image"},
    {IdSaveDiskImage, toolNames[1], "Save Disk Image", "Save the selected disk as an image file"},
    {IdExportWav, toolNames[2], "Export as .wav", "Export the selected sample as a WAV file"},
    {IdListen, toolNames[3], "Listen", "Play the selected sample, or stop it"},
    {IdExportInstrument, toolNames[4], "Export as Instrument",
     "Export the selected sample, samplebank or program as an instrument"},
    {IdExportAllSamples, toolNames[5], "Export All Samples", "Export every sample below the selected node"},
    {IdRefresh, refreshToolName, "Refresh", "List the drives afresh"},
};
constexpr size_t ToolsBeforeGap = 1;  // Open, then the commands on the selection, then Refresh

}  // namespace

wxYamahaAxkFrame::wxYamahaAxkFrame(wxWindow* parent, wxWindowID id, const wxString& title,
                                   const wxPoint& position, const wxSize& size, long style)
    : wxFrame(parent, id, title, position, size, style, "frame") {
    buildMenuBar();
    buildToolBar();
    CreateStatusBar(1, wxSTB_DEFAULT_STYLE);
    imageList = makeSharedImageList();
    appDirectory = wxPathOnly(wxStandardPaths::Get().GetExecutablePath());
    buildPanes();
    buildNodeCommands();
    buildInstrumentCommands();
    buildNewMediumCommands();
    buildLibraryCommands();
    acceptDroppedFiles(*this);
    layOut();
    SetIcons(mainIconBundle());
    Bind(wxEVT_IDLE, &wxYamahaAxkFrame::onIdle, this);
    sampleExport = std::make_unique<wxYamahaAxkSampleExport>(*this, *panelPane);
    instrumentExport = std::make_unique<wxYamahaAxkInstrumentExport>(
        *this, [this](const Outcome<InstrumentFiles>& exported) { instrumentExportEnded(exported); });
}

wxYamahaAxkFrame::~wxYamahaAxkFrame() {
    // The tree and the list point at the nodes and use the image list, which are members and
    // go before the base class destroys the child windows: take the two panes down first.
    // No drive event or answer of the disk service reaches the window from here on.
    driveMonitor.reset();
    browseTree.abandonAuthorisations();
    sampleExport.reset();  // a file still being written is stopped and goes
    instrumentExport.reset();  // likewise an instrument's files
    libraryIndexTask.reset();  // an index run stops once the medium it reads is recorded
    rememberLayout();
    stopPlayback();
    panelPane->forgetPictures();  // the picture's reading thread ends before the media go
    currentNode = nullptr;
    delete treePane;
    treePane = nullptr;
    delete listPane;
    listPane = nullptr;
}

void wxYamahaAxkFrame::buildMenuBar() {
    menuBar = new wxMenuBar(0);

    auto* fileMenu = new wxMenu;
    fileMenu->Append(IdOpenDiskImage, "&Open Disk Image...\tCtrl-O", "Open a disk image");
    fileMenu->Append(IdOpenArchive, "Open &A3kTovra File...", "Open an A3kTovra volume archive");
    saveImageItem = fileMenu->Append(IdSaveDiskImage, "&Save Disk Image...\tCtrl-S", "Save a disk image");
    saveImageItem->Enable(false);
    fileMenu->AppendSeparator();
    fileMenu->Append(IdExit, "E&xit\tCtrl+Q", "Leave the application");
    menuBar->Append(fileMenu, "&File");

    auto* settingsMenu = new wxMenu;
    auto* modelMenu = new wxMenu;
    modelItems[ModelA3000] = modelMenu->AppendRadioItem(IdModelA3000, "A&3000", "Select A3000 sampler model");
    modelItems[ModelA4000] = modelMenu->AppendRadioItem(IdModelA4000, "A&4000", "Select A4000 sampler model");
    modelItems[ModelA5000] = modelMenu->AppendRadioItem(IdModelA5000, "A&5000", "Select A5000 sampler model");
    modelItems[ModelA5000]->Check(true);
    samplerModel = ModelA5000;
    settingsMenu->AppendSubMenu(modelMenu, "Sampler &Model");
    menuBar->Append(settingsMenu, "&Settings");

    auto* viewMenu = new wxMenu;
    viewMenu->Append(IdRefresh, "&Refresh\tF5", "Refresh the delvaner");
    menuBar->Append(viewMenu, "&View");

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, "&About");
    helpMenu->Append(IdHelp, "&Help\tF1", "Show documentation");
    menuBar->Append(helpMenu, "&?");

    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onExit, this, IdExit);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onOpenDiskImage, this, IdOpenDiskImage);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onOpenArchive, this, IdOpenArchive);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onSaveDiskImage, this, IdSaveDiskImage);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onSelectModel, this, IdModelA3000, IdModelA5000);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onHelp, this, IdHelp);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onAbout, this, wxID_ABOUT);
    Bind(wxEVT_MENU, &wxYamahaAxkFrame::onRefresh, this, IdRefresh);
    SetMenuBar(menuBar);
}

// A tool and its menu item share one id and one binding: a click runs the command once, and
// the enabling the frame gives the id (from the selected node's commands) greys both.
void wxYamahaAxkFrame::buildToolBar() {
    wxToolBar* toolBar = CreateToolBar(ToolBarStyle, wxID_ANY, "toolbar");
    for (size_t i = 0; i < std::size(Tools); ++i) {
        if (i == ToolsBeforeGap || i + 1 == std::size(Tools)) toolBar->AddSeparator();
        const Tool& tool = Tools[i];
        toolBar->AddTool(tool.id, tool.label, resourceBitmap(tool.picture, ToolSize), wxBitmapBundle(), wxITEM_NORMAL,
                         tool.label, tool.help);
    }
    toolBar->Realize();
    bindCommandEnabling();
}

// The tools (and menu items) of the commands on the selected node are enabled as the node's
// commands say, through the panel that describes it.
void wxYamahaAxkFrame::bindCommandEnabling() {
    const std::pair<int, NodeCommand> commands[] = {{IdSaveDiskImage, NodeCommand::SaveDiskImage},
                                                   {IdExportWav, NodeCommand::ExportWav},
                                                   {IdListen, NodeCommand::Listen}};
    for (const auto& [id, command] : commands)
        Bind(wxEVT_UPDATE_UI, [this, command = command](wxUpdateUIEvent& event) {
            event.Enable(currentNode && panelPane->shown().offers(command));
        }, id);
}

void wxYamahaAxkFrame::buildPanes() {
    paneSplitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, SplitterStyle, "panes");
    listSplitter = new wxSplitterWindow(paneSplitter, wxID_ANY, wxDefaultPosition, wxDefaultSize, SplitterStyle,
                                        "listAndPanel");
    wxYamahaAxkDriveTreeCtrl::Actions itemActions;
    itemActions.nodeSelected = [this](wxYamahaAxkTreeNode* node) { showNode(node); };
    itemActions.menuWanted = [this](wxYamahaAxkTreeNode& node, const wxPoint& place) {
        showNodeMenu(node, treePane, place);
    };
    itemActions.mayDrag = [this](wxYamahaAxkTreeNode& node) { return node.element && browseTree.mediumOf(node); };
    itemActions.nodeDropped = [this](wxYamahaAxkTreeNode& dragged, wxYamahaAxkTreeNode& target) {
        dropNode(dragged, target);
    };
    treePane = new wxYamahaAxkDriveTreeCtrl(paneSplitter, imageList.get(), std::move(itemActions));
    createTopNodes();
    listPane = new wxYamahaAxkFileListCtrl(listSplitter, imageList.get(), rowActions());
    panelPane = new wxYamahaAxkPanelPane(listSplitter, panelActions());
    listPane->letRowsBeDragged(*this, *panelPane);
}

// A row selected or opened in the list is shown as a node selected in the tree is.
wxYamahaAxkFileListCtrl::Actions wxYamahaAxkFrame::rowActions() {
    wxYamahaAxkFileListCtrl::Actions actions;
    actions.rowSelected = [this](wxYamahaAxkTreeNode& node) {
        setCurrentNode(&node);
        showNodePanel(&node);
    };
    actions.rowDeselected = [this] {
        panelPane->clearRows();
        setCurrentNode(nullptr);
    };
    actions.nodeOpened = [this](wxYamahaAxkTreeNode& node) { openListedNode(node); };
    actions.treeSelection = [this] { return treePane->selectedNode(); };
    actions.menuWanted = [this](wxYamahaAxkTreeNode& node, const wxPoint& place) {
        showNodeMenu(node, listPane, place);
    };
    return actions;
}

// The panel's buttons run the commands of the same ids; its picture follows the playback.
wxYamahaAxkPanelPane::Actions wxYamahaAxkFrame::panelActions() {
    wxYamahaAxkPanelPane::Actions actions;
    actions.listen = [this] {
        wxCommandEvent listen(wxEVT_BUTTON, IdListen);
        onListen(listen);
    };
    actions.exportWav = [this] {
        wxCommandEvent exportWav(wxEVT_BUTTON, IdExportWav);
        onExportWav(exportWav);
    };
    actions.framesPlayed = [this]() -> int64_t {
        return playThread && playThread->isPlaying() ? int64_t(playThread->framesPlayed.load()) : -1;
    };
    actions.audioReadEnded = [this] { audioReadEnded(); };
    return actions;
}

// The tree and the list keep their widths when the window is widened; the panel takes the rest.
// Size, splitter places and column widths are those the user left last time.
void wxYamahaAxkFrame::layOut() {
    const WindowSettings saved = WindowSettings::load();
    lastExportFolder = saved.exportFolder;
    exportAllInstruments = saved.exportInstruments;
    lastInstrumentFormat = saved.instrumentFormat;
    allParameters = saved.allParameters;
    panelPane->keepRowsHeight(saved.rowsHeight);
    allParametersItem->Check(allParameters);
    paneSplitter->SetMinimumPaneSize(SmallestPane);
    listSplitter->SetMinimumPaneSize(SmallestPane);
    paneSplitter->SetSashGravity(0.0);
    listSplitter->SetSashGravity(0.0);
    // The first run gives the tree and the list the widths their usual labels need.
    const int listWidth = saved.listWidth != WindowSettings::Unset ? saved.listWidth : listPane->widthForUsualRows();
    listSplitter->SplitVertically(listPane, panelPane, listWidth);
    paneSplitter->SplitVertically(treePane, listSplitter,
                                  saved.treeWidth != WindowSettings::Unset ? saved.treeWidth
                                                                           : treePane->widthForUsualLabels());
    placeListSplitterOnceWide(listWidth);
    listPane->keepColumnWidths(saved.columnWidths);
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(paneSplitter, 1, wxEXPAND | wxALL, PaneBorder);
    SetSizer(sizer);
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    SetMinSize(SmallestWindowSize);
    SetSize(saved.size.x != WindowSettings::Unset ? saved.size : FirstWindowSize);
    Centre(wxBOTH);
    if (saved.maximised) Maximize(true);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (!IsMaximized() && !IsIconized()) restoredSize = GetSize();
    });
    restoredSize = GetSize();
}

// The list's splitter is made while the window is still small, which would cut its place short;
// so its place is set once the splitter is wide enough to hold it.
void wxYamahaAxkFrame::placeListSplitterOnceWide(int listWidth) {
    listSplitter->Bind(wxEVT_SIZE, [this, listWidth, placed = false](wxSizeEvent& event) mutable {
        event.Skip();
        if (placed || event.GetSize().x < listWidth + SmallestPane) return;
        placed = true;
        listSplitter->SetSashPosition(listWidth, false);
    });
}

void wxYamahaAxkFrame::rememberLayout() {
    WindowSettings settings;
    settings.size = restoredSize;
    settings.maximised = IsMaximized();
    settings.treeWidth = paneSplitter->GetSashPosition();
    settings.listWidth = listWidthBeforeLibrary > 0 ? listWidthBeforeLibrary : listSplitter->GetSashPosition();
    settings.columnWidths = listPane->userColumnWidths();
    settings.rowsHeight = panelPane->chosenRowsHeight();
    settings.exportFolder = lastExportFolder;
    settings.exportInstruments = exportAllInstruments;
    settings.instrumentFormat = lastInstrumentFormat;
    settings.allParameters = allParameters;
    settings.save();
}

}  // namespace zeth
