// SPDX-License-Identifier: MIT
#include "writer/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/c_format.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

// Opened without waiting on a FIFO; a descriptor that is no regular file is closed again.
int openRegularFile(const std::string& path, uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) raiseUnexpectedError("Could not open '" + path + "': " + std::strerror(errno) + ".");
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // The descriptor is closed first because raising here leaves no InputFile whose destructor
        // could do it.
        raiseUnexpectedError("'" + path + "' is not a file.");
    }
    size = uint64_t(info.st_size);
    return fd;
}

}  // namespace

InputFile::InputFile(const std::string& path)
    : filePath(path), fd(openRegularFile(path, fileSize)),
      listing(MediumFileRegistration::ofDescriptor(fd, MediumFileRole::Input, absolutePath(path))) {}

InputFile::~InputFile() { ::close(fd); }

void InputFile::read(uint64_t offset, void* out, size_t count) const {
    // Compared by subtraction so that offset + count cannot overflow: in a 100-byte file, 20 bytes
    // at 90 fail because 20 exceeds the 10 left.
    if (offset > fileSize || count > fileSize - offset)
        raiseUnexpectedError(formattedC("'%s' ends at byte %llu, before the %zu bytes at %llu it says it holds.",
                                        filePath.c_str(), (unsigned long long)fileSize, count, (unsigned long long)offset));
    auto* bytes = static_cast<char*>(out);
    for (size_t done = 0; done < count;) {
        // pread takes its own position, so reads share no file offset and may come in any order.
        // It may return fewer bytes than asked, hence the loop.
        const ssize_t got = ::pread(fd, bytes + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file shrank after it was opened; without this the loop would not end.
        if (got <= 0)
            raiseUnexpectedError("Could not read '" + filePath + "': " + (got < 0 ? std::strerror(errno) : "it ended early") + ".");
        done += size_t(got);
    }
}

std::string InputFile::readAll(uint64_t most, const char* readAs) const {
    // Checked before the string is allocated, so `most` also bounds the memory taken. An empty
    // file gives an empty string.
    if (fileSize > most)
        raiseUnexpectedError(formattedC("'%s' holds %llu bytes, more than an %s of at most %llu bytes.", filePath.c_str(),
                                        (unsigned long long)fileSize, readAs, (unsigned long long)most));
    std::string text(size_t(fileSize), '\0');
    read(0, text.data(), text.size());
    return text;
}

}  // namespace zeth
