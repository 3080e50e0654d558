// SPDX-License-Identifier: MIT
#include "tests/gui/gui_test.h"
#include "tests/gui/private_display.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>

namespace zeth {

namespace {

std::string testHome;

class GuiTestApp : public wxApp {
public:
    bool OnInit() override { return true; }  // no command line of its own: gtest took it
    // The tests' loop stands for the program's main loop; nested dialogs and menus run their own.
    void setMainLoop(wxEventLoopBase* loop) { m_mainLoop = loop; }
};

void failOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                  const wxString& message) {
    ADD_FAILURE_AT(file.utf8_str().data(), line)
        << "wxWidgets assertion in " << function.utf8_str().data() << ": "
        << condition.utf8_str().data() << " " << message.utf8_str().data();
}

std::string makeTestHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "delvane-gui-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
}

// Runs the tests inside an initialised toolkit; returns the program's exit status.
int runWithToolkit(int argc, char** argv) {
    wxSetAssertHandler(failOnAssert);
    if (!wxEntryStart(argc, argv)) {
        std::cerr << "The GUI toolkit could not be started on display " << std::getenv("DISPLAY") << "\n";
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        wxInitAllImageHandlers();
        // An active event loop, so that tests can let pending, paint and idle events run.
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        auto* app = static_cast<GuiTestApp*>(wxTheApp);
        app->setMainLoop(&loop);
        status = RUN_ALL_TESTS();
        app->setMainLoop(nullptr);
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}

}  // namespace

const std::string& guiTestHome() { return testHome; }

void processPendingEvents() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (wxTheApp == nullptr || loop == nullptr) return;
    wxTheApp->ProcessPendingEvents();
    while (loop->Pending()) loop->Dispatch();
    loop->ProcessIdle();
}

}  // namespace zeth

wxIMPLEMENT_APP_NO_MAIN(zeth::GuiTestApp);

// Leak checking (sanitizer builds) stays on for GUI tests, except for what the desktop
// libraries keep for the whole process on purpose: fontconfig's font cache. Add a library
// here only after seeing its report, never our own code.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Test discovery runs at build time, often without any display: list before wx starts.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    zeth::testHome = zeth::makeTestHome();
    if (zeth::testHome.empty()) {
        std::cerr << "Could not create a temporary HOME for the test\n";
        return 1;
    }
    setenv("HOME", zeth::testHome.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", zeth::testHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (zeth::testHome + "/.config").c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a private display
    setenv("GDK_BACKEND", "x11", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // the file dialog keeps its settings without a desktop bus

    int status = 1;
    try {
        zeth::PrivateXDisplay display;
        setenv("DISPLAY", display.name().c_str(), 1);
        status = zeth::runWithToolkit(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
    }
    std::error_code ignored;
    std::filesystem::remove_all(zeth::testHome, ignored);
    return status;
}
