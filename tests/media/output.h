// SPDX-License-Identifier: MIT
#pragma once

// Where a builder writes: a byte vector in memory or a file. Writes come at arbitrary
// offsets; regions never written read as zeros (a file is left sparse there).

#include <cstdint>
#include <string>

#include "tests/media/content.h"

namespace testmedia {

class Output {
 public:
  virtual ~Output() = default;
  virtual void write(uint64_t offset, const uint8_t* data, size_t count) = 0;
  // Sets the final size (extending with zeros or cutting).
  virtual void finish(uint64_t size) = 0;

  void write(uint64_t offset, const Bytes& bytes) { write(offset, bytes.data(), bytes.size()); }
  // Streams `count` bytes of `content` from `from` to `offset`, in chunks, skipping zero runs.
  void writeContent(uint64_t offset, const Content& content, uint64_t from, uint64_t count);
};

class MemoryOutput : public Output {
 public:
  explicit MemoryOutput(Bytes& target) : target_(target) { target_.clear(); }
  void write(uint64_t offset, const uint8_t* data, size_t count) override;
  void finish(uint64_t size) override;

 private:
  Bytes& target_;
};

// Throws std::runtime_error when the file cannot be created or written.
class FileOutput : public Output {
 public:
  explicit FileOutput(const std::string& path);
  ~FileOutput() override;
  FileOutput(const FileOutput&) = delete;
  FileOutput& operator=(const FileOutput&) = delete;
  void write(uint64_t offset, const uint8_t* data, size_t count) override;
  void finish(uint64_t size) override;

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace testmedia
