// SPDX-License-Identifier: MIT
#include "content/program.h"

#include <cstring>

#include "content/sample.h"
#include "content/samplebank.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

void setUnknownName(char* buffer9) {
    std::memset(buffer9, 0, 9);
    std::strcpy(buffer9, "???");
}

}  // namespace

YamahaAxkProgramParameters::YamahaAxkProgramParameters(YamahaAxkProgram* program)
    : YamahaAxkFileParameterBlockBase(program, Base), program(program) {
    clear();
}

YamahaAxkProgramParameters::~YamahaAxkProgramParameters() = default;

void YamahaAxkProgramParameters::clear() {
    setUnknownName(blockNameBuffer);
    assignments.clear();
    effects.clear();
}

void YamahaAxkProgramParameters::addEffect(uint32_t absoluteOffset) {
    // Only a block that could be read joins the list.
    auto effect = std::make_unique<YamahaAxkEffectParameters>(program, absoluteOffset);
    effect->load();
    effects.push_back(std::move(effect));
}

int YamahaAxkProgramParameters::load() {
    if (loaded) return 0;
    // A retry after a failed load starts afresh instead of adding blocks twice.
    clear();
    program->samples.clear();
    program->samplebanks.clear();
    program->damagedMembers.clear();

    FileImageBase& source = seekTo(64);
    std::memset(blockNameBuffer, 0, sizeof blockNameBuffer);
    readU8Array(source, reinterpret_cast<uint8_t*>(blockNameBuffer), 8);
    seekTo(83);
    levelValue = readU8(source);
    kept140 = readS8(source);
    kept141 = readS8(source);
    transposeValue = readS8(source);
    for (uint8_t& value : kept143) value = readU8(source);
    lfoTempoValue = readU8(source);
    kept149 = readS8(source);
    assignmentCountValue = readU16(source);

    for (uint32_t i = 0; i < 3; ++i) addEffect(Base + 96 + YamahaAxkEffectParameters::BlockSize * i);
    // The count comes from the medium: each entry is read before the next is created, and
    // an entry past the end of the file raises, so nothing grows beyond the file.
    for (uint32_t j = 0; j < assignmentCountValue; ++j) {
        uint32_t entryOffset = YamahaAxkEasyEditParameters::FirstBase + YamahaAxkEasyEditParameters::EntrySize * j;
        auto assignment = std::make_unique<YamahaAxkEasyEditParameters>(program, entryOffset);
        assignment->load();  // an unresolved entry (result 1) is kept too
        assignments.push_back(std::move(assignment));
    }
    if (program->dataLength() > PlainProgramSize) {
        for (uint32_t k = 0; k < 3; ++k) addEffect(PlainProgramSize + YamahaAxkEffectParameters::BlockSize * k);
    }
    loaded = true;
    return 0;
}

YamahaAxkProgram::YamahaAxkProgram(const YamahaAxkFile& plain)
    : YamahaAxkFile(plain), parameterBlock(new YamahaAxkProgramParameters(this)) {
    resetProgramName();
}

YamahaAxkProgram::~YamahaAxkProgram() = default;

void YamahaAxkProgram::resetProgramName() {
    setUnknownName(programName);
}

// The assigned samples come from the parameter block, so it is read again with the program.
void YamahaAxkProgram::clear() {
    resetProgramName();
    samples.clear();
    samplebanks.clear();
    damagedMembers.clear();
    if (parameterBlock) parameterBlock->loaded = false;
    loadState.reset();
}

int YamahaAxkProgram::load() {
    loadContent([&] { readContent(); });
    return 0;
}

void YamahaAxkProgram::readContent() {
    if (!volume) raiseUnexpectedError();
    volume->load();
    FileImageBase& data = *source();
    data.seek(ProgramNameOffset, SeekSet);
    std::memset(programName, 0, sizeof programName);
    readU8Array(data, reinterpret_cast<uint8_t*>(programName), 8);
    parameterBlock->load();
}

const char* YamahaAxkProgram::name() {
    load();
    return programName;
}

unsigned YamahaAxkProgram::sampleCount() {
    load();
    return unsigned(samples.size());
}

YamahaAxkSample* YamahaAxkProgram::sample(unsigned i) {
    load();
    return samples[i];
}

unsigned YamahaAxkProgram::samplebankCount() {
    load();
    return unsigned(samplebanks.size());
}

YamahaAxkSamplebank* YamahaAxkProgram::samplebank(unsigned i) {
    load();
    return samplebanks[i];
}

uint64_t YamahaAxkProgram::displaySize() {
    load();
    uint64_t size = dataLength();
    for (YamahaAxkSample* sample : samples) size += sample->displaySize();
    for (YamahaAxkSamplebank* samplebank : samplebanks) size += samplebank->displaySize();
    return size;
}

void YamahaAxkProgram::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    if (!beginSummaryLine(stream, detailed, indent, size)) return;
    std::fprintf(stream, "-> Program '%8s' (%s, '%s')\n", programName, size, nameBuffer);
}

}  // namespace zeth
