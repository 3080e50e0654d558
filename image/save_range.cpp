#include "image/save_range.h"

#include "image/c_format.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace zeth {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes moved per step. Progress and cancel are looked at before every step.
constexpr uint64_t ChunkBytes = 64 * 1024;
// Steps are read one by one but written together, in one platform write per batch: on large
// copies the number of writes, not the bytes, is what costs.
constexpr uint64_t BatchBytes = 16 * ChunkBytes;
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

bool cancelRequested(std::atomic<char>* cancel) {
    return cancel && cancel->load() != 0;
}

// Closes the output on every way out, including an unexpected error from the source.
struct OutputFile {
    FILE* file;
    ~OutputFile() {
        if (file) std::fclose(file);
    }
    bool close() {
        const bool ok = std::fflush(file) == 0 && !std::ferror(file);
        const bool closed = std::fclose(file) == 0;
        file = nullptr;
        return ok && closed;
    }
};

class RangeCopy {
public:
    RangeCopy(FileImageBase& source, FILE* out, uint64_t start, uint64_t length, bool verbose)
        : source(source), out(out), start(start), length(length), sourceSize(source.size()),
          verbose(verbose), buffer(BatchBytes) {}
    // What was copied before an unexpected error from the source still reaches the file.
    ~RangeCopy() { writePending(); }
    RangeCopy(const RangeCopy&) = delete;
    RangeCopy& operator=(const RangeCopy&) = delete;

    enum Outcome { Copied, Cancelled, WriteFailed };

    Outcome run(std::atomic<double>* progress, std::atomic<char>* cancel) {
        started = Clock::now();
        for (uint64_t first = 1; first <= length;) {
            const uint64_t last = lastOfStep(first);
            setProgress(progress, fractionAt(first, length));
            if (cancelRequested(cancel)) {
                writePending();  // the partial file holds every step done before the cancel
                return Cancelled;
            }
            if (verbose) showPercent(first);
            if (!copyStep(first, last)) return WriteFailed;
            setProgress(progress, fractionAt(last, length));
            first = last + 1;
        }
        return Copied;
    }

    Clock::time_point started = Clock::now();

private:
    uint64_t lastOfStep(uint64_t first) const {
        uint64_t limit = std::min(length, first + ChunkBytes - 1);
        // A step never crosses the end of the source, so a source that refuses reads past
        // its end refuses at the same byte a byte-by-byte copy would.
        const uint64_t at = start + first - 1;
        if (at < sourceSize && sourceSize - at < limit - first + 1) limit = first - 1 + (sourceSize - at);
        return lastOfSamePercent(first, limit, length);
    }

    void showPercent(uint64_t first) {
        const unsigned percent = percentAt(first, length);
        if (percent == lastPercent) return;
        const double fraction = fractionAt(first, length);
        const double elapsed = elapsedWholeSeconds(started);
        std::printf("\r> Progress: %3u%% (time: %.0lf sec, left: %.0lf sec)", percent, elapsed,
                    elapsed * (1 - fraction) / fraction);
        std::fflush(stdout);
        lastPercent = percent;
    }

    // Bytes the source cannot deliver are written as 0. Each step starts at its own place
    // in the source, so a block that cannot be read costs only the bytes of its own step
    // and never shifts the rest of the copy. The last step is written before its progress
    // shows, so a copy that reaches 1 is on its way to the file in full.
    bool copyStep(uint64_t first, uint64_t last) {
        const uint64_t at = start + first - 1;
        const uint64_t count = last - first + 1;
        unsigned char* to = buffer.data() + pending;
        if (at < sourceSize) source.seek(at, SeekSet);
        uint64_t got = 0;
        while (got < count) {
            const unsigned delivered = source.read(to + got, unsigned(count - got), 1);
            if (delivered == 0) break;
            got += delivered;
        }
        std::memset(to + got, 0, count - got);
        pending += count;
        if (last == length || buffer.size() - pending < ChunkBytes) return writePending();
        return true;
    }

    bool writePending() {
        const uint64_t count = pending;
        pending = 0;
        return count == 0 || std::fwrite(buffer.data(), 1, count, out) == count;
    }

    FileImageBase& source;
    FILE* out;
    const uint64_t start, length, sourceSize;
    const bool verbose;
    unsigned lastPercent = NoPercent;
    std::vector<unsigned char> buffer;
    uint64_t pending = 0;  // bytes of finished steps in `buffer`, not yet written
};

}  // namespace

int saveRange(FileImageBase& source, const char* path, uint64_t start, uint64_t length,
              std::atomic<double>* progress, std::atomic<char>* cancel, bool verbose) {
    if (verbose) {
        char sizeText[27];
        formatSize(length, sizeText);
        std::printf("\n> Starting saving binary '%s'...\n", path);
        std::printf("> Size : %s\n", sizeText);
    }
    OutputFile output{std::fopen(path, "wb")};
    if (!output.file) return 1;
    std::setvbuf(output.file, nullptr, _IONBF, 0);  // the copy writes whole batches itself

    RangeCopy copy(source, output.file, start, length, verbose);
    source.seek(start, SeekSet);
    RangeCopy::Outcome outcome = RangeCopy::Copied;
    if (start + length <= start)  // nothing to copy (or a range that wraps)
        setProgress(progress, 0);
    else
        outcome = copy.run(progress, cancel);

    if (outcome == RangeCopy::Cancelled) {
        output.close();
        return 1;
    }
    if (outcome == RangeCopy::WriteFailed) {
        if (verbose) std::printf("\n");  // end the progress line
        output.close();
        return 1;
    }
    if (verbose) {
        const double elapsed = elapsedWholeSeconds(copy.started);
        std::printf("\n>... Done!\n");
        std::printf("> Time: %.0lf sec\n", elapsed);
    }
    return output.close() ? 0 : 1;
}

int saveWholeSource(FileImageBase& source, const char* path, std::atomic<double>* progress,
                    std::atomic<char>* cancel, bool verbose) {
    return saveRange(source, path, 0, source.size(), progress, cancel, verbose);
}

void formatSize(uint64_t bytes, char* out) {
    const double value = double(bytes);
    const double unit = 1024.0;
    const size_t room = 27;
    if (value < unit)
        formatC(out, room, "%.0lf Bytes", value);
    else if (value / unit < unit)
        formatC(out, room, "%.2lf KBytes", value / unit);
    else if (value / (unit * unit) < unit)
        formatC(out, room, "%.2lf MBytes", value / (unit * unit));
    else if (value / (unit * unit * unit) < unit)
        formatC(out, room, "%.2lf GBytes", value / (unit * unit * unit));
    else if (value / (unit * unit * unit * unit) < unit)
        formatC(out, room, "%.2lf TBytes", value / (unit * unit * unit * unit));
    else
        formatC(out, room, "%.0lf Bytes", value);
}

}  // namespace zeth
