// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "writer/new_medium.h"

namespace zeth {

class YamahaAxkData;
class YamahaAxkElement;

// The reader of a medium that copies are made from: opened for the copy alone (a second
// opening of the medium, so that the window may close its own and a write may run on another
// thread), kept open by every file copied from it, read by one thread at a time. Whoever opens
// the medium derives from it to own the elements.
class CopyReader {
public:
    // `mediumName` names the medium in sentences; `mediumIdentity` tells it from every other file
    // (its device and inode), whatever path it was opened by.
    CopyReader(std::string mediumName, std::string mediumIdentity);
    virtual ~CopyReader() = default;
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;

    const std::string& mediumName() const { return name; }
    const std::string& mediumIdentity() const { return identity; }

    // The `count` bytes at `offset` of `file`, as its source holds them. A byte the medium could
    // not deliver, or a medium that went away, raises the unexpected error naming the file.
    void copyBytes(YamahaAxkData& file, uint64_t offset, uint8_t* out, size_t count);

private:
    std::mutex reading;
    std::string name;
    std::string identity;
};

// A copy of `element` (a waveform, sample, samplebank, program, sequence or volume of a medium
// `reader` reads, which keeps it alive) with everything it names: a program its samples and
// samplebanks, a samplebank its samples, a sample its waveforms, a volume all its files. Each
// file's bytes are read from the medium as the writer asks for them, never held (a floppy's
// waveform is given the header hard disks give it, its PCM unchanged); each file's
// identity is the medium's and its place on it. A file named that cannot be read, or that the
// volume does not hold, raises the unexpected error with the sentence naming it; so does an
// element of any other kind.
NewItem copyOfElement(YamahaAxkElement& element, const std::shared_ptr<CopyReader>& reader);

}  // namespace zeth
