// SPDX-License-Identifier: MIT
#include "content/parameter_blocks.h"

#include <algorithm>
#include <cstring>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"

namespace zeth {

YamahaAxkFileParameterBlockBase::YamahaAxkFileParameterBlockBase(YamahaAxkFile* owner, uint32_t baseOffset)
    : owner(owner), baseOffset(baseOffset) {}

FileImageBase& YamahaAxkFileParameterBlockBase::seekTo(uint32_t relativeOffset) {
    FileImageBase& source = *owner->source();
    source.seek(uint64_t(baseOffset) + relativeOffset, SeekSet);
    return source;
}

YamahaAxkSampleParameters::YamahaAxkSampleParameters(YamahaAxkFile* owner, uint32_t baseOffset)
    : YamahaAxkFileParameterBlockBase(owner, baseOffset) {}

int YamahaAxkSampleParameters::load() {
    if (loaded) return 0;
    FileImageBase& source = seekTo(42);
    midiChannelValue = readU8(source);
    kept43 = readU8(source);
    kept44 = readU8(source);
    kept45 = readS8(source);
    keyValue = readU8(source);
    kept47 = readU8(source);
    leftRateValue = readU16(source);
    rightRateValue = readU16(source);
    kept52 = readS8(source);
    kept53 = readS8(source);
    readS16(source);
    readS16(source);
    kept58 = readU8(source);
    kept59 = readS8(source);
    readU8(source);
    loopModeValue = readU8(source);
    tempoValue = readU16(source);
    for (uint32_t& value : kept64) value = readU32(source);
    kept96 = readS16(source);
    kept98 = readU8(source);
    kept99 = readU8(source);
    kept100 = readU8(source);
    seekTo(110);
    levelValue = readU8(source);
    panValue = readS8(source);
    readWholeBlock();
    loaded = true;
    return 0;
}

// The whole block at once, as far as the file holds it: a samplebank's block runs into its
// member list, and a short file leaves the rest zero.
void YamahaAxkSampleParameters::readWholeBlock() {
    uint8_t block[SampleParameterFields::BlockSize] = {};
    FileImageBase& source = *owner->source();
    const uint64_t size = source.size();
    if (baseOffset < size) source.readRange(baseOffset, block, std::min<uint64_t>(sizeof block, size - baseOffset));
    allFields = decodeSampleParameters(block);
}

YamahaAxkEasyEditParameters::YamahaAxkEasyEditParameters(YamahaAxkProgram* program, uint32_t baseOffset)
    : YamahaAxkFileParameterBlockBase(program, baseOffset), program(program) {}

void YamahaAxkEasyEditParameters::clear() {
    std::memset(targetNameBuffer, 0, sizeof targetNameBuffer);
}

namespace {

template <typename Element>
Element* findByName(const std::map<std::string, Element*>& byName, const char* name) {
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

}  // namespace

int YamahaAxkEasyEditParameters::load() {
    if (loaded) return 0;
    FileImageBase& source = seekTo(0);
    clear();
    readU8Array(source, reinterpret_cast<uint8_t*>(targetNameBuffer), 16);
    readU32(source);
    targetTypeValue = readU8(source);
    midiChannelValue = readS8(source);
    rest.levelOffset = readS8(source);
    rest.velocitySensitivity = readS8(source);
    rest.panOffset = readS8(source);
    rest.velocityCrossFadeHighOffset = readS8(source);
    rest.fineTuneOffset = readS8(source);
    rest.velocityCrossFadeLowOffset = readS8(source);
    rest.coarseTuneOffset = readS8(source);
    rest.output1 = readU8(source);
    rest.keyLimitHigh = readU8(source);
    rest.keyLimitLow = readU8(source);
    rest.keyRangeShift = readS8(source);
    rest.velocityLimitHigh = readU8(source);
    rest.velocityLimitLow = readU8(source);

    YamahaAxkVolume* volume = program->volume;
    if (!volume) raiseUnexpectedError();
    YamahaAxkSample* sample = findByName(volume->samplesByName, targetNameBuffer);
    if (sample && targetTypeValue == FileTypeSample) return attach(sample, FileTypeSample, program->samples) ? 0 : 1;
    YamahaAxkSamplebank* samplebank = findByName(volume->samplebanksByName, targetNameBuffer);
    if (samplebank && targetTypeValue == FileTypeSamplebank)
        return attach(samplebank, FileTypeSamplebank, program->samplebanks) ? 0 : 1;
    const char* category = targetTypeValue == FileTypeSample ? "SBNK" : targetTypeValue == FileTypeSamplebank ? "SBAC" : "";
    if (*category && volume->listsUnreadable(category, targetNameBuffer))
        program->damagedMembers.push_back({FileTypeCode(targetTypeValue), targetNameBuffer});
    else
        program->corrupt = true;
    return 1;
}

template <typename File>
bool YamahaAxkEasyEditParameters::attach(File* target, FileTypeCode type, std::vector<File*>& members) {
    if (!readsIntact([&] { target->load(); })) {
        program->damagedMembers.push_back({type, targetNameBuffer});
        return false;
    }
    members.push_back(target);
    if (target->corrupt) program->corrupt = true;
    loaded = true;
    return true;
}

}  // namespace zeth
