// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image/medium_files.h"

namespace zeth {

// A new sampler medium as it will be written: partitions, volumes, and in each volume the
// sampler files it holds, each as its whole bytes (header and data). A new medium is always
// a new file, written whole; nothing here reads or writes a medium that is open.

// The five kinds of sampler file, each kept in its own category folder of a volume.
enum class SamplerFileKind { Waveform, Sample, Samplebank, Sequence, Program };

// The folder of a volume that holds `kind`: "SMPL", "SBNK", "SBAC", "SEQU" or "PROG".
const char* categoryFolderOf(SamplerFileKind kind);

// The bytes of one sampler file, given on demand, so that a long waveform is never in memory
// whole. Sources that can fail (a copy from a medium, an audio file) raise UnexpectedError with
// the sentence that says what could not be read.
class NewFileContent {
public:
    virtual ~NewFileContent() = default;
    virtual uint64_t size() const = 0;
    // Copies the `count` bytes at `offset` (offset + count <= size()) into `out`. May be called
    // from a worker thread; a content is never read by two threads at once.
    virtual void copy(uint64_t offset, uint8_t* out, size_t count) const = 0;
};

// A file made in memory.
class BytesContent : public NewFileContent {
public:
    explicit BytesContent(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}
    uint64_t size() const override { return bytes.size(); }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override;
    const std::vector<uint8_t>& data() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

// Where one file names another (a sample its waveforms, a samplebank its members, a program
// its samples and samplebanks): the 16 bytes at `offset` of the naming file hold the name of
// file `target` of the same item.
struct NameReference {
    uint32_t offset = 0;
    size_t target = 0;
};

// One file of an item, with the names it holds of the item's other files.
struct ItemFile {
    SamplerFileKind kind = SamplerFileKind::Waveform;
    std::string name;  // as the sampler shows it, without padding; at most 16 characters
    std::shared_ptr<const NewFileContent> content;
    std::vector<NameReference> references;
    // Two files of one identity are the same object (the same waveform of the same medium
    // copied twice): a volume holds it once. Empty for a file made here.
    std::string identity;
};

// What one entry of a manifest (a copy, an audio file, an instrument) puts into a volume:
// its files in an order where every named file comes before the file naming it.
struct NewItem {
    std::vector<ItemFile> files;
    // What was changed on the way in ("Sample 'X' was resampled from 96000 Hz to 48000 Hz"),
    // one sentence each.
    std::vector<std::string> notes;
    // The files read to make it besides the one its manifest entry names (an instrument's sample
    // files), listed as inputs for as long as the item lives, so that no output can replace them.
    std::vector<std::shared_ptr<const MediumFileRegistration>> inputs;
};

struct NewFile {
    SamplerFileKind kind = SamplerFileKind::Waveform;
    std::string name;  // at most 16 characters; the writer pads it
    std::shared_ptr<const NewFileContent> content;
};

struct NewVolume {
    std::string name;
    std::vector<NewFile> files;  // in the order written, each kind to its folder
};

struct NewPartition {
    std::string name;
    std::optional<uint64_t> sizeBytes;  // none: an even share of what the others leave
    std::vector<NewVolume> volumes;
};

struct NewDisk {
    std::optional<uint64_t> sizeBytes;  // none: just large enough
    std::vector<NewPartition> partitions;
};

struct NewFloppy {
    std::string label;
    NewVolume volume;
};

}  // namespace zeth
