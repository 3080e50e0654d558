// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "content/damaged_member.h"
#include "content/effects.h"
#include "content/parameter_blocks.h"
#include "disk/data.h"

namespace zeth {

class YamahaAxkProgram;
class YamahaAxkSample;
class YamahaAxkSamplebank;

// The program parameter block (base 56): global settings, three or six effect blocks and
// the easy-edit entries that assign samples and samplebanks.
class YamahaAxkProgramParameters : public YamahaAxkFileParameterBlockBase {
public:
    static constexpr uint32_t Base = 56;
    // A program file longer than this carries three more effect blocks after it.
    static constexpr uint32_t PlainProgramSize = 736;

    explicit YamahaAxkProgramParameters(YamahaAxkProgram* program);
    ~YamahaAxkProgramParameters() override;

    // Forgets the name and destroys every effect and easy-edit block.
    void clear() override;
    int load() override;

    const char* blockName() const { return blockNameBuffer; }
    uint8_t level() const { return levelValue; }
    int8_t transpose() const { return transposeValue; }
    uint8_t lfoTempo() const { return lfoTempoValue; }
    uint16_t assignmentCount() const { return assignmentCountValue; }
    YamahaAxkEasyEditParameters* assignment(unsigned j) { return assignments[j].get(); }
    unsigned effectCount() const { return unsigned(effects.size()); }
    YamahaAxkEffectParameters* effect(unsigned i) { return effects[i].get(); }

private:
    YamahaAxkProgram* program;
    char blockNameBuffer[9] = {};
    uint8_t levelValue = 0;
    int8_t kept140 = 0;
    int8_t kept141 = 0;
    int8_t transposeValue = 0;
    uint8_t kept143[5] = {};
    uint8_t lfoTempoValue = 0;
    int8_t kept149 = 0;
    uint16_t assignmentCountValue = 0;
    std::vector<std::unique_ptr<YamahaAxkEasyEditParameters>> assignments;
    std::vector<std::unique_ptr<YamahaAxkEffectParameters>> effects;

    void addEffect(uint32_t absoluteOffset);
};

// A program: an 8-character name, settings and effects, and the samples and samplebanks
// its easy-edit entries assign.
class YamahaAxkProgram : public YamahaAxkFile {
public:
    static constexpr uint32_t ProgramNameOffset = 120;

    explicit YamahaAxkProgram(const YamahaAxkFile& plain);
    ~YamahaAxkProgram() override;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    int fileType() override { return FileTypeProgram; }
    // The 8-character program name (the directory name is `nameBuffer`).
    const char* name() override;
    // Its own length plus the display size of every assigned sample and samplebank.
    uint64_t displaySize() override;
    YamahaAxkProgram* asProgram() override { return this; }
    int load() override;

    unsigned sampleCount();
    YamahaAxkSample* sample(unsigned i);
    unsigned samplebankCount();
    YamahaAxkSamplebank* samplebank(unsigned i);
    YamahaAxkProgramParameters* parameters() { return parameterBlock.get(); }

    // Filled by the easy-edit entries as they resolve, in entry order; not owned.
    std::vector<YamahaAxkSample*> samples;
    std::vector<YamahaAxkSamplebank*> samplebanks;
    // Entries naming a sample or samplebank that could not be read, in entry order.
    std::vector<DamagedMember> damagedMembers;

private:
    void readContent();
    char programName[9] = {};
    std::unique_ptr<YamahaAxkProgramParameters> parameterBlock;

    void resetProgramName();
};

}  // namespace zeth
