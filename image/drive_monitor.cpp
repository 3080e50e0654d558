// SPDX-License-Identifier: MIT
#include "image/drive_monitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "image/disk_image.h"

namespace zeth {

namespace {

// Whole disks only: a partition coming and going follows its disk. A media change is the
// kernel's DISK_MEDIA_CHANGE; other changes (a partition table read again, an eject button
// pressed) leave the drive list as it is.
class UdevDriveEvents : public DriveEventSource {
public:
    UdevDriveEvents() {
        context = udev_new();
        if (!context) return;
        // "udev": events after udev has made the device node and set its permissions.
        monitor = udev_monitor_new_from_netlink(context, "udev");
        if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
            udev_monitor_enable_receiving(monitor) < 0) {
            if (monitor) udev_monitor_unref(monitor);
            monitor = nullptr;
        }
    }
    ~UdevDriveEvents() override {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
    UdevDriveEvents(const UdevDriveEvents&) = delete;
    UdevDriveEvents& operator=(const UdevDriveEvents&) = delete;

    bool isOpen() const { return monitor != nullptr; }
    int descriptor() const override { return udev_monitor_get_fd(monitor); }

    std::vector<DriveChange> receive() override {
        std::vector<DriveChange> changes;
        udev_device* device = udev_monitor_receive_device(monitor);
        if (!device) return changes;
        const char* action = udev_device_get_action(device);
        const char* name = udev_device_get_sysname(device);
        const char* mediaChange = udev_device_get_property_value(device, "DISK_MEDIA_CHANGE");
        if (action && name && isDriveName(name)) {
            if (std::strcmp(action, "add") == 0)
                changes.push_back({DriveChangeKind::Added, name});
            else if (std::strcmp(action, "remove") == 0)
                changes.push_back({DriveChangeKind::Removed, name});
            else if (std::strcmp(action, "change") == 0 && mediaChange && std::strcmp(mediaChange, "1") == 0)
                changes.push_back({DriveChangeKind::MediumChanged, name});
        }
        udev_device_unref(device);
        return changes;
    }

private:
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
};

}  // namespace

std::unique_ptr<DriveEventSource> openSystemDriveEvents() {
    auto events = std::make_unique<UdevDriveEvents>();
    if (!events->isOpen()) return nullptr;
    return events;
}

DriveMonitor::DriveMonitor(std::unique_ptr<DriveEventSource> watched, Listener heard,
                           std::chrono::milliseconds quiet)
    : source(std::move(watched)), listener(std::move(heard)), settle(quiet) {
    if (!source) return;
    stopSignal = ::eventfd(0, EFD_CLOEXEC);
    if (stopSignal < 0) return;
    thread = std::thread([this] { watch(); });
}

DriveMonitor::~DriveMonitor() {
    if (thread.joinable()) {
        const uint64_t one = 1;
        while (::write(stopSignal, &one, sizeof one) < 0 && errno == EINTR) {
        }
        thread.join();
    }
    if (stopSignal >= 0) ::close(stopSignal);
}

// Waits for events without end while nothing is pending, and for the rest of the settling
// time while a burst is gathering.
void DriveMonitor::watch() {
    std::vector<DriveChange> burst;
    auto quietFrom = std::chrono::steady_clock::now();
    for (;;) {
        int timeout = -1;
        if (!burst.empty()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                quietFrom + settle - std::chrono::steady_clock::now());
            timeout = int(std::max<long long>(left.count(), 0));
        }
        pollfd watched[2] = {{stopSignal, POLLIN, 0}, {source->descriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || watched[0].revents != 0) return;
        if (watched[1].revents & POLLIN) {
            std::vector<DriveChange> changes = source->receive();
            if (!changes.empty()) {
                burst.insert(burst.end(), changes.begin(), changes.end());
                quietFrom = std::chrono::steady_clock::now();
            }
            continue;
        }
        if (watched[1].revents != 0) {  // the source closed: what it said still counts
            if (!burst.empty()) listener(burst);
            return;
        }
        if (!burst.empty()) {  // quiet for the whole settling time
            listener(burst);
            burst.clear();
        }
    }
}

}  // namespace zeth
