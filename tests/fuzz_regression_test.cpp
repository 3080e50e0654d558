// SPDX-License-Identifier: MIT
// Replays the inputs the fuzzers once found crashing, hanging or over-allocating: each must
// now be read to the end, through every node, panel and export, with at most the unexpected
// error where a front end catches it.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fuzz/exercise_media.h"
#include "tests/test_support.h"

namespace {

std::vector<std::string> inputsIn(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST(FuzzRegressions, DiskImagesAreReadWithoutFault) {
    for (const std::string& path : inputsIn(DELVANE_FIXTURE_DIR "/fuzz/disk")) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(fuzzing::exerciseDiskImage(path));
        EXPECT_NO_THROW(fuzzing::exerciseCdSheets(testsupport::readFile(path)));
    }
}

TEST(FuzzRegressions, ArchivesAreReadWithoutFault) {
    for (const std::string& path : inputsIn(DELVANE_FIXTURE_DIR "/fuzz/archive")) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(fuzzing::exerciseArchive(path));
    }
}

TEST(FuzzRegressions, CdImagesAreReadWithoutFault) {
    for (const std::string& path : inputsIn(DELVANE_FIXTURE_DIR "/fuzz/cd")) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(fuzzing::exerciseCdImage(testsupport::readFile(path)));
    }
}

TEST(FuzzRegressions, ManifestsAreMadeWithoutFault) {
    for (const std::string& path : inputsIn(DELVANE_FIXTURE_DIR "/fuzz/manifest")) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(fuzzing::exerciseManifest(testsupport::readFile(path)));
    }
}

TEST(FuzzRegressions, InstrumentFilesAreReadWithoutFault) {
    for (const std::string& path : inputsIn(DELVANE_FIXTURE_DIR "/fuzz/instrument")) {
        SCOPED_TRACE(path);
        EXPECT_NO_THROW(fuzzing::exerciseInstrument(testsupport::readFile(path)));
    }
}
