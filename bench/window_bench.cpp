// SPDX-License-Identifier: MIT
// window-bench: times the real window browsing down to a folder of a disk, on an X display of
// its own (Xvfb), and prints one "key<TAB>value" line per figure for bench/run-benchmarks.
//
//   window-bench DISK.bin "A/VOLUME/Samples" [REPETITIONS]
//
// Every repetition builds a fresh frame (children are built once per node, so a second
// visit would cost nothing), opens the disk file as the "Open disk image" command does and
// shows "Disk Images" with it, then selects the disk, each level of the path and the folder
// through the tree selection, as a click does. Each step counts until the pending, paint and idle events have run, so the
// file list's visible rows are drawn. Times are steady-clock seconds: the fastest and the
// median of the repetitions, per step and for the whole way from opening to the listing.

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "browse/node_path.h"
#include "gui/frame.h"
#include "tests/gui/private_display.h"

namespace zeth {

namespace {

constexpr int kDefaultRepetitions = 5;

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }  // the work runs in main(), inside the toolkit
};

using Clock = std::chrono::steady_clock;

// Lets everything the last step queued run: pending events, X events (painting), idle
// handlers (the list lays out its rows there).
void processPendingEvents() {
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (wxTheApp == nullptr || loop == nullptr) return;
    do {
        wxTheApp->ProcessPendingEvents();
        while (loop->Pending()) loop->Dispatch();
    } while (loop->ProcessIdle());
}

void settle(wxYamahaAxkFrame& frame) {
    processPendingEvents();
    frame.Update();  // draws what is still invalid now rather than on a later frame tick
    processPendingEvents();
}

