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

// The demo disk with its first volume's Programs directory record renamed SBNK: loading the
// volume asks a program for its name, which loads the volume again. Made from the demo disk
// rather than kept, which is 780 KB.
TEST(FuzzRegressions, DemoDiskWithProgramsFiledAsSamplesIsReadWithoutFault) {
    const std::string dir = testsupport::makeTempDir();
    const std::string demo = dir + "/demo.bin";
    ASSERT_EQ(testsupport::runCommand(std::string(DELVANE_DEMO_DISK_TOOL) + " " + testsupport::quoted(demo)), 0);
    std::string bytes = testsupport::readFile(demo);
    const size_t programsRecordName = 0x1488;
    ASSERT_EQ(bytes.substr(programsRecordName, 4), "PROG");
    bytes.replace(programsRecordName, 4, "SBNK");
    testsupport::writeFile(demo, bytes);
    EXPECT_NO_THROW(fuzzing::exerciseDiskImage(demo));
}
