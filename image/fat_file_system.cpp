// SPDX-License-Identifier: MIT
#include "image/fat_file_system.h"

#include <tsk/libtsk.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zeth {

namespace {

// Byte position of the two-byte signature in the first sector. It and the values below serve both
// the check in signatureMissing and the patch in readExternalImage, so the two have to agree.
constexpr uint64_t SignatureOffset = 510;
constexpr uint8_t Signature[2] = {0x55, 0xAA};
constexpr unsigned SectorBytes = 512;

// What the library reads through: its own image record first (it writes its cache there),
// then our medium. The library frees it through `closeExternalImage`.
struct ExternalImage {
    // Must stay the first member: the library hands its callbacks a pointer to this record only,
    // and externalOf casts that back to the whole struct.
    TSK_IMG_INFO info;
    // Borrowed, not owned: closeExternalImage deletes the record alone, so the medium must outlive
    // every handle opened on it.
    FileImageBase* medium = nullptr;
    bool signatureMissing = false;
};

ExternalImage& externalOf(TSK_IMG_INFO* info) {
    return *reinterpret_cast<ExternalImage*>(info);  // `info` is the first member
}

ssize_t readExternalImage(TSK_IMG_INFO* info, TSK_OFF_T offset, char* buffer, size_t length) {
    ExternalImage& image = externalOf(info);
    const uint64_t size = image.medium->size();
    if (offset < 0 || uint64_t(offset) >= size) return 0;
    // Cut at the end of the medium. The check above keeps the subtraction from wrapping: with 1000
    // bytes left and 4096 asked for, 1000 are read and returned.
    const uint64_t count = std::min<uint64_t>(length, size - uint64_t(offset));
    auto* out = reinterpret_cast<uint8_t*>(buffer);
    try {
        image.medium->readRange(uint64_t(offset), out, count);
    } catch (...) {  // nothing may pass through the library's C code
        return -1;
    }
    if (image.signatureMissing) {
        // The signature is put into the caller's buffer only; the medium stays as it is. Each byte
        // is tested by itself because a read may cover just one of them: a read from 511 gets 0xAA
        // at out[0] and no 0x55.
        for (uint64_t at = SignatureOffset; at < SignatureOffset + 2; ++at)
            if (at >= uint64_t(offset) && at < uint64_t(offset) + count)
                out[at - uint64_t(offset)] = Signature[at - SignatureOffset];
    }
    return ssize_t(count);
}

void closeExternalImage(TSK_IMG_INFO* info) { delete &externalOf(info); }

void describeExternalImage(TSK_IMG_INFO*, FILE*) {}

struct CloseImage {
    void operator()(TSK_IMG_INFO* image) const { tsk_img_close(image); }
};
struct CloseFileSystem {
    void operator()(TSK_FS_INFO* fileSystem) const { tsk_fs_close(fileSystem); }
};
struct CloseDirectory {
    void operator()(TSK_FS_DIR* directory) const { tsk_fs_dir_close(directory); }
};
struct CloseFile {
    void operator()(TSK_FS_FILE* file) const { tsk_fs_file_close(file); }
};
using ImageHandle = std::unique_ptr<TSK_IMG_INFO, CloseImage>;
using FileSystemHandle = std::unique_ptr<TSK_FS_INFO, CloseFileSystem>;
using DirectoryHandle = std::unique_ptr<TSK_FS_DIR, CloseDirectory>;
using FileHandle = std::unique_ptr<TSK_FS_FILE, CloseFile>;

bool signatureMissing(FileImageBase& medium) {
    uint8_t bytes[2] = {};
    // A medium too short to hold the signature counts as not missing it, so nothing is patched in.
    if (medium.size() < SignatureOffset + 2) return false;
    medium.readRange(SignatureOffset, bytes, 2);
    return std::memcmp(bytes, Signature, 2) != 0;
}

ImageHandle openExternalImage(FileImageBase& medium) {
    // Until release() below, this pointer owns the record, so a failed open frees it on return.
    auto image = std::make_unique<ExternalImage>();  // zeroed: the library expects a clean record
    image->medium = &medium;
    image->signatureMissing = signatureMissing(medium);
    TSK_IMG_INFO* opened = tsk_img_open_external(image.get(), TSK_OFF_T(medium.size()), SectorBytes,
                                                 readExternalImage, closeExternalImage, describeExternalImage);
    if (!opened) return nullptr;
    image.release();  // from here on tsk_img_close frees it
    return ImageHandle(opened);
}

// A file's clusters as the chain gives them, or the reason they cannot be had.
struct ClusterRuns {
    std::vector<ByteRun> runs;  // whole clusters, in file order
    std::string damage;
};

ClusterRuns clusterRunsOf(TSK_FS_FILE& file, TSK_FS_INFO& fileSystem, uint64_t mediumSize) {
    ClusterRuns result;
    const TSK_FS_ATTR* data = tsk_fs_file_attr_get(&file);
    // The run list is valid only for a non-resident attribute, so this check comes before any use
    // of nrd.
    if (!data || !(data->flags & TSK_FS_ATTR_NONRES)) {
        result.damage = "its cluster chain cannot be followed";
        return result;
    }
    for (const TSK_FS_ATTR_RUN* run = data->nrd.run; run; run = run->next) {
        // Filler runs stand for parts of the file whose place is unknown, sparse ones for parts
        // with no storage. Neither has an address that could be read.
        if (run->flags & (TSK_FS_ATTR_RUN_FLAG_FILLER | TSK_FS_ATTR_RUN_FLAG_SPARSE)) {
            result.damage = "its cluster chain has gaps";
            return result;
        }
        // Runs count in file system blocks, turned here into bytes of the medium: with 512-byte
        // blocks, address 100 and length 8 give offset 51200 and length 4096.
        const uint64_t offset = uint64_t(fileSystem.offset) + uint64_t(run->addr) * fileSystem.block_size;
        const uint64_t length = uint64_t(run->len) * fileSystem.block_size;
        // Written as a subtraction so that a huge length cannot wrap the sum around and pass; the
        // first test keeps the subtraction itself from going below zero.
        if (offset > mediumSize || length > mediumSize - offset) {
            result.damage = "its cluster chain leaves the disk";
            return result;
        }
        if (length > 0) result.runs.push_back({offset, length});
    }
    return result;
}

// The runs that hold the file's `length` bytes, cut from its whole clusters.
std::vector<ByteRun> cutToLength(const std::vector<ByteRun>& clusters, uint64_t length) {
    // For example, 3000 bytes in two runs of 2048 give one run of 2048 and one of 952; runs past
    // the length are left out.
    std::vector<ByteRun> runs;
    uint64_t left = length;
    for (const ByteRun& run : clusters) {
        if (left == 0) break;
        const uint64_t take = std::min(left, run.length);
        runs.push_back({run.offset, take});
        left -= take;
    }
    return runs;
}

// Also the filter for what readFatRootFolder accepts: an empty name makes it give up, so FAT32 and
// exFAT volumes are turned down although detection may find them.
std::string fileSystemName(TSK_FS_TYPE_ENUM type) {
    if (type == TSK_FS_TYPE_FAT12) return "FAT12";
    if (type == TSK_FS_TYPE_FAT16) return "FAT16";
    return "";
}

bool isListedRegularFile(const TSK_FS_FILE& file) {
    // The library also lists deleted entries; the ALLOC flag keeps those out. The pointers are
    // tested first because an entry may come without a name or metadata.
    return file.name && file.meta && (file.name->flags & TSK_FS_NAME_FLAG_ALLOC) &&
           file.meta->type == TSK_FS_META_TYPE_REG && file.name->name;
}

// Clusters used by two files: the chains are cross-linked, and neither file's bytes can be
// trusted.
void markCrossLinks(std::vector<FatFile>& files, const std::vector<std::vector<ByteRun>>& clusters) {
    struct Owned {
        ByteRun run;
        size_t file;
    };
    // Sorted by offset, the runs of all files can be checked in one pass against the furthest end
    // seen so far.
    std::vector<Owned> all;
    for (size_t i = 0; i < clusters.size(); ++i)
        for (const ByteRun& run : clusters[i]) all.push_back({run, i});
    std::sort(all.begin(), all.end(), [](const Owned& a, const Owned& b) { return a.run.offset < b.run.offset; });
    // The run reaching furthest so far; a later run starting before its end overlaps it.
    uint64_t reach = 0;
    size_t reachOwner = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const Owned& run = all[i];
        // If one file holds bytes 4096 to 8191, a run starting at 6144 lies below reach 8192 and
        // overlaps; one starting at 8192 only touches it and is fine.
        if (i > 0 && run.run.offset < reach) {
            for (size_t owner : {reachOwner, run.file}) {
                const size_t other = owner == run.file ? reachOwner : run.file;
                // When both runs belong to one file, its chain came back to clusters it had
                // already used, and both turns of the loop mark that same file.
                files[owner].damage = reachOwner == run.file ? "its cluster chain runs in a loop"
                                                             : "it shares clusters with '" + files[other].name + "'";
                files[owner].runs.clear();
            }
        }
        // A run lying inside the furthest one leaves reach alone, so later runs are still compared
        // with the longer one.
        if (run.run.offset + run.run.length > reach) {
            reach = run.run.offset + run.run.length;
            reachOwner = run.file;
        }
    }
}

}  // namespace

