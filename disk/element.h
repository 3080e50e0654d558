// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "image/unexpected_error.h"

namespace zeth {

class FileImageBase;
class YamahaAxkDisk;
class YamahaAxkPartition;
class YamahaAxkVolume;
class YamahaAxkData;
class YamahaAxkFile;
class YamahaAxkDirectory;
class YamahaAxkWaveform;
class YamahaAxkSample;
class YamahaAxkSamplebank;
class YamahaAxkSequence;
class YamahaAxkProgram;

enum ElementKind {
    KindDisk = 0,
    KindPartition = 1,
    KindDirectory = 2,
    KindFile = 3,
    KindVolume = 4,
    KindData = 5,
};

enum FileTypeCode {
    FileTypeWaveform = 2,
    FileTypeSample = 16,
    FileTypeSamplebank = 17,
    FileTypeSequence = 19,
    FileTypeProgram = 20,
    NoFileType = 0x666,
};

bool isValidFileType(int typeCode);

// Where a volume comes from: a partition of a disk, an archive file, or a DOS floppy.
enum VolumeOrigin { VolumeOnPartition = 0, VolumeFromArchive = 1, NotAVolume = 2, VolumeOnFloppy = 3 };

// The name every element has until its own has been read.
constexpr const char* UnknownName = "???";

enum class LoadState { NotLoaded, Loading, Loaded, Failed };

// The loading state of one lazily read element, and the one way its load is run. The load runs
// once. Asked for while it is still running (the element's data leads back to itself), it
// raises instead of reading again; a load that failed stays failed and raises again with its
// sentence without reading anything.
class LoadGuard {
public:
    LoadState state() const { return current; }
    bool isLoaded() const { return current == LoadState::Loaded; }
    // Why the load failed, when the failure said so; empty otherwise.
    const std::string& failure() const { return failureSentence; }

    // Runs `read` unless the element is loaded. `describe()` names the element the way the
    // user sees it ("Volume 'Soft Pads'"), reading nothing that needs a load.
    template <class Read, class Describe>
    void run(Read&& read, Describe&& describe) {
        switch (current) {
            case LoadState::Loaded: return;
            case LoadState::Failed: raiseUnexpectedError(failureSentence);
            case LoadState::Loading: raiseUnexpectedError(describe() + " could not be read: its data refers back to itself");
            case LoadState::NotLoaded: break;
        }
        current = LoadState::Loading;
        try {
            std::forward<Read>(read)();
        } catch (const UnexpectedError& error) {
            current = LoadState::Failed;
            failureSentence = error.sentence;
            throw;
        } catch (...) {
            current = LoadState::NotLoaded;  // not the medium's fault (memory ran out): may be tried again
            throw;
        }
        current = LoadState::Loaded;
    }

    // Forgets the load, so that the next question reads afresh; a load under way is left to end.
    void reset() {
        if (current == LoadState::Loading) return;
        current = LoadState::NotLoaded;
        failureSentence.clear();
    }

private:
    LoadState current = LoadState::NotLoaded;
    std::string failureSentence;
};

// Everything the browser shows: a disk, partition, volume, directory, file, or a stretch of
// unidentified data. Contents are read lazily, the first time they are asked for; every
// inconsistency found on the way raises the unexpected error.
class YamahaAxkElement {
public:
    YamahaAxkElement() = default;
    YamahaAxkElement(const YamahaAxkElement&) = default;
    YamahaAxkElement& operator=(const YamahaAxkElement&) = delete;

    virtual uint64_t dataOffset() = 0;
    virtual void clear() = 0;
    // Copies dataLength() bytes of source() from startOffset() into a new file.
    virtual int saveBinary(const char* path, std::atomic<double>* progress, std::atomic<char>* cancel,
                           bool verbose);
    virtual void print(FILE* stream, bool detailed, unsigned indent) = 0;
    virtual ~YamahaAxkElement() = default;
    virtual FileImageBase* source() = 0;
    virtual int kind() = 0;
    virtual int fileType() { return NoFileType; }
    virtual VolumeOrigin volumeOrigin() { return NotAVolume; }
    virtual const char* name() = 0;
    virtual uint64_t startOffset() = 0;
    virtual uint64_t dataLength() = 0;
    virtual uint64_t displaySize() = 0;
    virtual int hasParent() { return 1; }

    // Checked downcasts: the element as its own class, or null when it is not one.
    virtual YamahaAxkDisk* asDisk() { return nullptr; }
    virtual YamahaAxkPartition* asPartition() { return nullptr; }
    virtual YamahaAxkVolume* asVolume() { return nullptr; }
    virtual YamahaAxkData* asData() { return nullptr; }
    virtual YamahaAxkFile* asFile() { return nullptr; }
    virtual YamahaAxkDirectory* asDirectory() { return nullptr; }
    virtual YamahaAxkWaveform* asWaveform() { return nullptr; }
    virtual YamahaAxkSample* asSample() { return nullptr; }
    virtual YamahaAxkSamplebank* asSamplebank() { return nullptr; }
    virtual YamahaAxkSequence* asSequence() { return nullptr; }
    virtual YamahaAxkProgram* asProgram() { return nullptr; }
};

void printIndent(FILE* stream, unsigned n);

// "Sample 'Pad L'": an element named for the user's sentences.
std::string quotedName(const char* what, const char* name);

// Copies a name of at most 16 characters into a 17-byte buffer, NUL-terminated.
void copyName(char* buffer17, const char* text, unsigned maxLength = 16);

}  // namespace zeth
