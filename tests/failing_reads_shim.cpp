// SPDX-License-Identifier: MIT
// A stand-in for bad sectors, for tests of the whole program: loaded with LD_PRELOAD, it makes
// reads of one byte range of one file fail with EIO (pread, and the kernel's in-file copy).
//   DELVANE_FAIL_FILE=/path/disk.bin DELVANE_FAIL_OFFSET=20480 DELVANE_FAIL_LENGTH=2048

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

namespace {

// True when [offset, offset + count) of the file behind `fd` meets the failing range.
bool failingRange(int fd, uint64_t offset, uint64_t count) {
    const char* file = getenv("DELVANE_FAIL_FILE");
    const char* start = getenv("DELVANE_FAIL_OFFSET");
    const char* length = getenv("DELVANE_FAIL_LENGTH");
    if (!file || !start || !length) return false;
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t size = readlink(link, target, sizeof target - 1);
    if (size < 0) return false;
    target[size] = '\0';
    char wanted[PATH_MAX];
    if (!realpath(file, wanted) || strcmp(wanted, target) != 0) return false;
    const uint64_t bad = strtoull(start, nullptr, 10), badEnd = bad + strtoull(length, nullptr, 10);
    return offset < badEnd && offset + count > bad;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    using Real = ssize_t (*)(int, void*, size_t, off_t);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pread"));
    if (failingRange(fd, uint64_t(offset), count)) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) { return pread(fd, buffer, count, offset); }

extern "C" ssize_t copy_file_range(int inFd, loff_t* inOffset, int outFd, loff_t* outOffset, size_t count,
                                   unsigned flags) {
    using Real = ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned);
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "copy_file_range"));
    if (inOffset && failingRange(inFd, uint64_t(*inOffset), count)) {
        errno = EIO;
        return -1;
    }
    return real(inFd, inOffset, outFd, outOffset, count, flags);
}
