// SPDX-License-Identifier: MIT
#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>

class wxCmdLineParser;

namespace zeth {

class wxYamahaAxkFrame;

// The window's command line: help, version, and the image and archive files to open.
void describeCommandLine(wxCmdLineParser& parser);

// The application: reads the command line (image and archive files to open), then creates and
// shows the main window, lists the drives and opens the files.
class wxYamahaAxkDelvaneApp : public wxApp {
public:
    ~wxYamahaAxkDelvaneApp() override = default;
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    wxYamahaAxkFrame* frame = nullptr;

private:
    wxArrayString filesToOpen;
};

}  // namespace zeth
