// SPDX-License-Identifier: MIT
#include "tests/media/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testmedia {

namespace {
// Carries builder output to memory or to a file at arbitrary offsets. writeContent cuts content
// into zero runs, which it skips, and chunks of at most 1 MiB, which it passes to the virtual
// write. Because skipped zeros at the end do not extend the target, finish has to come last to set
// the real size.
constexpr size_t kChunk = 1 << 20;
}

void Output::writeContent(uint64_t offset, const Content& content, uint64_t from, uint64_t count) {
  Bytes buffer;
  while (count > 0) {
    // Skipping is only correct where the target holds no earlier nonzero bytes. The run is looked
    // up at chunk starts, so zeros beginning inside a chunk are written out normally.
    uint64_t zeros = std::min(content.zeroRunAt(from), count);
    if (zeros > 0) {  // never-written regions already read as zeros
      offset += zeros;
      from += zeros;
      count -= zeros;
      continue;
    }
    size_t n = static_cast<size_t>(std::min<uint64_t>(count, kChunk));
    buffer.resize(n);
    content.read(from, buffer.data(), n);
    write(offset, buffer.data(), n);
    offset += n;
    from += n;
    count -= n;
  }
}

void MemoryOutput::write(uint64_t offset, const uint8_t* data, size_t count) {
  if (count == 0) return;  // an empty vector's data() may be null
  if (offset + count > target_.size()) target_.resize(static_cast<size_t>(offset + count), 0);
  std::memcpy(target_.data() + offset, data, count);
}

void MemoryOutput::finish(uint64_t size) { target_.resize(static_cast<size_t>(size), 0); }

FileOutput::FileOutput(const std::string& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd_ < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
}

FileOutput::~FileOutput() {
  if (fd_ >= 0) ::close(fd_);
}

void FileOutput::write(uint64_t offset, const uint8_t* data, size_t count) {
  while (count > 0) {
    // pwrite may write less than asked, so the loop continues from where it stopped. A signal
    // before any byte is written just repeats the call.
    ssize_t done = ::pwrite(fd_, data, count, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw std::runtime_error("cannot write " + path_ + ": " + std::strerror(errno));
    data += done;
    offset += static_cast<uint64_t>(done);
    count -= static_cast<size_t>(done);
  }
}

void FileOutput::finish(uint64_t size) {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw std::runtime_error("cannot size " + path_ + ": " + std::strerror(errno));
  if (::close(fd_) != 0) throw std::runtime_error("cannot close " + path_);
  // Keeps the destructor from closing a descriptor number that may since have been reused.
  fd_ = -1;
}

}  // namespace testmedia
