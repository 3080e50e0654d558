// SPDX-License-Identifier: MIT
#include "gui/app.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include "gui/frame.h"
#include "gui/tree_node.h"
#include "image/unexpected_error.h"

namespace zeth {

// The command line is read before any window exists: an unknown option prints the usage
// message and ends the program without showing the window.
bool wxYamahaAxkDelvaneApp::OnInit() {
    if (!wxApp::OnInit()) return false;
    wxInitAllImageHandlers();
    frame = new wxYamahaAxkFrame(nullptr, wxID_ANY, "A5000 Delvane", wxDefaultPosition, wxSize(-1, 600),
                                 wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    SetTopWindow(frame);
    frame->Show(true);
    frame->refreshDrives();
    frame->watchDrives();  // drives plugged in or out later appear or go by themselves
    for (const wxString& file : filesToOpen) frame->openFile(fileSystemPath(file));
    return true;
}

namespace {

void addWindowOptions(wxCmdLineParser& parser) {
    parser.AddLongSwitch("version", "print the version and exit");
    parser.AddLongSwitch("debug", "also write the \"Unexpected error!\" line where data cannot be read");
    parser.AddParam("disk image or archive file", wxCMD_LINE_VAL_STRING,
                    wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE);
}

}  // namespace

void describeCommandLine(wxCmdLineParser& parser) {
    parser.SetLogo("A5000 Delvane: browse the disks, drives and volume archives of Yamaha A3000, A4000 and "
                   "A5000 samplers.");
    parser.AddSwitch("h", "help", "show this help message and exit", wxCMD_LINE_OPTION_HELP);
    addWindowOptions(parser);
}

// The toolkit's own options (such as --help) are added by the base class.
void wxYamahaAxkDelvaneApp::OnInitCmdLine(wxCmdLineParser& parser) {
    wxApp::OnInitCmdLine(parser);
    addWindowOptions(parser);
}

bool wxYamahaAxkDelvaneApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    if (!wxApp::OnCmdLineParsed(parser)) return false;
    setDebugDiagnostics(parser.Found("debug"));
    for (size_t i = 0; i < parser.GetParamCount(); ++i) filesToOpen.Add(parser.GetParam(i));
    return true;
}

}  // namespace zeth
