// SPDX-License-Identifier: MIT
#include "tests/fuzz/exercise_media.h"

#include <cstdio>
#include <memory>

#include "disk/disk.h"
#include "image/cd_sheet.h"
#include "image/unexpected_error.h"
#include "tests/fuzz/exercise_steps.h"

namespace fuzzing {

using namespace zeth;

void step(const std::function<void()>& work) {
    try {
        work();
    } catch (const UnexpectedError&) {
    }
}

namespace {

OpenedNode openInTree(BrowseTree& tree, const std::string& path, OpenAs openAs) {
    switch (openAs) {
        case OpenAs::DiskImage: return tree.openDiskImage(path);
        case OpenAs::Archive: return tree.openArchive(path);
        case OpenAs::ByContent: break;
    }
    return tree.openFile(path);
}

class NullStream {
public:
    NullStream() : stream(std::fopen("/dev/null", "w")) {
        if (!stream) std::abort();
    }
    ~NullStream() { std::fclose(stream); }
    NullStream(const NullStream&) = delete;
    NullStream& operator=(const NullStream&) = delete;

    FILE* const stream;
};

// The tool's outline (plain and detailed) and save, which read the elements directly.
void exerciseOutlineAndSave(OpenedMedium& medium, const PrivateFolder& outputs) {
    NullStream out;
    step([&] { medium.outlineElement().print(out.stream, false, 0); });
    step([&] { medium.outlineElement().print(out.stream, true, 0); });
    if (!medium.disk) return;
    saveDiskImageTitle(*medium.disk);
    step([&] { medium.disk->saveBinary(outputs.file("saved.img").c_str(), nullptr, nullptr, false); });
}

}  // namespace

void exerciseMedium(const std::string& path, OpenAs openAs) {
    BrowseTree tree;
    const OpenedNode opened = openInTree(tree, path, openAs);
    if (!opened.value) return;
    OpenedMedium* medium = tree.mediumOf(*opened.value);
    if (!medium) std::abort();  // an opened file's node belongs to its medium
    PrivateFolder outputs;
    ExerciseScope scope{tree, *medium, *opened.value, outputs};
    exerciseNodes(scope, *opened.value);
    exerciseBatchExports(scope);
    exerciseNewMedia(scope);
    exerciseOutlineAndSave(*medium, outputs);
}

// Opening by content tries the image file first, as the window's Open Disk Image does alone.
void exerciseDiskImage(const std::string& path) { exerciseMedium(path, OpenAs::ByContent); }

void exerciseArchive(const std::string& path) { exerciseMedium(path, OpenAs::Archive); }

void exerciseCdSheets(const std::string& text) {
    CdDataTrack track;
    std::string problem;
    cdSheetKindOf(text);
    parseCueSheet(text, track, problem);
    parseCloneCdSheet(text, "image.img", track, problem);
}

}  // namespace fuzzing