std::optional<FatRootFolder> readFatRootFolder(FileImageBase& medium) {
    if (medium.size() == 0) return std::nullopt;
    tsk_error_reset();
    ImageHandle image = openExternalImage(medium);
    if (!image) return std::nullopt;
    // The handles are declared in the order image, file system, directory, so they close in
    // reverse and nothing outlives what it reads through.
    FileSystemHandle fileSystem(tsk_fs_open_img(image.get(), 0, TSK_FS_TYPE_FAT_DETECT));
    if (!fileSystem) return std::nullopt;
    FatRootFolder folder;
    folder.fileSystem = fileSystemName(fileSystem->ftype);
    if (folder.fileSystem.empty()) return std::nullopt;
    DirectoryHandle root(tsk_fs_dir_open_meta(fileSystem.get(), fileSystem->root_inum));
    if (!root) return std::nullopt;

    std::vector<std::vector<ByteRun>> clusters;
    const size_t count = tsk_fs_dir_getsize(root.get());
    for (size_t i = 0; i < count; ++i) {
        FileHandle entry(tsk_fs_dir_get(root.get(), i));
        if (!entry || !isListedRegularFile(*entry)) continue;
        FatFile file;
        file.name = entry->name->name;
        file.length = entry->meta->size > 0 ? uint64_t(entry->meta->size) : 0;
        ClusterRuns chain;
        // An empty file needs no clusters, so it is listed with no runs and no damage.
        if (file.length > 0) chain = clusterRunsOf(*entry, *fileSystem, medium.size());
        uint64_t covered = 0;
        for (const ByteRun& run : chain.runs) covered += run.length;
        // Only when no earlier reason was found, so that the more exact one is kept.
        if (chain.damage.empty() && covered < file.length) chain.damage = "its cluster chain ends before the file does";
        file.damage = chain.damage;
        if (file.damage.empty()) file.runs = cutToLength(chain.runs, file.length);
        // Whole clusters, not the cut runs, so that files sharing only the unused tail of a
        // cluster are noticed too. A damaged file adds an empty list, which keeps the indexes in
        // step with folder.files.
        clusters.push_back(file.damage.empty() ? chain.runs : std::vector<ByteRun>());
        folder.files.push_back(std::move(file));
    }
    // Needs the complete list, since a later file can turn an earlier one into a damaged one and
    // clear its runs.
    markCrossLinks(folder.files, clusters);
    tsk_error_reset();
    return folder;
}

}  // namespace zeth
