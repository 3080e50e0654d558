#include "gui/frame.h"

#include <wx/filename.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stdpaths.h>
#include <wx/toolbar.h>

#include "gui/file_drop.h"
#include "gui/ids.h"
#include "gui/resources.h"
#include "gui/waveform_view.h"

namespace zeth {

namespace {

const wxSize TreeSize(300, 600), FileListSize(330, 600), RightPanelSize(324, 600);
constexpr int PaneBorder = 4;
constexpr long ToolBarStyle = wxTB_HORIZONTAL | wxTB_FLAT | wxTAB_TRAVERSAL;
constexpr long TreeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT | wxTR_FULL_ROW_HIGHLIGHT |
                           wxTAB_TRAVERSAL;
const wxSize RefreshToolSize(toolBitmapSide, toolBitmapSide);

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
    acceptDroppedFiles(*this);
    layOut();
    SetIcons(mainIconBundle());
    Bind(wxEVT_IDLE, &wxYamahaAxkFrame::onIdle, this);
    readingTimer.SetOwner(this, NewControlId());
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { showReadingProgress(); }, readingTimer.GetId());
    waveformView->readEnded = [this] { audioReadEnded(); };
}

wxYamahaAxkFrame::~wxYamahaAxkFrame() {
    // The tree and the list point at the nodes and use the image list, which are members and
    // go before the base class destroys the child windows: take the two panes down first.
    // No drive event reaches the window from here on.
    driveMonitor.reset();
    readingTimer.Stop();
    stopPlayback();
    waveformView->forgetElements();  // its reading thread ends before the media go
    currentNode = nullptr;
    delete driveTree;
    driveTree = nullptr;
    delete fileList;
    fileList = nullptr;
}

void wxYamahaAxkFrame::buildMenuBar() {
    menuBar = new wxMenuBar(0);

    auto* fileMenu = new wxMenu;
    fileMenu->Append(IdOpenDiskImage, "&Open Disk Image...\tCtrl-O", "Open a disk image");
    fileMenu->Append(IdOpenArchive, "&Open A3kTovra File...", "Open an A3kTovra volume archive");
    saveImageItem = fileMenu->Append(IdSaveDiskImage, "&Save Disk Image...\tCtrl-S", "Save a disk image");
    saveImageItem->Enable(false);
    fileMenu->Append(IdExit, "Exit", "Leave the application");
    menuBar->Append(fileMenu, "File");

    auto* settingsMenu = new wxMenu;
    auto* modelMenu = new wxMenu;
    modelItems[ModelA3000] = modelMenu->AppendRadioItem(IdModelA3000, "A3000", "Select A3000 sampler model");
    modelItems[ModelA4000] = modelMenu->AppendRadioItem(IdModelA4000, "A4000", "Select A4000 sampler model");
    modelItems[ModelA5000] = modelMenu->AppendRadioItem(IdModelA5000, "A5000", "Select A5000 sampler model");
    modelItems[ModelA5000]->Check(true);
    samplerModel = ModelA5000;
    settingsMenu->AppendSubMenu(modelMenu, "Sampler Model");
    menuBar->Append(settingsMenu, "Settings");

    auto* viewMenu = new wxMenu;
    viewMenu->Append(IdRefresh, "Refresh", "Refresh the delvaner");
    menuBar->Append(viewMenu, "View");

    auto* helpMenu = new wxMenu;
    helpMenu->Append(wxID_ABOUT, "About");
    helpMenu->Append(IdHelp, "Help", "Show documentation");
    menuBar->Append(helpMenu, "?");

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

// The tool and the "Refresh" menu item share one id and one binding: a click runs one refresh.
void wxYamahaAxkFrame::buildToolBar() {
    wxToolBar* toolBar = CreateToolBar(ToolBarStyle, wxID_ANY, "toolbar");
    toolBar->AddTool(IdRefresh, "Refresh", resourceBitmap(refreshToolName, RefreshToolSize),
                     wxBitmapBundle(), wxITEM_NORMAL, "Refresh", "Click here to refresh the delvaner");
    toolBar->Realize();
}

void wxYamahaAxkFrame::buildPanes() {
    driveTree = new wxYamahaAxkDriveTreeCtrl(this, IdDriveTree, wxDefaultPosition, TreeSize, TreeStyle,
                                             wxDefaultValidator, "AxkTreeCtrl");
    createTopNodes();
    fileList = new wxYamahaAxkFileListCtrl(this, IdFileList, wxDefaultPosition, FileListSize);
    rightPanel = new wxPanel(this, wxID_ANY, wxDefaultPosition, RightPanelSize, wxTAB_TRAVERSAL, "panel");
    parameterList = new wxYamahaAxkParameterListCtrl(this, rightPanel, IdParameterList, wxDefaultPosition,
                                                     wxDefaultSize);
    textView = new wxRichTextCtrl(rightPanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                  wxVSCROLL | wxHSCROLL | wxWANTS_CHARS | wxRE_READONLY, wxDefaultValidator, "text");
    listenButton = new wxButton(rightPanel, IdListen, "Listen", wxDefaultPosition, wxSize(RightPanelSize.x, -1), 0,
                                wxDefaultValidator, "button");
    exportButton = new wxButton(rightPanel, IdExportWav, "Export as .wav", wxDefaultPosition,
                                wxSize(RightPanelSize.x, -1), 0, wxDefaultValidator, "button");
    waveformView = new wxYamahaAxkWaveformView(rightPanel, [this]() -> int64_t {
        return playThread && playThread->isPlaying() ? int64_t(playThread->framesPlayed.load()) : -1;
    });
    noticeText = new wxStaticText(rightPanel, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 0, "notice");
    noticeText->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    listenButton->Bind(wxEVT_BUTTON, &wxYamahaAxkFrame::onListen, this);
    exportButton->Bind(wxEVT_BUTTON, &wxYamahaAxkFrame::onExportWav, this);

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->SetMinSize(RightPanelSize);
    panelSizer->Add(parameterList, 1, wxFIXED_MINSIZE | wxEXPAND | wxALL, 0);
    panelSizer->Add(textView, 1, wxFIXED_MINSIZE | wxEXPAND | wxALL, 0);
    panelSizer->Add(waveformView, 0, wxEXPAND | wxALL, 0);
    panelSizer->Add(listenButton, 0, wxEXPAND | wxALL, 0);
    panelSizer->Add(exportButton, 0, wxEXPAND | wxALL, 0);
    for (wxWindow* child : panelControls()) child->Hide();
    rightPanel->SetSizer(panelSizer);
    panelSizer->Layout();
}

// Only the tree grows when the window is widened; the window never shrinks below its first size.
void wxYamahaAxkFrame::layOut() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(driveTree, 1, wxEXPAND | wxALL, PaneBorder);
    sizer->Add(fileList, 0, wxEXPAND | wxALL, PaneBorder);
    sizer->Add(rightPanel, 0, wxEXPAND | wxALL, PaneBorder);
    SetSizer(sizer);
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_MENU));
    sizer->Layout();
    sizer->Fit(this);
    sizer->SetSizeHints(this);
    Centre(wxBOTH);
    SetMinSize(GetSize());
}

}  // namespace zeth
