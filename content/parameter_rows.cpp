// SPDX-License-Identifier: MIT
#include "content/parameter_rows.h"

#include <cstdio>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/vocabulary.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/c_format.h"
#include "image/size_text.h"

namespace zeth {

namespace {

std::string sizeText(YamahaAxkElement& element) {
    char text[32];
    formatSize(element.displaySize(), text);
    return text;
}

std::string countText(size_t count) { return formattedC("%lu", (unsigned long)count); }

std::string tempoText(uint16_t tempo) { return formattedC("%.2f BPM", tempo / 100.0); }

std::string sampleChannelText(uint8_t value) {
    char name[8];
    sampleChannelName(value, name);
    return name;
}

void addWaveformRows(YamahaAxkWaveform& waveform, ParameterRows& rows) {
    rows.push_back({"SampleRate", formattedC("%lu Hz", (unsigned long)waveform.sampleRate())});
}

void addSampleRows(YamahaAxkSample& sample, ParameterRows& rows) {
    uint32_t rate = sample.sampleRate();  // loads the sample and its parameter block
    const YamahaAxkSampleParameters& parameters = *sample.parameters();
    char loopMode[8];
    loopModeName(parameters.loopMode(), loopMode);
    char key[16];
    noteName(parameters.key(), key);
    rows.push_back({"SampleRate", formattedC("%lu Hz", (unsigned long)rate)});
    rows.push_back({"Level", formattedC("%u", unsigned(parameters.level()))});
    rows.push_back({"Pan", formattedC("%d", int(parameters.pan()))});
    rows.push_back({"MIDI Ch", sampleChannelText(parameters.midiChannel())});
    rows.push_back({"Tempo", tempoText(parameters.tempo())});
    rows.push_back({"Loop Mode", loopMode});
    rows.push_back({"Track(s)", sample.isMono() ? "Mono" : "Stereo"});
    rows.push_back({"Key", key});
}

void addSamplebankRows(YamahaAxkSamplebank& samplebank, ParameterRows& rows) {
    unsigned memberCount = samplebank.sampleCount();  // loads the samplebank
    const YamahaAxkSampleParameters& parameters = *samplebank.parameters();
    rows.push_back({"Level", formattedC("%u", unsigned(parameters.level()))});
    rows.push_back({"Pan", formattedC("%d", int(parameters.pan()))});
    rows.push_back({"MIDI Ch", sampleChannelText(parameters.midiChannel())});
    rows.push_back({"Tempo", tempoText(parameters.tempo())});
    rows.push_back({"NbSamples", countText(memberCount)});
}

// Effect rows shown for the model: the A5000 shows every effect of the program (six for an
// extended one), the other models only the first three.
unsigned shownEffectCount(YamahaAxkProgramParameters& parameters, SamplerModel model) {
    unsigned available = parameters.effectCount();
    if (model == ModelA5000) return available;
    return available < 3 ? available : 3;
}

void addProgramRows(YamahaAxkProgram& program, SamplerModel model, ParameterRows& rows) {
    program.load();
    YamahaAxkProgramParameters& parameters = *program.parameters();
    rows.push_back({"Internal Name", program.nameBuffer});
    rows.push_back({"Level", formattedC("%u", unsigned(parameters.level()))});
    if (model == ModelA4000 || model == ModelA5000) {
        rows.push_back({"LFO Tempo", formattedC("%u BPM", unsigned(parameters.lfoTempo()))});
    }
    rows.push_back({"Transpose", formattedC("%+d", int(parameters.transpose()))});
    unsigned effects = shownEffectCount(parameters, model);
    for (unsigned i = 0; i < effects; ++i) {
        char effectText[48];
        parameters.effect(i)->effectTypeText(model, effectText);
        rows.push_back({formattedC("Effect %1u", i + 1), effectText});
    }
    rows.push_back({"NbSample(bank)s", formattedC("%u", unsigned(parameters.assignmentCount()))});
    // Every entry is listed, also one that named no file of the volume.
    for (unsigned j = 0; j < parameters.assignmentCount(); ++j) {
        YamahaAxkEasyEditParameters& entry = *parameters.assignment(j);
        char channel[8];
        channelName(uint8_t(entry.midiChannel()), channel);
        rows.push_back({std::string(" > ") + entry.targetName(), std::string("MIDI Ch : ") + channel});
    }
}

}  // namespace

ParameterRows fileRows(YamahaAxkFile* file, SamplerModel model, const CorruptFileReport& onCorrupt) {
    ParameterRows rows;
    if (!file) return rows;
    // Name and size first: they load the file, which is what finds a corrupted member.
    std::string name = file->name();
    std::string size = sizeText(*file);
    if (file->corrupt && onCorrupt) onCorrupt();

    const char* typeName = nullptr;
    switch (file->fileType()) {
        case FileTypeWaveform: typeName = "Waveform"; break;
        case FileTypeSample: typeName = "Sample"; break;
        case FileTypeSamplebank: typeName = "Samplebank"; break;
        case FileTypeSequence: typeName = "Sequence"; break;
        case FileTypeProgram: typeName = "Program"; break;
        default: return rows;
    }
    rows.push_back({"Type", typeName});
    rows.push_back({"Name", name});
    rows.push_back({"Size", size});
    if (YamahaAxkWaveform* waveform = file->asWaveform()) addWaveformRows(*waveform, rows);
    if (YamahaAxkSample* sample = file->asSample()) addSampleRows(*sample, rows);
    if (YamahaAxkSamplebank* samplebank = file->asSamplebank()) addSamplebankRows(*samplebank, rows);
    if (YamahaAxkProgram* program = file->asProgram()) addProgramRows(*program, model, rows);
    return rows;
}

ParameterRows elementRows(YamahaAxkElement* element, SamplerModel model, const CorruptFileReport& onCorrupt) {
    if (!element) return {};
    switch (element->kind()) {
        case KindDisk: {
            YamahaAxkDisk& disk = *element->asDisk();
            if (YamahaAxkFloppyDisk* floppy = disk.asFloppy()) {
                return {{"Type", "Floppy disk"},
                        {"Size", sizeText(disk)},
                        {"File system", floppy->rootFolder().fileSystem}};
            }
            return {{"Type", "Disk"}, {"Size", sizeText(disk)}, {"Partitions", countText(disk.partitionCount())}};
        }
        case KindPartition: {
            YamahaAxkPartition& partition = *element->asPartition();
            std::string name = partition.name();
            std::string size = sizeText(partition);
            return {{"Type", "Partition"}, {"Name", name}, {"Size", size},
                    {"Volumes", countText(partition.volumeCount())}};
        }
        case KindVolume: {
            YamahaAxkVolume& volume = *element->asVolume();
            std::string name = volume.name();
            std::string size = sizeText(volume);
            volume.load();
            return {{"Type", "Volume"},
                    {"Name", name},
                    {"Size", size},
                    {"Programs", countText(volume.programs.size())},
                    {"Samplebanks", countText(volume.samplebanks.size())},
                    {"Samples", countText(volume.samples.size())},
                    {"Sequences", countText(volume.sequences.size())},
                    {"Waveforms", countText(volume.waveforms.size())}};
        }
        case KindFile:
            return fileRows(element->asFile(), model, onCorrupt);
        default:  // directories and unidentified data show no parameters
            return {};
    }
}

}  // namespace zeth
