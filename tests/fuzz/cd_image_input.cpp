// SPDX-License-Identifier: MIT
// A CD image from one fuzzer input: the sheet and its data file laid side by side in a private
// folder, and the sheet opened as the front ends open an image file.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "image/cd_sheet.h"
#include "tests/fuzz/exercise_media.h"
#include "tests/fuzz/private_folder.h"

namespace fuzzing {

using namespace zeth;

namespace {

// A data file the sheet may name inside the private folder: one plain component.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.size() < 200 &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

void writeFile(const std::string& path, const char* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) std::abort();
    const bool whole = std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0 || !whole) std::abort();
}

// The name the data file takes beside the sheet; empty when the sheet names none it may have.
std::string dataFileName(const std::string& sheet, CdSheetKind kind) {
    if (kind == CdSheetKind::CloneCd) return "disc.img";  // named after the control file
    CdDataTrack track;
    std::string problem;
    if (!parseCueSheet(sheet, track, problem)) return "";
    return isPlainFileName(track.dataFile) ? track.dataFile : "";
}

}  // namespace

void exerciseCdImage(const std::string& input) {
    const size_t end = input.find('\0');
    if (end == std::string::npos) return;
    const std::string sheet = input.substr(0, end);
    const CdSheetKind kind = cdSheetKindOf(sheet);
    if (kind == CdSheetKind::None) return;
    const PrivateFolder folder;
    const std::string sheetPath = folder.file(kind == CdSheetKind::Cue ? "disc.cue" : "disc.ccd");
    writeFile(sheetPath, sheet.data(), sheet.size());
    const std::string dataName = dataFileName(sheet, kind);
    if (!dataName.empty() && folder.file(dataName) != sheetPath)
        writeFile(folder.file(dataName), input.data() + end + 1, input.size() - end - 1);
    exerciseDiskImage(sheetPath);
}

}  // namespace fuzzing
