// SPDX-License-Identifier: MIT
#include "gui/drag_out.h"

#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "browse/browse_tree.h"
#include "image/medium_files.h"
#include "browse/sample_export.h"
#include "content/sample.h"
#include "gui/file_drop.h"
#include "gui/pane_controls.h"
#include "gui/panel_pane.h"
#include "gui/window_services.h"
#include "gui/resources.h"

namespace zeth {

namespace fs = std::filesystem;

namespace {

constexpr const char* FolderPattern = "a5k-delvane-drag-XXXXXX";
constexpr int DragPictureGap = 4;

// $XDG_RUNTIME_DIR is the user's own and lives in memory; the temporary folder otherwise.
std::string parentFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code error;
    if (runtime && *runtime && fs::is_directory(runtime, error)) return runtime;
    const fs::path temporary = fs::temp_directory_path(error);
    return error ? "/tmp" : temporary.string();
}

// The name "Export as .wav" suggests for the sample, as the file system spells it.
std::string wavFileName(YamahaAxkSample& sample) {
    return fileSystemPath(displayText(fileNameFor(sample.name())));
}

// "<name>.wav", or "<name> (2).wav" and so on when this drag already has that name.
std::string uniqueName(std::set<std::string>& used, const std::string& name) {
    std::string file = name + ".wav";
    for (unsigned n = 2; used.count(file); ++n) file = name + " (" + std::to_string(n) + ").wav";
    used.insert(file);
    return file;
}

}  // namespace

