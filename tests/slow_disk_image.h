// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/failing_disk_image.h"

namespace testsupport {

// A disk image over a slow drive (a ZIP drive delivers about 10 MB/s): every read from the
// medium takes its time, and every byte read, also through the medium opened again for another
// thread, is counted in `bytesRead`, shared by all openings, which share its bad sectors too.
class SlowDiskImage : public FailingDiskImage {
public:
    explicit SlowDiskImage(double bytesPerSecond = 10e6,
                           std::shared_ptr<std::atomic<uint64_t>> counter = std::make_shared<std::atomic<uint64_t>>(0))
        : bytesPerSecond(bytesPerSecond), bytesRead(std::move(counter)) {}

    std::unique_ptr<zeth::DiskImage> duplicate() const override {
        auto again = std::make_unique<SlowDiskImage>(bytesPerSecond, bytesRead);
        if (again->openDuplicate(*this) != 0) return nullptr;
        again->failing = failing;  // the same drive, with the same bad sectors
        again->readError = readError;
        return again;
    }

    const double bytesPerSecond;
    const std::shared_ptr<std::atomic<uint64_t>> bytesRead;

protected:
    ssize_t readMedium(void* out, size_t bytes, uint64_t offset) override {
        std::this_thread::sleep_for(std::chrono::duration<double>(double(bytes) / bytesPerSecond));
        const ssize_t got = FailingDiskImage::readMedium(out, bytes, offset);
        if (got > 0) *bytesRead += uint64_t(got);
        return got;
    }
};

}  // namespace testsupport