// The process's peak resident set size in KiB, or the current one (VmHWM / VmRSS).
long statusKib(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// The number of paint events of the file list's row area: shows that a step's rows were drawn.
class PaintCounter {
public:
    explicit PaintCounter(wxWindow& list) {
        for (wxWindow* child : list.GetChildren())
            if (child->GetClassInfo() && wxString(child->GetClassInfo()->GetClassName()) == "wxListMainWindow")
                rowArea = child;
        if (!rowArea) rowArea = &list;
        rowArea->Bind(wxEVT_PAINT, [this](wxPaintEvent& event) {
            ++count;
            event.Skip();
        });
    }
    long count = 0;

private:
    wxWindow* rowArea = nullptr;
};

struct Step {
    std::string name;
    std::vector<double> seconds;
    std::vector<long> paints;
};

struct Run {
    std::map<std::string, double> seconds;
    std::map<std::string, long> paints;
    long folderRows = 0;      // the list's rows, ".." included
    size_t folderEntries = 0;  // the folder's children
};

wxYamahaAxkFrame* newFrame() {
    auto* frame = new wxYamahaAxkFrame(nullptr, wxID_ANY, "A5000 Delvane", wxDefaultPosition, wxSize(-1, 600),
                                       wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    wxTheApp->SetTopWindow(frame);
    frame->Show(true);
    frame->refreshDrives();
    settle(*frame);
    return frame;
}

// One way down, in a fresh frame: the step names in order and their times.
Run browseOnce(const std::string& disk, const std::vector<std::string>& components, std::vector<std::string>& order) {
    wxYamahaAxkFrame* frame = newFrame();
    PaintCounter paints(frame->list());
    Run run;
    order.clear();
    auto timed = [&](const std::string& name, const auto& step) {
        const long paintsBefore = paints.count;
        const Clock::time_point start = Clock::now();
        step();
        settle(*frame);
        run.seconds[name] = secondsSince(start);
        run.paints[name] = paints.count - paintsBefore;
        order.push_back(name);
    };
    // The file chosen: opened and added to the tree, "Disk Images" selected and expanded. (The
    // command goes on to select the disk itself, which is the next step here.)
    timed("open", [&] {
        if (frame->openDiskImage(disk) != 0) throw std::runtime_error("cannot open " + disk);
        frame->tree().selectAndExpand(frame->browsing().imagesNode());
    });
    BrowseNode* node = frame->browsing().imagesNode().childNodes.back().get();
    auto click = [&](BrowseNode& target) {
        if (!frame->tree().ensureItem(target)) throw std::runtime_error("no tree item for " + target.label);
        frame->tree().SelectItem(frame->tree().itemOf(target));
    };
    timed("disk", [&] { click(*node); });
    for (const std::string& component : components) {
        // The user opens the level (untimed) to see the next one, then clicks it.
        frame->tree().Expand(frame->tree().itemOf(*node));
        settle(*frame);
        const Outcome<BrowseNode*> found = resolveNodePath(*node, component);  // `node` is prepared: finds, builds nothing
        if (!found.ok()) throw std::runtime_error("no node named " + component);
        node = found.value;
        timed(component, [&] { click(*node); });
    }
    if (frame->shownNode() != node) throw std::runtime_error("the folder did not become the current node");
    run.folderRows = frame->list().GetItemCount();
    run.folderEntries = node->childNodes.size();
    frame->Destroy();
    processPendingEvents();
    return run;
}

int runBench(const std::string& disk, const std::string& folderPath, int repetitions) {
    const std::vector<std::string> components = splitNodePath(folderPath);
    if (components.empty()) throw std::runtime_error("the folder path is empty");
    std::vector<std::string> order;
    std::vector<Run> runs;
    const long baselineKib = statusKib("VmRSS");
    for (int r = 0; r < repetitions; ++r) runs.push_back(browseOnce(disk, components, order));

    // Step keys: open, disk, then one per level ("level1" ... ), the last one also "folder".
    std::vector<double> total(runs.size(), 0);
    for (size_t s = 0; s < order.size(); ++s) {
        std::vector<double> seconds;
        for (size_t r = 0; r < runs.size(); ++r) {
            seconds.push_back(runs[r].seconds.at(order[s]));
            total[r] += seconds.back();
        }
        std::string key = s < 2 ? order[s] : "level" + std::to_string(s - 1);
        printFigure(key, seconds);
        std::printf("%s_name\t%s\n", key.c_str(), order[s].c_str());
        std::printf("%s_paints\t%ld\n", key.c_str(), runs.back().paints.at(order[s]));
        if (s + 1 == order.size()) printFigure("folder", seconds);
    }
    printFigure("open_to_listing", total);
    std::printf("folder_rows\t%ld\n", runs.back().folderRows);
    std::printf("folder_entries\t%zu\n", runs.back().folderEntries);
    std::printf("repetitions\t%d\n", repetitions);
    std::printf("rss_before_kib\t%ld\n", baselineKib);
    std::printf("peak_rss_kib\t%ld\n", statusKib("VmHWM"));
    return 0;
}

// Runs the benchmark inside an initialised toolkit with an active event loop.
int runWithToolkit(int argc, char** argv) {
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "window-bench: the GUI toolkit could not be started\n");
        return 1;
    }
    delete wxLog::SetActiveTarget(new wxLogStderr);
    int status = 1;
    if (wxTheApp->CallOnInit()) {
        wxInitAllImageHandlers();
        wxGUIEventLoop loop;
        wxEventLoopActivator activate(&loop);
        try {
            const int repetitions = argc > 3 ? std::atoi(argv[3]) : kDefaultRepetitions;
            if (repetitions < 1) throw std::runtime_error("the repetitions must be 1 or more");
            status = runBench(argv[1], argv[2], repetitions);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "window-bench: %s\n", error.what());
        }
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    return status;
}

// A temporary HOME, so that the toolkit's settings and caches stay out of the user's.
class TemporaryHome {
public:
    TemporaryHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "window-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary HOME");
        path = pattern;
        setenv("HOME", path.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    }
    ~TemporaryHome() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
    std::string path;
};

}  // namespace

}  // namespace zeth

wxIMPLEMENT_APP_NO_MAIN(zeth::BenchApp);

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window-bench DISK.bin FOLDER-PATH [REPETITIONS]\n");
        return 2;
    }
    try {
        zeth::TemporaryHome home;
        setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus on a private display
        setenv("GDK_BACKEND", "x11", 1);
        zeth::PrivateXDisplay display;
        setenv("DISPLAY", display.name().c_str(), 1);
        return zeth::runWithToolkit(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "window-bench: %s\n", error.what());
        return 1;
    }
}
