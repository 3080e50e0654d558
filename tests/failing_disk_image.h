// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "image/byte_range_set.h"
#include "image/disk_image.h"

namespace testsupport {

// A disk image over a medium with bad sectors at chosen byte ranges: a read that reaches one
// delivers what lies before it, a read that starts in one fails with EIO, as a drive does.
// The kernel's in-file copy fails the same way, or refuses outright with `kernelRefusal`.
// With another `readError` the failing bytes stand for a drive that went away.
class FailingDiskImage : public zeth::DiskImage {
public:
    std::vector<zeth::ByteRange> failing;
    int kernelRefusal = 0;  // errno of a kernel that cannot copy these files; 0 copies
    int readError = EIO;    // errno of a failing read: EIO a bad sector, ENODEV a drive unplugged
    unsigned kernelCopies = 0;
    unsigned mediumReads = 0;
    std::function<void(uint64_t offset)> beforeKernelCopy;

    // Another opening of the same medium has the same bad sectors.
    std::unique_ptr<zeth::DiskImage> duplicate() const override {
        auto same = std::make_unique<FailingDiskImage>();
        if (same->openDuplicate(*this) != 0) return nullptr;
        same->failing = failing;
        same->readError = readError;
        return same;
    }

    ssize_t copyMediumTo(int outFd, uint64_t offset, size_t bytes) override {
        ++kernelCopies;
        if (beforeKernelCopy) beforeKernelCopy(offset);
        if (kernelRefusal) return failWith(kernelRefusal);
        const size_t run = readableRun(offset, bytes);
        return run == 0 ? failWith(readError) : DiskImage::copyMediumTo(outFd, offset, run);
    }

protected:
    ssize_t readMedium(void* out, size_t bytes, uint64_t offset) override {
        ++mediumReads;
        const size_t run = readableRun(offset, bytes);
        return run == 0 ? failWith(readError) : DiskImage::readMedium(out, run, offset);
    }

private:
    static ssize_t failWith(int error) {
        errno = error;
        return -1;
    }

    // How many of the `bytes` from `offset` lie before the first failing byte.
    size_t readableRun(uint64_t offset, size_t bytes) const {
        uint64_t end = offset + bytes;
        for (const zeth::ByteRange& range : failing)
            if (range.offset < end && range.end() > offset) end = std::max(offset, range.offset);
        return size_t(end - offset);
    }
};

}  // namespace testsupport
