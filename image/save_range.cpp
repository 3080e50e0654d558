// SPDX-License-Identifier: MIT
#include "image/save_range.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "image/disk_image.h"
#include "image/size_text.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes moved per step when the copy reads through the source. Progress and cancel are
// looked at before every step.
constexpr uint64_t ChunkBytes = 64 * 1024;
// Steps are read one by one but written together, in one platform write per batch: on large
// copies the number of writes, not the bytes, is what costs.
constexpr uint64_t BatchBytes = 16 * ChunkBytes;
// Bytes per step when the kernel copies an image file, at offsets of the source that are
// multiples of it: a few milliseconds each, so progress and cancel answer at once. Measured
// on ext4, chunks of 2 to 8 MiB copy fastest, larger ones no faster, and chunks that start
// inside a page (as steps of one percent would) a third slower.
constexpr uint64_t KernelChunkBytes = 8 * 1024 * 1024;
constexpr unsigned NoPercent = UINT_MAX;

double elapsedWholeSeconds(Clock::time_point started) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    return double(ms / 1000);
}

// The fraction done once byte number `done` (counted from 1) of `length` is written.
double fractionAt(uint64_t done, uint64_t length) {
    return double(done) / double(length);
}

unsigned percentAt(uint64_t done, uint64_t length) {
    return unsigned(fractionAt(done, length) * 100);
}

// The last byte number in [first, limit] that still shows the whole percentage of `first`,
// so that every percentage a byte-by-byte copy shows starts a step of its own.
uint64_t lastOfSamePercent(uint64_t first, uint64_t limit, uint64_t length) {
    const unsigned percent = percentAt(first, length);
    if (percentAt(limit, length) == percent) return limit;
    uint64_t same = first, higher = limit;
    while (higher - same > 1) {
        const uint64_t middle = same + (higher - same) / 2;
        (percentAt(middle, length) == percent ? same : higher) = middle;
    }
    return same;
}

void setProgress(std::atomic<double>* progress, double value) {
    if (progress) progress->store(value);
}

// Waits while the copy is paused (a front end asks whether to stop it).
bool cancelRequested(std::atomic<char>* cancel) {
    if (!cancel) return false;
    while (cancel->load() == CopyPaused) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return cancel->load() != CopyGoesOn;
}

bool isStandardOutput(const char* path) {
    return std::strcmp(path, "-") == 0;
}

// The errors with which the kernel says it cannot copy between these two files at all
// (another file system, a pipe or device, an append-only output, no such call).
bool kernelCopyRefused(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EBADF;
}

// Writes every byte of `data` to `fd`; false with errno set when the output takes no more.
bool writeAll(int fd, const unsigned char* data, uint64_t count) {
    constexpr uint64_t MostPerWrite = uint64_t(1) << 30;
    while (count > 0) {
        const ssize_t written = ::write(fd, data, std::min(count, MostPerWrite));
        if (written < 0 && errno == EINTR) continue;
        if (written == 0) errno = EIO;
        if (written <= 0) return false;
        data += written;
        count -= uint64_t(written);
    }
    return true;
}

// An image file as the source: the kernel copies it straight into the output, as fast as
// the system copies files. Anything else, and every step the kernel cannot do, is read
// through the source.
DiskImage* kernelCopySource(FileImageBase& source) {
    DiskImage* image = dynamic_cast<DiskImage*>(&source);
    return image && image->isRegularFile() ? image : nullptr;
}

class RangeCopy {
public:
    RangeCopy(FileImageBase& source, int out, uint64_t start, uint64_t length, bool verbose,
              FILE* messages)
        : source(source), out(out), start(start), length(length), sourceSize(source.size()),
          verbose(verbose), messages(messages), buffer(BatchBytes), kernelSource(kernelCopySource(source)) {}
    // What was copied before an unexpected error from the source still reaches the file.
    ~RangeCopy() { writePending(); }
    RangeCopy(const RangeCopy&) = delete;
    RangeCopy& operator=(const RangeCopy&) = delete;

    enum Outcome { Copied, Cancelled, WriteFailed, MediumGone };

