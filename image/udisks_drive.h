// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace zeth {

// Whether opening a drive may make the desktop ask the person for a password. Only an
// action of the person (selecting or opening a drive, a command of the tool) asks; listing
// the drives never does.
enum class Authorisation { Silent, MayAsk };

// What the system's disk service (udisks2, on the system bus) answered a request to open a
// drive for reading.
enum class UdisksAnswer {
    Opened,              // the descriptor is open, read-only
    Unavailable,         // no system bus, no disk service on it, or it does not know the drive
    NeedsAuthorisation,  // the policy wants a password, and nobody was (or could be) asked
    Cancelled,           // the person dismissed the password prompt
    Refused,             // the policy says no
    Failed,              // the service answered with another error
};

struct UdisksOpening {
    UdisksAnswer answer = UdisksAnswer::Unavailable;
    int fd = -1;          // the open device when Opened; the caller owns it
    std::string message;  // the service's own words when it answered with an error
};

// Lets another thread give up a request that waits for the service (and its password
// prompt): the request then answers Cancelled.
class UdisksCancellation {
public:
    UdisksCancellation();
    ~UdisksCancellation();
    UdisksCancellation(const UdisksCancellation&) = delete;
    UdisksCancellation& operator=(const UdisksCancellation&) = delete;

    void cancel();
    bool cancelled() const;
    void* handle() const { return cancellable; }  // the GCancellable the calls watch

private:
    void* cancellable;
};

// Asks udisks2 to open the block device at `devicePath` read-only ("r"; on older daemons
// through the backup call, which is read-only too). Write access is never asked for, and a
// descriptor that is not a block device open for reading only is refused (Failed).
UdisksOpening openThroughUdisks(const std::string& devicePath, Authorisation authorisation,
                                const UdisksCancellation* cancellation = nullptr);

}  // namespace zeth
