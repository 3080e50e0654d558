// SPDX-License-Identifier: MIT
// The library's work on threads of its own: an index run watched and stopped from outside, and
// searches asked for faster than they are answered.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "browse/library_background.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace {

using zeth::LibraryDatabase;
using zeth::LibraryHit;
using zeth::LibraryQuery;

class LibraryBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir();
        shelf = dir + "/shelf";
        file = dir + "/library.sqlite";
        std::filesystem::create_directories(shelf);
        for (int i = 0; i < MediaCount; ++i) {
            testmedia::Volume volume("VOL" + std::to_string(i));
            const std::string name = "Bell " + std::to_string(i);
            volume.addWaveform(name, 22050, {1, 2, 3});
            volume.addSample(testmedia::monoSample(name, name, 22050));
            testmedia::writeOneVolumeDisk(volume, shelf + "/disk" + std::to_string(100 + i) + ".bin");
        }
        testsupport::writeFile(shelf + "/notes.txt", "no medium\n");
    }

    // Waits for `ended`, run on the index's thread.
    void waitForEnd() {
        std::unique_lock<std::mutex> lock(guard);
        ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(30), [&] { return hasEnded; }));
    }
    std::function<void()> tellEnd() {
        return [this] {
            std::lock_guard<std::mutex> lock(guard);
            hasEnded = true;
            ended.notify_all();
        };
    }

    static constexpr int MediaCount = 40;
    std::string dir, shelf, file;
    std::mutex guard;
    std::condition_variable ended;
    bool hasEnded = false;
};

TEST_F(LibraryBackgroundTest, ARunCountsItsFilesFirstAndLooksAtEach) {
    zeth::BackgroundLibraryIndex run(file, {shelf}, tellEnd());
    waitForEnd();
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(run.progress().files.load(), size_t(MediaCount + 1));
    EXPECT_EQ(run.progress().looked.load(), size_t(MediaCount + 1));
    EXPECT_EQ(run.report().indexed, size_t(MediaCount));
    EXPECT_EQ(run.report().notMedia, 1u);
    EXPECT_TRUE(run.report().whole());
}

// A run stopped before its end drops nothing: media it did not look at are not taken for gone.
TEST_F(LibraryBackgroundTest, AStoppedRunLeavesWhatItDidNotLookAtAsItWas) {
    {
        zeth::BackgroundLibraryIndex first(file, {shelf}, tellEnd());
        waitForEnd();
    }
    hasEnded = false;
    zeth::LibraryIndexProgress stopped;
    stopped.stop = true;
    std::unique_ptr<LibraryDatabase> library = std::move(LibraryDatabase::open(file, LibraryDatabase::Access::ReadWrite).value);
    ASSERT_TRUE(library);
    std::filesystem::remove(shelf + "/disk100.bin");
    const zeth::LibraryIndexReport report = zeth::indexLibrarySources(*library, {shelf}, &stopped);
    EXPECT_TRUE(report.stopped);
    EXPECT_FALSE(report.whole());
    EXPECT_EQ(report.dropped, 0u);
    EXPECT_EQ(library->media().value.size(), size_t(MediaCount));
    EXPECT_NE(zeth::libraryIndexSummary(report).find("; stopped before the end"), std::string::npos);

    // Stopped from another thread while it runs: it ends early or at its end, never dropping.
    zeth::BackgroundLibraryIndex run(file, {shelf}, tellEnd());
    run.stop();
    waitForEnd();
    EXPECT_EQ(run.report().dropped, run.report().stopped ? 0u : 1u);
}

// Many searches asked at once: the last one asked is answered, with what it finds, and no answer
// comes for a number that was not asked.
TEST_F(LibraryBackgroundTest, TheNewestSearchIsAnsweredAndOlderOnesGiveWay) {
    {
        zeth::BackgroundLibraryIndex run(file, {shelf}, tellEnd());
        waitForEnd();
    }
    std::mutex answers;
    std::condition_variable answered;
    std::vector<std::pair<uint64_t, size_t>> heard;
    uint64_t last = 0;
    {
        zeth::BackgroundLibrarySearch searcher(file, [&](uint64_t request, const zeth::Outcome<std::vector<LibraryHit>>& hits) {
            EXPECT_TRUE(hits.ok()) << hits.message;
            std::lock_guard<std::mutex> lock(answers);
            heard.emplace_back(request, hits.value.size());
            answered.notify_all();
        });
        const std::vector<std::string> words = {"b", "be", "bel", "bell", "bell 1", "bell 12"};
        for (int round = 0; round < 20; ++round)
            for (const std::string& typed : words) {
                LibraryQuery query;
                std::istringstream split(typed);
                for (std::string word; split >> word;) query.words.push_back(word);
                last = searcher.ask(query);
            }
        std::unique_lock<std::mutex> lock(answers);
        ASSERT_TRUE(answered.wait_for(lock, std::chrono::seconds(30), [&] {
            return !heard.empty() && heard.back().first == last;
        }));
    }
    for (size_t i = 1; i < heard.size(); ++i) EXPECT_LT(heard[i - 1].first, heard[i].first);
    // "bell 12": the sample, the waveform below it, and the waveform in its folder.
    EXPECT_EQ(heard.back().second, 3u);
}

}  // namespace
