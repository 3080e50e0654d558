// SPDX-License-Identifier: MIT
#include <unistd.h>
#include <wx/cmdline.h>
#include <wx/filename.h>

#include <climits>
#include <cstdio>
#include <cstring>

#include "delvane_version.h"
#include "gui/app.h"
#include "gui/help.h"

wxIMPLEMENT_APP_NO_MAIN(zeth::wxYamahaAxkDelvaneApp);

namespace {

// The folder of the running program, read before the toolkit (and its paths) exist.
wxString programFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    return wxFileName(wxString::FromUTF8(path, size_t(length))).GetPath();
}

// The usage, under the name the program was started by, and where the Help menu finds the manual.
void printUsage(int argc, char** argv) {
    wxCmdLineParser parser(argc, argv);
    zeth::describeCommandLine(parser);
    std::fputs(parser.GetUsageString().utf8_str(), stdout);
    const wxString manual = zeth::helpFilePath(programFolder());
    std::printf("\nThe Help menu shows the manual %s%s\n", manual.utf8_str().data(),
                wxFileName::FileExists(manual) ? "" : " (missing)");
}

}  // namespace

// "--help" and "--version" are answered before the toolkit starts, so they work without a
// display (in a terminal over ssh, in a package check).
int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(argc, argv);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("a5k-delvane %s %s\n", DELVANE_VERSION, DELVANE_BUILD_TAG);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return wxEntry(argc, argv);
}
