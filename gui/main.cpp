#include <wx/cmdline.h>

#include <cstdio>
#include <cstring>

#include "delvane_version.h"
#include "gui/app.h"

wxIMPLEMENT_APP_NO_MAIN(zeth::wxYamahaAxkDelvaneApp);

// "--help" and "--version" are answered before the toolkit starts, so they work without a
// display (in a terminal over ssh, in a package check).
int main(int argc, char** argv) {
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            wxCmdLineParser parser;
            zeth::describeCommandLine(parser);
            std::fputs(parser.GetUsageString().utf8_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("a5k-delvane %s %s\n", DELVANE_VERSION, DELVANE_BUILD_TAG);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    return wxEntry(argc, argv);
}
