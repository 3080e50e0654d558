// SPDX-License-Identifier: MIT
#include "writer/disk_image_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <string>

#include "image/unexpected_error.h"
#include "writer/disk_structures.h"

namespace zeth {

namespace {

// Turns a laid-out disk into bytes on a file descriptor without building the whole image in
// memory. ImagePieces lists the runs that hold something, sorted by offset; fillChunk composes one
// chunk at a time from them, with zeros between; ChunkSink writes the chunk or leaves a hole.
// writeDiskImage drives the three from byte 0 upwards, and that order matters: fillChunk's index
// only moves forward, and a pipe takes its bytes only in turn. A failure is raised through the
// loop, so sink.finish() is then not reached.
constexpr size_t DefaultChunkBytes = 4u << 20;

// A run of the image's bytes: structure bytes made here, or part of a file's content.
struct Piece {
    uint64_t offset = 0;
    uint64_t length = 0;
    // Structure bytes set `bytes`, file data sets `content`, and fillChunk chooses by `content`.
    // Neither is owned: `bytes` points into the buffers of ImagePieces, `content` into the layout,
    // so both must outlive the piece.
    const uint8_t* bytes = nullptr;
    const NewFileContent* content = nullptr;
    // Where in the file this run begins: a file in runs of 8192 and 100 bytes gives pieces with 0
    // and 8192.
    uint64_t contentOffset = 0;
    uint64_t end() const { return offset + length; }
};

// Every nonzero run of the image, sorted, with the structure bytes it points into.
class ImagePieces {
public:
    explicit ImagePieces(const DiskLayout& layout) {
        const std::vector<uint8_t>& header = keep(diskHeaderSector(layout));
        addBytes(0, header);
        addBytes(DiskSectorBytes, header);
        for (const PartitionLayout& partition : layout.partitions) addPartition(layout, partition);
        // The extents of files and directories need not come in disk order, but fillChunk stops at
        // the first piece past its chunk and would lose any listed later with a lower offset.
        std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.offset < b.offset; });
    }
    // A copy's pieces would still point into the buffers of the object it was copied from.
    ImagePieces(const ImagePieces&) = delete;
    ImagePieces& operator=(const ImagePieces&) = delete;

    const std::vector<Piece>& sorted() const { return pieces; }

private:
    const std::vector<uint8_t>& keep(std::vector<uint8_t> bytes) {
        buffers.push_back(std::move(bytes));
        return buffers.back();
    }
    void addBytes(uint64_t offset, const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) pieces.push_back({offset, bytes.size(), bytes.data(), nullptr, 0});
    }
    void addPartition(const DiskLayout& layout, const PartitionLayout& partition) {
        const uint64_t start = partition.startByte();
        auto at = [start](uint64_t cluster) { return start + cluster * ClusterBytes; };
        addBytes(start - DiskSectorBytes, keep(tokenSector(layout, partition.slot)));
        const std::vector<uint8_t>& header = keep(partitionHeaderCluster(layout, partition));
        addBytes(at(0), header);
        addBytes(at(1), header);
        const std::vector<uint8_t>& bitmap = keep(bitmapClusters(partition));
        // The length is ClusterBytes whatever the bitmap's size, so bitmapClusters must return at
        // least one full cluster.
        pieces.push_back({at(2), ClusterBytes, bitmap.data(), nullptr, 0});  // the mirror of its first cluster
        addBytes(at(3), bitmap);
        addBytes(at(partition.indexCluster), keep(indexClusters(partition)));
        for (const LaidOutDirectory& directory : partition.directories)
            addBytes(at(partition.records[directory.index].extents[0].cluster), keep(directoryData(partition, directory)));
        for (const LaidOutFile& file : partition.files) {
            const IndexRecord& record = partition.records[file.index];
            if (record.extentBlock.clusters) addBytes(at(record.extentBlock.cluster), keep(extentBlockData(record)));
            uint64_t contentOffset = 0;
            for (const ClusterRun& run : record.extents) {
                // Only the run's bytes are listed, not its whole clusters, so the rest of its last
                // cluster comes out as zeros from fillChunk.
                if (run.bytes) pieces.push_back({at(run.cluster), run.bytes, nullptr, file.content.get(), contentOffset});
                contentOffset += run.bytes;
            }
        }
    }

    // A deque, so that a reference returned by keep stays valid when later buffers are added. A
    // kept buffer must not change size, as pieces hold its data pointer.
    std::deque<std::vector<uint8_t>> buffers;
    std::vector<Piece> pieces;
};

