// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>
#include <vector>

#include "disk/element.h"

namespace zeth {

// A file a volume lists that could not be read: its entry, header or record is damaged, or
// it is not of its category's kind. The catalogue leaves it out.
struct UnreadableFile {
    std::string category;  // "SMPL", "SBNK", ...: where the volume lists it
    std::string name;      // the name the volume lists it by
};

// A sampler volume: the typed files of its five category directories ("SMPL", "SBNK",
// "SBAC", "SEQU", "PROG"), three of them indexed by name. A disk volume owns none of them.
class YamahaAxkVolume : public YamahaAxkElement {
public:
    explicit YamahaAxkVolume(YamahaAxkDirectory* directory);
    ~YamahaAxkVolume() override;

    uint64_t dataOffset() override;
    void clear() override;
    int saveBinary(const char* path, std::atomic<double>* progress, std::atomic<char>* cancel,
                   bool verbose) override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override;
    int kind() override { return KindVolume; }
    VolumeOrigin volumeOrigin() override { return VolumeOnPartition; }
    const char* name() override;
    uint64_t startOffset() override;
    uint64_t dataLength() override;
    uint64_t displaySize() override;
    YamahaAxkVolume* asVolume() override { return this; }

    // Reads the catalogue once; returns 0.
    virtual int load();

    YamahaAxkDirectory* directory = nullptr;
    std::vector<YamahaAxkWaveform*> waveforms;
    std::vector<YamahaAxkSample*> samples;
    std::vector<YamahaAxkSamplebank*> samplebanks;
    std::vector<YamahaAxkSequence*> sequences;
    std::vector<YamahaAxkProgram*> programs;
    bool loaded = false;
    // Byte-wise ordered name indexes; a later file of the same name replaces the earlier.
    std::map<std::string, YamahaAxkWaveform*> waveformsByName;
    std::map<std::string, YamahaAxkSample*> samplesByName;
    std::map<std::string, YamahaAxkSamplebank*> samplebanksByName;
    // Files left out of the lists because they could not be read, in the order met.
    std::vector<UnreadableFile> unreadableFiles;
    // Category directories ("SMPL", ...) whose records could not be read, in the order met.
    std::vector<std::string> unreadableCategories;

protected:
    // Files the catalogue lists, by their class; raise when the element is not of it.
    void addWaveform(YamahaAxkElement* element);
    void addSample(YamahaAxkElement* element);
    void addSamplebank(YamahaAxkElement* element);
    void addSequence(YamahaAxkElement* element);
    void addProgram(YamahaAxkElement* element);
    // A typed file of a volume without category directories, by its own type.
    void addTypedFile(YamahaAxkElement* element);
    void printCatalogue(FILE* stream, bool detailed, unsigned indent);

private:
    void readCategory(YamahaAxkDirectory& category);
};

}  // namespace zeth
