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

YamahaAxkVolume::YamahaAxkVolume(YamahaAxkDirectory* volumeDirectory) : directory(volumeDirectory) {}

YamahaAxkVolume::~YamahaAxkVolume() = default;

void YamahaAxkVolume::clear() {
    publish(VolumeCatalogue());
    loadState.reset();
}

void YamahaAxkVolume::publish(VolumeCatalogue&& built) { static_cast<VolumeCatalogue&>(*this) = std::move(built); }

uint64_t YamahaAxkVolume::dataOffset() { raiseUnexpectedError(); }
uint64_t YamahaAxkVolume::startOffset() { raiseUnexpectedError(); }
uint64_t YamahaAxkVolume::dataLength() { raiseUnexpectedError(); }
FileImageBase* YamahaAxkVolume::source() { raiseUnexpectedError(); }

int YamahaAxkVolume::saveBinary(const char*, std::atomic<double>*, std::atomic<char>*, bool) {
    raiseUnexpectedError();
}

const char* YamahaAxkVolume::name() {
    if (!directory) raiseUnexpectedError();
    return directory->recordName();
}

std::string YamahaAxkVolume::describe() {
    return quotedName("Volume", directory ? directory->recordName() : UnknownName);
}

int YamahaAxkVolume::load() {
    loadState.run([&] { publish(readCatalogue()); }, [&] { return describe(); });
    return 0;
}

// A volume directory that lists anything but category directories costs the volume; a category
// whose records cannot be read costs its files; a damaged file costs only itself.
VolumeCatalogue YamahaAxkVolume::readCatalogue() {
    if (!directory) raiseUnexpectedError();
    VolumeCatalogue built;
    const size_t count = directory->childCount();
    for (size_t i = 0; i < count; ++i) {
        YamahaAxkDirectory* category = directory->child(i)->asDirectory();
        if (!category) raiseUnexpectedError();
        readCategory(*category, built);
    }
    // A category whose own record is damaged costs its files.
    for (const std::string& record : directory->damagedRecords) built.unreadableCategories.push_back(record);
    return built;
}

void YamahaAxkVolume::readCategory(YamahaAxkDirectory& category, VolumeCatalogue& built) {
    using AddFile = void (VolumeCatalogue::*)(YamahaAxkElement*);
    struct Category {
        const char* name;
        FileTypeCode type;
        AddFile add;
    };
    static const Category categories[] = {
        {"SMPL", FileTypeWaveform, &VolumeCatalogue::addWaveform},
        {"SBNK", FileTypeSample, &VolumeCatalogue::addSample},
        {"SBAC", FileTypeSamplebank, &VolumeCatalogue::addSamplebank},
        {"SEQU", FileTypeSequence, &VolumeCatalogue::addSequence},
        {"PROG", FileTypeProgram, &VolumeCatalogue::addProgram},
    };
    const char* categoryName = category.recordName();
    for (const Category& candidate : categories) {
        if (std::strcmp(categoryName, candidate.name) != 0) continue;
        size_t count = 0;
        if (!readsIntact([&] { count = category.childCount(); })) {
            built.unreadableCategories.push_back(candidate.name);
            return;
        }
        for (size_t i = 0; i < count; ++i) {
            // A file whose header could not be read, or a record naming no file, stays untyped;
            // it is named by its record, as the name a typed file gives may need a load.
            YamahaAxkData* file = category.child(i);
            if (file->fileType() == candidate.type)
                (built.*candidate.add)(file);
            else
                built.unreadableFiles.push_back({candidate.name, file->recordName()});
        }
        for (const std::string& record : category.damagedRecords) built.unreadableFiles.push_back({candidate.name, record});
        return;
    }
    raiseUnexpectedError();  // a volume directory lists only the five categories
}

bool VolumeCatalogue::listsUnreadable(const std::string& category, const std::string& name) const {
    for (const UnreadableFile& file : unreadableFiles)
        if (file.category == category && file.name == name) return true;
    return false;
}

// A file of a category directory must be of that category's class; anything else raises.
void VolumeCatalogue::addWaveform(YamahaAxkElement* element) {
    YamahaAxkWaveform* waveform = element->asWaveform();
    if (!waveform) raiseUnexpectedError();
    waveforms.push_back(waveform);
    waveformsByName[waveform->recordName()] = waveform;
}

void VolumeCatalogue::addSample(YamahaAxkElement* element) {
    YamahaAxkSample* sample = element->asSample();
    if (!sample) raiseUnexpectedError();
    samples.push_back(sample);
    samplesByName[sample->recordName()] = sample;
}

void VolumeCatalogue::addSamplebank(YamahaAxkElement* element) {
    YamahaAxkSamplebank* samplebank = element->asSamplebank();
    if (!samplebank) raiseUnexpectedError();
    samplebanks.push_back(samplebank);
    samplebanksByName[samplebank->recordName()] = samplebank;
}

void VolumeCatalogue::addSequence(YamahaAxkElement* element) {
    YamahaAxkSequence* sequence = element->asSequence();
    if (!sequence) raiseUnexpectedError();
    sequences.push_back(sequence);
}

void VolumeCatalogue::addProgram(YamahaAxkElement* element) {
    YamahaAxkProgram* program = element->asProgram();
    if (!program) raiseUnexpectedError();
    programs.push_back(program);
}

void VolumeCatalogue::addTypedFile(YamahaAxkElement* element) {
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
