// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zeth {

enum class DriveChangeKind { Added, Removed, MediumChanged };

// One drive plugged in or out, or its medium (card, disc, disk) put in or taken out.
struct DriveChange {
    DriveChangeKind kind;
    std::string name;  // the device's name, for example "sdb"
};

// Where a DriveMonitor learns of changes: a descriptor that becomes readable when something
// happened, and the changes that are then ready.
class DriveEventSource {
public:
    virtual ~DriveEventSource() = default;
    virtual int descriptor() const = 0;
    // The drive changes among what is ready to be read; none for events of other devices.
    virtual std::vector<DriveChange> receive() = 0;
};

// The system's device events (udev): drives plugged in or out and media changed. Null when the
// system gives none (no udev, no netlink socket); the drive list is then refreshed by hand.
std::unique_ptr<DriveEventSource> openSystemDriveEvents();

// Watches a source on a thread of its own and hands each burst of changes to the listener, on
// that thread, once the source has been quiet for `settle`: a card reader announces itself in
// several events, and one look at the drives afterwards is enough.
class DriveMonitor {
public:
    using Listener = std::function<void(const std::vector<DriveChange>&)>;
    static constexpr std::chrono::milliseconds DefaultSettle{400};

    DriveMonitor(std::unique_ptr<DriveEventSource> source, Listener listener,
                 std::chrono::milliseconds settle = DefaultSettle);
    // Stops the thread and waits for it; a burst not yet handed over is dropped. The
    // listener is never called after this returns.
    ~DriveMonitor();
    DriveMonitor(const DriveMonitor&) = delete;
    DriveMonitor& operator=(const DriveMonitor&) = delete;

    // False when the thread could not be started (nothing will be heard).
    bool isWatching() const { return thread.joinable(); }

private:
    void watch();

    std::unique_ptr<DriveEventSource> source;
    Listener listener;
    std::chrono::milliseconds settle;
    int stopSignal = -1;  // an eventfd the destructor writes to
    std::thread thread;
};

}  // namespace zeth