DragOutFolder::~DragOutFolder() {
    if (folder.empty()) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

const std::string& DragOutFolder::path(std::string& problem) {
    if (!folder.empty()) return folder;
    const std::string parent = parentFolder();
    std::string pattern = parent + "/" + FolderPattern;
    if (mkdtemp(pattern.data()) == nullptr) {
        const int reason = errno;
        problem = "Could not create a folder for the dragged files in '" + parent + "': " +
                  std::generic_category().message(reason);
        return folder;
    }
    folder = pattern;
    return folder;
}

void DragOutFolder::clear() {
    if (folder.empty()) return;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        struct stat info {};
        if (::stat(entry->path().c_str(), &info) == 0 && openMediumFileWith(fileIdentityOf(info))) continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

DragOutFiles prepareDragOutFiles(DragOutFolder& folder,
                                 const std::vector<wxYamahaAxkTreeNode*>& nodes, const HeldAudioOf& heldAudioOf) {
    std::string problem;
    const std::string& directory = folder.path(problem);
    if (directory.empty()) return BrowseResult::failed(problem);
    // A medium open in the window is never removed, even from here; the output refuses it.
    folder.clear();
    // Whatever ends this drag early takes its files with it.
    struct PartialDrag {
        DragOutFolder& folder;
        bool complete = false;
        ~PartialDrag() {
            if (!complete) folder.clear();
        }
    } partial{folder};
    std::set<std::string> used;
    std::vector<std::string> paths;
    for (wxYamahaAxkTreeNode* node : nodes) {
        YamahaAxkSample* sample = sampleOfNode(*node);
        if (!sample) continue;
        const std::string path = directory + "/" + uniqueName(used, wavFileName(*sample));
        const Outcome<std::string> written = writeSampleWav(*sample, path, heldAudioOf ? heldAudioOf(*node) : nullptr);
        if (!written.ok()) return written.result();
        paths.push_back(path);
    }
    partial.complete = true;
    return DragOutFiles(std::move(paths));
}

wxIcon dragPictureOf(const wxWindow& window, const wxString& name) {
    const wxSize text = window.GetTextExtent(name);
    const int side = sharedImageSide;
    wxBitmap picture(side + 3 * DragPictureGap + text.x, std::max(side, text.y) + 2 * DragPictureGap);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        dc.Clear();
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxPoint(0, 0), picture.GetSize());
        dc.DrawBitmap(resourceBitmap(sharedImageNames[ImageSample], wxSize(side, side)).GetBitmap(wxSize(side, side)),
                      DragPictureGap, (picture.GetHeight() - side) / 2, true);
        dc.SetFont(window.GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
        dc.DrawText(name, side + 2 * DragPictureGap, (picture.GetHeight() - text.y) / 2);
    }
    wxIcon icon;
    icon.CopyFromBitmap(picture);
    return icon;
}

std::unique_ptr<wxFileDataObject> makeFileDataObject(const std::vector<std::string>& paths) {
    auto data = std::make_unique<wxFileDataObject>();
    for (const std::string& path : paths) data->AddFile(wxString(path.c_str(), *wxConvFileName));
    return data;
}

FileListDragOut::FileListDragOut(wxYamahaAxkFileListCtrl& list, WindowServices& window, wxYamahaAxkPanelPane& panel)
    : list(&list), window(&window), panel(&panel), folder(std::make_shared<DragOutFolder>()) {}

void FileListDragOut::operator()(wxListEvent& event) {
    wxYamahaAxkTreeNode* node = list->nodeAt(event.GetIndex());
    if (!node) return;
    std::unique_ptr<wxFileDataObject> data = dataFor(*node);
    if (!data) return;
    const wxIcon picture = dragPictureOf(*list, displayText(fileNameFor(sampleOfNode(*node)->name())));
    wxDropSource source(*data, list, picture, picture, picture);
    {
        OwnDragUnderWay own;
        source.DoDragDrop(wxDrag_CopyOnly);
    }
    tellWhyTheDropGotNoFile();
    // Bytes the medium could not read were given as zeros: the user hears of it after the drop.
    const std::string lost = unreadableSampleWarning(*sampleOfNode(*node));
    if (!lost.empty()) {
        wxMessageDialog warning(window->boxParent(), displayText(lost), "Warning", wxOK | wxICON_EXCLAMATION);
        warning.ShowModal();
    }
}

namespace {

// The files of a drag started while the sample was still being read: written the first time
// the drop target asks for the data, which it does at the drop.
class FilesWrittenAtTheDrop : public wxFileDataObject {
public:
    explicit FilesWrittenAtTheDrop(std::function<DragOutFiles()> write) : write(std::move(write)) {}

    using wxFileDataObject::GetDataHere;
    using wxFileDataObject::GetDataSize;
    size_t GetDataSize() const override {
        writeOnce();
        return wxFileDataObject::GetDataSize();
    }
    bool GetDataHere(void* buffer) const override {
        writeOnce();
        return wxFileDataObject::GetDataHere(buffer);
    }

private:
    // Runs the write once: the flag is set first, so that nothing it does can start it again.
    void writeOnce() const {
        if (written) return;
        written = true;
        const DragOutFiles files = write();
        auto* self = const_cast<FilesWrittenAtTheDrop*>(this);
        for (const std::string& path : files.value) self->AddFile(wxString(path.c_str(), *wxConvFileName));
    }

    std::function<DragOutFiles()> write;
    mutable bool written = false;
};

}  // namespace

DragOutFiles FileListDragOut::writeFilesFor(wxYamahaAxkTreeNode& node, const std::shared_ptr<const Pcm>& audio) {
    DragOutFiles files;
    wxBusyCursor busy;
    const BrowseResult read = guardDamagedData(node.label, [&] {
        files = prepareDragOutFiles(*folder, {&node}, [&](const wxYamahaAxkTreeNode&) { return audio; });
        return BrowseResult::done();
    });
    return read.ok() ? std::move(files) : DragOutFiles(read);
}

// The toolkit starts the drag at the mouse press and cannot wait, so a drag carries a file
// written from audio already held; while the picture still reads the sample, the file is
// written at the drop, once the read has ended.
std::unique_ptr<wxFileDataObject> FileListDragOut::dataFor(wxYamahaAxkTreeNode& node) {
    YamahaAxkSample* sample = sampleOfNode(node);
    dropFailure.reset();
    if (!sample || !window->makeNodeCurrent(node, list)) return nullptr;
    // A picture kept from an earlier visit has no audio with it: it is read again.
    if (!panel->shownAudio() && !panel->isReadingAudio()) panel->readShownAudioAgain();
    if (panel->isReadingAudio()) {
        window->showStatus(wxString::FromUTF8("Reading '") + displayText(fileNameFor(sample->name())) +
                           wxString::Format("' (%d %%): the drop gets its file once it is read.",
                                            int(panel->audioReadFraction() * 100)));
        auto failure = std::make_shared<BrowseResult>();
        dropFailure = failure;
        return std::make_unique<FilesWrittenAtTheDrop>([this, &node, failure] {
            panel->finishReadingAudio();
            DragOutFiles files = writeFilesFor(node, panel->shownAudio());
            *failure = files.result();
            return files;
        });
    }
    // No audio now means the picture's read could not hold it (damaged data, unreadable
    // blocks): the core's own read says why, or gives the audio with zeros and the warning.
    const DragOutFiles files = writeFilesFor(node, panel->shownAudio());
    if (!files.ok()) {
        window->showResult("Error", files.result());
        return nullptr;
    }
    if (files.value.empty()) return nullptr;
    return makeFileDataObject(files.value);
}

void FileListDragOut::tellWhyTheDropGotNoFile() {
    if (dropFailure && !dropFailure->ok()) window->showResult("Error", *dropFailure);
    dropFailure.reset();
}

}  // namespace zeth