    Outcome run(std::atomic<double>* progress, std::atomic<char>* cancel) {
        started = Clock::now();
        for (uint64_t first = 1; first <= length;) {
            const uint64_t last = lastOfStep(first);
            setProgress(progress, fractionAt(first, length));
            if (cancelRequested(cancel)) {
                writePending();  // the partial file holds every step done before the cancel
                return Cancelled;
            }
            if (verbose) showPercentsUpTo(first);
            if (!copyStep(first, last)) return WriteFailed;
            if (source.mediumGone()) {
                writePending();  // the partial file holds what was read before the medium went
                return MediumGone;
            }
            setProgress(progress, fractionAt(last, length));
            first = last + 1;
        }
        if (verbose) showPercentsUpTo(length);
        return Copied;
    }

    Clock::time_point started = Clock::now();

private:
    // A step read through the source ends with its percentage, so that every percentage a
    // byte-by-byte copy shows starts a step of its own; a kernel step ends with its chunk.
    uint64_t lastOfStep(uint64_t first) const {
        const uint64_t at = start + first - 1;
        uint64_t limit = kernelSource ? first - 1 + (KernelChunkBytes - at % KernelChunkBytes)
                                      : first + ChunkBytes - 1;
        limit = std::min(length, limit);
        // A step never crosses the end of the source, so a source that refuses reads past
        // its end refuses at the same byte a byte-by-byte copy would.
        if (at < sourceSize && sourceSize - at < limit - first + 1) limit = first - 1 + (sourceSize - at);
        return kernelSource ? limit : lastOfSamePercent(first, limit, length);
    }

    // Shows, in order, each percentage a byte-by-byte copy shows up to byte number `byte`.
    void showPercentsUpTo(uint64_t byte) {
        for (uint64_t next = shownThrough + 1; next <= byte; next = lastOfSamePercent(next, byte, length) + 1)
            showPercent(next);
        shownThrough = std::max(shownThrough, byte);
    }

    void showPercent(uint64_t first) {
        const unsigned percent = percentAt(first, length);
        if (percent == lastPercent) return;
        const double fraction = fractionAt(first, length);
        const double elapsed = elapsedWholeSeconds(started);
        std::fprintf(messages, "\r> Progress: %3u%% (time: %.0lf sec, left: %.0lf sec)", percent, elapsed,
                     elapsed * (1 - fraction) / fraction);
        std::fflush(messages);
        lastPercent = percent;
    }

    // Bytes the source cannot deliver are written as 0: past its end, and a block that
    // cannot be read, which costs only its own bytes and never shifts the rest of the copy.
    // The last step is written before its progress shows, so a copy that reaches 1 is on its
    // way to the file in full.
    bool copyStep(uint64_t first, uint64_t last) {
        uint64_t at = start + first - 1;
        const uint64_t end = start + last;
        if (kernelSource && at < sourceSize && !meetsUnreadableBlock(at, end)) {
            if (!writePending()) return false;
            at = copyInKernel(at, end);
        }
        if (!copyThroughSource(at, end - at)) return false;
        return last == length ? writePending() : true;
    }

    // A step that touches a block already found unreadable is read through the source, so
    // the whole block comes out as the zeros its entry in the list stands for.
    bool meetsUnreadableBlock(uint64_t at, uint64_t end) const {
        const std::vector<ByteRange>& unreadable = kernelSource->unreadableRanges();
        return std::any_of(unreadable.begin(), unreadable.end(),
                           [&](const ByteRange& range) { return range.offset < end && at < range.end(); });
    }

    // Copies [at, end) as far as the kernel will and returns where it stopped: at `end`, or
    // at the first error, leaving the rest of the step to the source.
    uint64_t copyInKernel(uint64_t at, uint64_t end) {
        while (at < end) {
            const ssize_t got = kernelSource->copyMediumTo(out, at, size_t(end - at));
            if (got > 0) {
                at += uint64_t(got);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) break;  // the medium ended early: the source gives zeros
            if (kernelCopyRefused(errno)) {
                kernelSource = nullptr;  // from here on, all through the source
                break;
            }
            return backToBlockStart(at);
        }
        return at;
    }