[[noreturn]] void raiseWriteFailure(int error) {
    raiseUnexpectedError(std::string("Could not write the new disk image: ") + std::strerror(error));
}

// Where the chunks go: a new, empty regular file is written at offsets and keeps holes where
// the image is zero; anything else (a device, a pipe, a file with bytes) gets every byte in turn.
class ChunkSink {
public:
    ChunkSink(int descriptor, uint64_t size) : fd(descriptor), imageSize(size) {
        struct stat info {};
        // Each condition is needed: old bytes would show through a hole, and pwrite counts from
        // the start of the file, so a descriptor already moved on would get the image in the wrong
        // place.
        holes = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0 && lseek(fd, 0, SEEK_CUR) == 0;
    }
    void put(uint64_t offset, const uint8_t* bytes, size_t count, bool allZero) {
        if (holes && allZero) return;
        size_t done = 0;
        // One call may take fewer bytes than asked, so the rest is offered again from `done`.
        while (done < count) {
            const ssize_t wrote = holes ? pwrite(fd, bytes + done, count - done, off_t(offset + done))
                                        : write(fd, bytes + done, count - done);
            if (wrote < 0 && errno == EINTR) continue;
            // A write that returns 0 sets no errno, so it is reported as a full disk.
            if (wrote <= 0) raiseWriteFailure(wrote < 0 ? errno : ENOSPC);
            done += size_t(wrote);
        }
    }
    void finish() {
        // Skipped chunks at the end would leave the file short; this extends it to the full image
        // size with zeros.
        if (holes && ftruncate(fd, off_t(imageSize)) != 0) raiseWriteFailure(errno);
    }

private:
    int fd;
    uint64_t imageSize;
    bool holes = false;
};

// Fills `chunk` with the image's bytes at [from, from + count); false when they are all zero.
// `next` is the first piece that may reach into the chunk and moves on as chunks do.
bool fillChunk(const std::vector<Piece>& pieces, size_t& next, uint64_t from, uint8_t* chunk, size_t count) {
    const uint64_t to = from + count;
    while (next < pieces.size() && pieces[next].end() <= from) ++next;
    // Every byte of the chunk before `filled` is set. The buffer is reused, so a gap not cleared
    // would repeat bytes of the previous chunk.
    uint64_t filled = from;
    bool any = false;
    // Uses its own index and leaves `next` alone, because a piece that reaches past `to` is needed
    // again by the next chunk.
    for (size_t p = next; p < pieces.size() && pieces[p].offset < to; ++p) {
        const Piece& piece = pieces[p];
        const uint64_t begin = std::max(piece.offset, from), end = std::min(piece.end(), to);
        if (begin > filled) std::memset(chunk + (filled - from), 0, begin - filled);
        uint8_t* out = chunk + (begin - from);
        // With 4 MiB chunks, a piece at 3 MiB that is 10 MiB long fills the last 1 MiB of the
        // first chunk; in the second, `begin` is 4 MiB and `within` 1 MiB.
        const uint64_t within = begin - piece.offset;
        if (piece.content)
            piece.content->copy(piece.contentOffset + within, out, end - begin);
        else
            std::memcpy(out, piece.bytes + within, end - begin);
        filled = std::max(filled, end);
        // A chunk that a piece touches counts as nonzero, even if the bytes copied happen to be
        // zeros.
        any = true;
    }
    if (filled < to) std::memset(chunk + (filled - from), 0, to - filled);
    return any;
}

}  // namespace

bool writeDiskImage(const DiskLayout& layout, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop) {
    return writeDiskImage(layout, fd, fraction, stop, DefaultChunkBytes);
}

bool writeDiskImage(const DiskLayout& layout, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop,
                    size_t chunkBytes) {
    const ImagePieces pieces(layout);
    const uint64_t size = layout.sizeBytes();
    ChunkSink sink(fd, size);
    std::vector<uint8_t> chunk(chunkBytes);
    size_t next = 0;
    fraction = 0.0;
    for (uint64_t from = 0; from < size; from += chunkBytes) {
        // Returns without finish(), so a stopped file may be shorter than the image.
        if (stop) return false;
        const size_t count = size_t(std::min<uint64_t>(chunkBytes, size - from));
        const bool any = fillChunk(pieces.sorted(), next, from, chunk.data(), count);
        sink.put(from, chunk.data(), count, !any);
        fraction = double(from + count) / double(size);
    }
    sink.finish();
    fraction = 1.0;
    return true;
}

}  // namespace zeth
