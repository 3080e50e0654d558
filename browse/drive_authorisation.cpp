// SPDX-License-Identifier: MIT
#include "browse/drive_authorisation.h"

#include <fcntl.h>
#include <unistd.h>

namespace zeth {

// Runs one request to the disk service on a thread of its own and hands the answer over through an
// atomic flag. The worker stores the answer and its descriptor first and sets the flag last;
// takeAnswer touches them only after seeing it. In between an OwnedDescriptor holds the drive, so
// an answer nobody takes is closed.
UdisksOpening askUdisksWithPrompt(const std::string& devicePath, const UdisksCancellation& cancellation) {
    return openThroughUdisks(devicePath, Authorisation::MayAsk, &cancellation);
}

OwnedDescriptor::~OwnedDescriptor() {
    if (fd >= 0) ::close(fd);
}

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = other.release();
    }
    return *this;
}

int OwnedDescriptor::release() {
    const int released = fd;
    fd = -1;
    return released;
}

int OwnedDescriptor::duplicate() const { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

DriveAuthorisationRequest::DriveAuthorisationRequest(std::string devicePath, std::function<void()> answered,
                                                     DiskServiceAsk ask)
    : path(std::move(devicePath)), ask(std::move(ask)), whenAnswered(std::move(answered)), worker([this] { run(); }) {}

DriveAuthorisationRequest::~DriveAuthorisationRequest() {
    // Must precede the join, which would otherwise wait as long as the prompt stays open.
    cancellation.cancel();
    worker.join();
}

void DriveAuthorisationRequest::run() {
    answer = ask(path, cancellation);
    openedDrive = OwnedDescriptor(answer.fd);  // closed with the request unless taken
    answer.fd = -1;
    answered.store(true, std::memory_order_release);
    if (!cancellation.cancelled() && whenAnswered) whenAnswered();
}

UdisksOpening DriveAuthorisationRequest::takeAnswer() {
    if (!isAnswered()) return UdisksOpening();
    // A copy, so a second call gives the same answer, but with fd -1.
    UdisksOpening taken = answer;
    taken.fd = openedDrive.release();
    return taken;
}

}  // namespace zeth
