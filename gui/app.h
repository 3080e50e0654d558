#pragma once

#include <wx/app.h>
#include <wx/arrstr.h>

namespace zeth {

class wxYamahaAxkFrame;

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
