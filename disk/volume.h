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

// What a volume's category directories list. A load builds one apart and the volume takes it
// only when it is complete, so that a load that fails, or is asked for again while it runs,
// never leaves half a list behind.
struct VolumeCatalogue {
    std::vector<YamahaAxkWaveform*> waveforms;
    std::vector<YamahaAxkSample*> samples;
    std::vector<YamahaAxkSamplebank*> samplebanks;
    std::vector<YamahaAxkSequence*> sequences;
    std::vector<YamahaAxkProgram*> programs;
    // Byte-wise ordered name indexes; a later file of the same name replaces the earlier.
    std::map<std::string, YamahaAxkWaveform*> waveformsByName;
    std::map<std::string, YamahaAxkSample*> samplesByName;
    std::map<std::string, YamahaAxkSamplebank*> samplebanksByName;
    // Files left out of the lists because they could not be read, in the order met.
    std::vector<UnreadableFile> unreadableFiles;
    // Category directories ("SMPL", ...) whose records could not be read, in the order met.
    std::vector<std::string> unreadableCategories;

    // Files the catalogue lists, by their class; raise when the element is not of it.
    void addWaveform(YamahaAxkElement* element);
    void addSample(YamahaAxkElement* element);
    void addSamplebank(YamahaAxkElement* element);
    void addSequence(YamahaAxkElement* element);
    void addProgram(YamahaAxkElement* element);
    // A typed file of a volume without category directories, by its own type.
    void addTypedFile(YamahaAxkElement* element);
    // Whether the catalogue left out a file of `category` ("SBNK", ...) called `name`.
    bool listsUnreadable(const std::string& category, const std::string& name) const;
};

// A sampler volume: the typed files of its five category directories ("SMPL", "SBNK",
// "SBAC", "SEQU", "PROG"), three of them indexed by name. A disk volume owns none of them.
class YamahaAxkVolume : public YamahaAxkElement, public VolumeCatalogue {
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
    // The volume as the user's sentences name it, read without loading: "Volume 'Soft Pads'".
    virtual std::string describe();

    YamahaAxkDirectory* directory = nullptr;
    LoadGuard loadState;

protected:
    void printCatalogue(FILE* stream, bool detailed, unsigned indent);
    // Makes `built` the volume's lists.
    void publish(VolumeCatalogue&& built);

private:
    VolumeCatalogue readCatalogue();
    static void readCategory(YamahaAxkDirectory& category, VolumeCatalogue& built);
};

}  // namespace zeth
