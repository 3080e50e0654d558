// SPDX-License-Identifier: MIT
#include "disk/volume.h"

#include <cstring>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/data.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkVolume::YamahaAxkVolume(YamahaAxkDirectory* volumeDirectory) : directory(volumeDirectory) {
    YamahaAxkVolume::clear();
}

YamahaAxkVolume::~YamahaAxkVolume() { YamahaAxkVolume::clear(); }

void YamahaAxkVolume::clear() {
    waveforms.clear();
    samples.clear();
    samplebanks.clear();
    sequences.clear();
    programs.clear();
    waveformsByName.clear();
    samplesByName.clear();
    samplebanksByName.clear();
    unreadableFiles.clear();
    unreadableCategories.clear();
    loaded = false;
}

uint64_t YamahaAxkVolume::dataOffset() { raiseUnexpectedError(); }
uint64_t YamahaAxkVolume::startOffset() { raiseUnexpectedError(); }
uint64_t YamahaAxkVolume::dataLength() { raiseUnexpectedError(); }
FileImageBase* YamahaAxkVolume::source() { raiseUnexpectedError(); }

int YamahaAxkVolume::saveBinary(const char*, std::atomic<double>*, std::atomic<char>*, bool) {
    raiseUnexpectedError();
}

const char* YamahaAxkVolume::name() {
    if (!directory) raiseUnexpectedError();
    return directory->name();
}

// A volume directory that lists anything but the five categories costs the volume; a category
// whose records cannot be read costs its files; a damaged file costs only itself.
int YamahaAxkVolume::load() {
    if (loaded) return 0;
    if (!directory) raiseUnexpectedError();
    YamahaAxkVolume::clear();  // what a failed load listed before is listed afresh
    size_t count = directory->childCount();
    for (size_t i = 0; i < count; ++i) {
        // Every child of a volume directory must be a category directory.
        YamahaAxkDirectory* category = directory->child(i)->asDirectory();
        if (!category) raiseUnexpectedError();
        readCategory(*category);
    }
    loaded = true;
    return 0;
}

void YamahaAxkVolume::readCategory(YamahaAxkDirectory& category) {
    using AddFile = void (YamahaAxkVolume::*)(YamahaAxkElement*);
    struct Category {
        const char* name;
        FileTypeCode type;
        AddFile add;
    };
    static const Category categories[] = {
        {"SMPL", FileTypeWaveform, &YamahaAxkVolume::addWaveform},
        {"SBNK", FileTypeSample, &YamahaAxkVolume::addSample},
        {"SBAC", FileTypeSamplebank, &YamahaAxkVolume::addSamplebank},
        {"SEQU", FileTypeSequence, &YamahaAxkVolume::addSequence},
        {"PROG", FileTypeProgram, &YamahaAxkVolume::addProgram},
    };
    for (const Category& candidate : categories) {
        if (std::strcmp(category.name(), candidate.name) != 0) continue;
        // A category whose records cannot be read costs its own files.
        size_t count = 0;
        if (!readsIntact([&] { count = category.childCount(); })) {
            unreadableCategories.push_back(candidate.name);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            // A file whose header could not be read, or a record naming no file, stays untyped.
            YamahaAxkData* file = category.child(i);
            if (file->fileType() == candidate.type)
                (this->*candidate.add)(file);
            else
                unreadableFiles.push_back({candidate.name, file->name()});
        }
        return;
    }
    raiseUnexpectedError();
}

// A file of a category directory must be of that category's class; anything else raises.
void YamahaAxkVolume::addWaveform(YamahaAxkElement* element) {
    YamahaAxkWaveform* waveform = element->asWaveform();
    if (!waveform) raiseUnexpectedError();
    waveforms.push_back(waveform);
    waveformsByName[element->name()] = waveform;
}

void YamahaAxkVolume::addSample(YamahaAxkElement* element) {
    YamahaAxkSample* sample = element->asSample();
    if (!sample) raiseUnexpectedError();
    samples.push_back(sample);
    samplesByName[element->name()] = sample;
}

void YamahaAxkVolume::addSamplebank(YamahaAxkElement* element) {
    YamahaAxkSamplebank* samplebank = element->asSamplebank();
    if (!samplebank) raiseUnexpectedError();
    samplebanks.push_back(samplebank);
    samplebanksByName[element->name()] = samplebank;
}

void YamahaAxkVolume::addSequence(YamahaAxkElement* element) {
    YamahaAxkSequence* sequence = element->asSequence();
    if (!sequence) raiseUnexpectedError();
    sequences.push_back(sequence);
}

void YamahaAxkVolume::addProgram(YamahaAxkElement* element) {
    YamahaAxkProgram* program = element->asProgram();
    if (!program) raiseUnexpectedError();
    programs.push_back(program);
}

void YamahaAxkVolume::addTypedFile(YamahaAxkElement* element) {
    switch (element->fileType()) {
        case FileTypeWaveform: addWaveform(element); break;
        case FileTypeSample: addSample(element); break;
        case FileTypeSamplebank: addSamplebank(element); break;
        case FileTypeSequence: addSequence(element); break;
        case FileTypeProgram: addProgram(element); break;
        default: raiseUnexpectedError();
    }
}

namespace {
template <typename List>
uint64_t sumDataLength(const List& list) {
    uint64_t total = 0;
    for (auto* element : list) total += element->dataLength();
    return total;
}
}  // namespace

uint64_t YamahaAxkVolume::displaySize() {
    load();
    return sumDataLength(waveforms) + sumDataLength(samples) + sumDataLength(samplebanks) +
           sumDataLength(sequences) + sumDataLength(programs);
}

void YamahaAxkVolume::print(FILE* stream, bool detailed, unsigned indent) {
    // The detailed outline first shows the volume directory's own tree.
    if (detailed && directory) directory->print(stream, false, 0);
    printCatalogue(stream, detailed, indent);
}

void YamahaAxkVolume::printCatalogue(FILE* stream, bool detailed, unsigned indent) {
    load();
    char size[32];
    formatSize(displaySize(), size);
    printIndent(stream, indent);
    fprintf(stream, "--> Volume '%s' (%s)\n", name(), size);
    printIndent(stream, indent);
    fprintf(stream, "--> %lu waveform(s), %lu sample(s), %lu samplebank(s), %lu sequence(s), %lu program(s)\n",
            (unsigned long)waveforms.size(), (unsigned long)samples.size(), (unsigned long)samplebanks.size(),
            (unsigned long)sequences.size(), (unsigned long)programs.size());
    for (auto* element : waveforms) element->print(stream, detailed, indent + 5);
    for (auto* element : samples) element->print(stream, detailed, indent + 5);
    for (auto* element : samplebanks) element->print(stream, detailed, indent + 5);
    for (auto* element : sequences) element->print(stream, detailed, indent + 5);
    for (auto* element : programs) element->print(stream, detailed, indent + 5);
}

}  // namespace zeth
