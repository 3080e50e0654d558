// SPDX-License-Identifier: MIT
// The drive monitor's thread: bursts of events handed over once, after the source has been
// quiet; stopping at any moment; the system's own event source started and stopped.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <vector>

#include "image/drive_monitor.h"

using namespace zeth;

namespace {

// Events written into a pipe as lines "add sdb", "remove sdb", "change sr0".
class PipeDriveEvents : public DriveEventSource {
public:
    PipeDriveEvents() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) == 0) {
            readEnd = ends[0];
            writeEnd = ends[1];
        }
    }
    ~PipeDriveEvents() override {
        if (readEnd >= 0) ::close(readEnd);
        closeWriteEnd();
    }
    PipeDriveEvents(const PipeDriveEvents&) = delete;
    PipeDriveEvents& operator=(const PipeDriveEvents&) = delete;

    int descriptor() const override { return readEnd; }
    std::vector<DriveChange> receive() override {
        char buffer[256];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        std::vector<DriveChange> changes;
        if (got <= 0) return changes;
        std::istringstream lines(std::string(buffer, size_t(got)));
        std::string action, name;
        while (lines >> action >> name) {
            if (action == "add") changes.push_back({DriveChangeKind::Added, name});
            if (action == "remove") changes.push_back({DriveChangeKind::Removed, name});
            if (action == "change") changes.push_back({DriveChangeKind::MediumChanged, name});
        }
        return changes;
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(writeEnd, text.data(), text.size()), ssize_t(text.size()));
    }
    void closeWriteEnd() {
        if (writeEnd >= 0) ::close(writeEnd);
        writeEnd = -1;
    }

private:
    int readEnd = -1;
    int writeEnd = -1;
};

// What the listener heard, from the monitor's thread.
struct Heard {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::vector<DriveChange>> bursts;

    DriveMonitor::Listener listener() {
        return [this](const std::vector<DriveChange>& burst) {
            std::lock_guard<std::mutex> hold(lock);
            bursts.push_back(burst);
            changed.notify_all();
        };
    }
    // Waits (at most a generous while, so a broken monitor fails rather than hangs) for `count` bursts.
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return bursts.size() >= count; });
    }
    size_t count() {
        std::lock_guard<std::mutex> hold(lock);
        return bursts.size();
    }
};

std::string describe(const std::vector<DriveChange>& burst) {
    std::string text;
    for (const DriveChange& change : burst) {
        const char* kind = change.kind == DriveChangeKind::Added     ? "+"
                           : change.kind == DriveChangeKind::Removed ? "-"
                                                                     : "~";
        text += kind + change.name + " ";
    }
    return text;
}

TEST(DriveMonitor, ABurstOfEventsIsHandedOverOnceWhenTheSourceIsQuiet) {
    auto source = std::make_unique<PipeDriveEvents>();
    PipeDriveEvents& events = *source;
    Heard heard;
    DriveMonitor monitor(std::move(source), heard.listener(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(monitor.isWatching());

    // A card reader announcing itself: several events in quick succession.
    events.send("add sdb");
    events.send("change sdb");
    events.send("add sdc");
    ASSERT_TRUE(heard.waitFor(1));
    events.send("remove sdb");
    ASSERT_TRUE(heard.waitFor(2));
    std::lock_guard<std::mutex> hold(heard.lock);
    ASSERT_EQ(heard.bursts.size(), 2u);
    EXPECT_EQ(describe(heard.bursts[0]), "+sdb ~sdb +sdc ");
    EXPECT_EQ(describe(heard.bursts[1]), "-sdb ");
}

TEST(DriveMonitor, StopsAtOnceWhetherIdleOrGatheringABurst) {
    for (bool gathering : {false, true}) {
        SCOPED_TRACE(gathering ? "gathering" : "idle");
        auto source = std::make_unique<PipeDriveEvents>();
        PipeDriveEvents& events = *source;
        Heard heard;
        {
            // A settling time far beyond the test: the monitor must not wait it out.
            DriveMonitor monitor(std::move(source), heard.listener(), std::chrono::hours(1));
            ASSERT_TRUE(monitor.isWatching());
            if (gathering) events.send("add sdb");
        }
        EXPECT_EQ(heard.count(), 0u);  // a burst not yet settled is dropped, never delivered late
    }
}

TEST(DriveMonitor, ASourceThatClosesHandsOverWhatItSaid) {
    auto source = std::make_unique<PipeDriveEvents>();
    PipeDriveEvents& events = *source;
    Heard heard;
    DriveMonitor monitor(std::move(source), heard.listener(), std::chrono::hours(1));
    events.send("remove sr0");
    events.closeWriteEnd();
    ASSERT_TRUE(heard.waitFor(1));
    std::lock_guard<std::mutex> hold(heard.lock);
    EXPECT_EQ(describe(heard.bursts[0]), "-sr0 ");
}

TEST(DriveMonitor, WithoutASourceNothingIsWatched) {
    Heard heard;
    DriveMonitor monitor(nullptr, heard.listener());
    EXPECT_FALSE(monitor.isWatching());
}

// The system's events: udev may be missing (containers), then there is no source; where there
// is one, the monitor starts on it and stops cleanly.
TEST(DriveMonitor, StartsAndStopsOnTheSystemsEvents) {
    std::unique_ptr<DriveEventSource> system = openSystemDriveEvents();
    if (!system) GTEST_SKIP() << "this system gives no device events";
    EXPECT_GE(system->descriptor(), 0);
    Heard heard;
    DriveMonitor monitor(std::move(system), heard.listener());
    EXPECT_TRUE(monitor.isWatching());
}

}  // namespace