    // A read error at `at`: reading through the source loses the whole block around it, so
    // the bytes of that block the kernel did copy are taken back and copied again, to the
    // same zeros the source's list of unreadable ranges names. Returns where to go on.
    uint64_t backToBlockStart(uint64_t at) {
        const uint64_t blockSize = kernelSource->getBlockSize();
        const uint64_t from = std::max(start, at / blockSize * blockSize);
        if (from == at || ::lseek(out, -off_t(at - from), SEEK_CUR) < 0) return at;
        return from;
    }

    // Reads in pieces of one step at most: a medium that goes away gives zeros for the rest
    // of its piece, and the copy ends in front of that piece rather than write them.
    bool copyThroughSource(uint64_t at, uint64_t count) {
        while (count > 0) {
            const uint64_t piece = std::min({count, ChunkBytes, buffer.size() - pending});
            source.readRange(at, buffer.data() + pending, piece);
            if (source.mediumGone()) return true;
            pending += piece;
            at += piece;
            count -= piece;
            if (pending == buffer.size() && !writePending()) return false;
        }
        return true;
    }

    bool writePending() {
        const uint64_t count = pending;
        pending = 0;
        return count == 0 || writeAll(out, buffer.data(), count);
    }

    FileImageBase& source;
    const int out;  // the output's descriptor
    const uint64_t start, length, sourceSize;
    const bool verbose;
    FILE* const messages;
    unsigned lastPercent = NoPercent;
    uint64_t shownThrough = 0;  // the byte number up to which the percentages are shown
    std::vector<unsigned char> buffer;
    uint64_t pending = 0;  // bytes of finished steps in `buffer`, not yet written
    DiskImage* kernelSource;  // null: every step is read through the source
};

}  // namespace

int saveRange(FileImageBase& source, StagedOutput& output, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose) {
    const char* path = output.path().c_str();
    // The copy itself may be going to standard output; then the progress goes to standard error.
    FILE* messages = isStandardOutput(path) ? stderr : diagnosticStream();
    if (verbose) {
        char sizeText[27];
        formatSize(length, sizeText);
        std::fprintf(messages, "\n> Starting saving binary '%s'...\n", path);
        std::fprintf(messages, "> Size : %s\n", sizeText);
    }
    if (!output.isOpen() && !output.open()) {
        errno = output.error();
        return 1;
    }

    RangeCopy copy(source, output.descriptor(), start, length, verbose, messages);
    source.seek(start, SeekSet);
    RangeCopy::Outcome outcome = RangeCopy::Copied;
    if (start + length <= start)  // nothing to copy (or a range that wraps)
        setProgress(progress, 0);
    else
        outcome = copy.run(progress, cancel);

    if (outcome == RangeCopy::Cancelled) {
        output.abandon();
        errno = ECANCELED;
        return 1;
    }
    if (outcome == RangeCopy::WriteFailed) {
        const int reason = errno;
        output.abandon();
        if (verbose) std::fprintf(messages, "\n");  // end the progress line
        errno = reason;
        return 1;
    }
    if (outcome == RangeCopy::MediumGone) {
        // What was read before the medium went away is kept: it may be all there is of it.
        if (verbose) std::fprintf(messages, "\n");
        errno = output.commit() ? 0 : output.error();
        return 1;
    }
    if (verbose) {
        const double elapsed = elapsedWholeSeconds(copy.started);
        std::fprintf(messages, "\n>... Done!\n");
        std::fprintf(messages, "> Time: %.0lf sec\n", elapsed);
    }
    if (output.commit()) return 0;
    errno = output.error();
    return 1;
}

int saveRange(FileImageBase& source, const char* path, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose) {
    StagedOutput output(path);
    return saveRange(source, output, start, length, progress, cancel, verbose);
}

int saveWholeSource(FileImageBase& source, const char* path, std::atomic<double>* progress,
                    std::atomic<char>* cancel, bool verbose) {
    return saveRange(source, path, 0, source.size(), progress, cancel, verbose);
}

}  // namespace zeth
