// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <vector>

#include "content/sample_parameter_fields.h"
#include "disk/element.h"

namespace zeth {

class FileImageBase;
class YamahaAxkFile;
class YamahaAxkProgram;

// A fixed-layout block of settings inside a file's data, read once through the owning
// file's byte source.
class YamahaAxkFileParameterBlockBase {
public:
    YamahaAxkFileParameterBlockBase(YamahaAxkFile* owner, uint32_t baseOffset);
    virtual ~YamahaAxkFileParameterBlockBase() = default;
    YamahaAxkFileParameterBlockBase(const YamahaAxkFileParameterBlockBase&) = delete;
    YamahaAxkFileParameterBlockBase& operator=(const YamahaAxkFileParameterBlockBase&) = delete;

    virtual void clear() = 0;
    // Reads the block once; 0 when done (1 only for an easy-edit entry left unresolved).
    virtual int load() = 0;

    YamahaAxkFile* owner;
    uint32_t baseOffset;
    bool loaded = false;

protected:
    // The owner's byte source, positioned at `relativeOffset` from the block's base.
    FileImageBase& seekTo(uint32_t relativeOffset);
};

// The sample parameter block of a sample (base 168) or samplebank (base 120).
class YamahaAxkSampleParameters : public YamahaAxkFileParameterBlockBase {
public:
    static constexpr uint32_t SampleBase = 168;
    static constexpr uint32_t SamplebankBase = 120;

    YamahaAxkSampleParameters(YamahaAxkFile* owner, uint32_t baseOffset);

    void clear() override {}
    int load() override;

    uint8_t midiChannel() const { return midiChannelValue; }
    uint8_t key() const { return keyValue; }
    uint16_t leftRate() const { return leftRateValue; }
    uint16_t rightRate() const { return rightRateValue; }
    uint8_t loopMode() const { return loopModeValue; }
    uint16_t tempo() const { return tempoValue; }  // beats per minute times 100
    uint8_t level() const { return levelValue; }
    int8_t pan() const { return panValue; }
    // Every field of the block, also those the accessors above do not name. Bytes beyond the
    // end of a short file read as 0.
    const SampleParameterFields& fields() const { return allFields; }

private:
    SampleParameterFields allFields;
    void readWholeBlock();
    uint8_t midiChannelValue = 0;
    uint8_t kept43 = 0;
    uint8_t kept44 = 0;
    int8_t kept45 = 0;
    uint8_t keyValue = 0;
    uint8_t kept47 = 0;
    uint16_t leftRateValue = 0;
    uint16_t rightRateValue = 0;
    int8_t kept52 = 0;
    int8_t kept53 = 0;
    uint8_t kept58 = 0;
    int8_t kept59 = 0;
    uint8_t loopModeValue = 0;
    uint16_t tempoValue = 0;
    uint32_t kept64[8] = {};
    int16_t kept96 = 0;
    uint8_t kept98 = 0;
    uint8_t kept99 = 0;
    uint8_t kept100 = 0;
    uint8_t levelValue = 0;
    int8_t panValue = 0;
};

// One easy-edit entry of a program: a sample or samplebank named by name and type code,
// assigned to a MIDI channel. Loading it attaches the named file to the program.
class YamahaAxkEasyEditParameters : public YamahaAxkFileParameterBlockBase {
public:
    static constexpr uint32_t FirstBase = 288;
    static constexpr uint32_t EntrySize = 56;

    YamahaAxkEasyEditParameters(YamahaAxkProgram* program, uint32_t baseOffset);

    void clear() override;
    // 0 when the entry names a file of the program's volume (now attached), 1 when it does
    // not, and the entry stays not loaded: a file the volume could not read (or that cannot
    // be read itself) is listed among the program's damaged members, any other name marks
    // the program corrupt.
    int load() override;

    const char* targetName() const { return targetNameBuffer; }
    uint8_t targetType() const { return targetTypeValue; }
    int8_t midiChannel() const { return midiChannelValue; }
    const EasyEditFields& fields() const { return rest; }

private:
    // Attaches `target` once it could be read; else lists it among the damaged members.
    template <typename File>
    bool attach(File* target, FileTypeCode type, std::vector<File*>& members);

    YamahaAxkProgram* program;
    EasyEditFields rest;
    char targetNameBuffer[17] = {};
    uint8_t targetTypeValue = 0;
    int8_t midiChannelValue = 0;
};

}  // namespace zeth
