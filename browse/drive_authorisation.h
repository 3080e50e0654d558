// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "image/udisks_drive.h"

namespace zeth {

// What asks the disk service to open a drive, a password prompt allowed. Tests stand in a
// service of their own.
using DiskServiceAsk = std::function<UdisksOpening(const std::string& devicePath, const UdisksCancellation& cancellation)>;

// The system's disk service, asked with the desktop's password prompt allowed.
UdisksOpening askUdisksWithPrompt(const std::string& devicePath, const UdisksCancellation& cancellation);

// A descriptor owned alone: closed when the object goes.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd(fd) {}
    ~OwnedDescriptor();
    OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd(other.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;

    int get() const { return fd; }
    int release();
    // A second descriptor of the same open file, or -1.
    int duplicate() const;

private:
    int fd = -1;
};

// One request to the disk service to open a drive that needs authorisation. The service may
// show the desktop's password prompt and wait for the person as long as they like: the
// request waits on a thread of its own, never the caller.
class DriveAuthorisationRequest {
public:
    // Starts asking at once. `answered` runs on the request's thread once the answer is in
    // (not after the request was given up); a front end passes the news to its own thread.
    DriveAuthorisationRequest(std::string devicePath, std::function<void()> answered,
                              DiskServiceAsk ask = askUdisksWithPrompt);
    // Gives up a request still waiting, and waits for its thread.
    ~DriveAuthorisationRequest();
    DriveAuthorisationRequest(const DriveAuthorisationRequest&) = delete;
    DriveAuthorisationRequest& operator=(const DriveAuthorisationRequest&) = delete;

    const std::string& devicePath() const { return path; }
    bool isAnswered() const { return answered.load(std::memory_order_acquire); }
    // The answer once it is in, else Unavailable; an opened drive's descriptor passes to the
    // caller once.
    UdisksOpening takeAnswer();

private:
    void run();

    std::string path;
    DiskServiceAsk ask;
    std::function<void()> whenAnswered;
    UdisksCancellation cancellation;
    UdisksOpening answer;  // written by the request's thread before `answered` is set
    OwnedDescriptor openedDrive;
    std::atomic<bool> answered{false};
    std::thread worker;  // declared last: starts once the rest is ready, stops first
};

}  // namespace zeth
