// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

#include "content/parameter_blocks.h"

namespace zeth {

// The sampler model chosen in the window's settings; it decides how effect types are
// numbered and named.
enum SamplerModel { ModelA3000 = 0, ModelA4000 = 1, ModelA5000 = 2 };

// The A4000/A5000 store an effect type as a code that the name table numbers differently:
// the table number of stored code `code` (a one-to-one mapping of 0-96; 97 and up give 0).
uint8_t translateA4000EffectCode(uint8_t code);

// The name of effect type `number` in the model's table, or null when the table has no
// such number. Raises the unexpected error for a model other than 0, 1, 2.
const char* effectTypeName(int model, unsigned number);

// The effect type number of a block with the two stored codes, for `model`: the A3000
// code as stored, or the translated A4000/A5000 code. Other models raise.
uint8_t effectTypeNumber(int model, uint8_t typeCodeA4000, uint8_t typeCodeA3000);

// "%03u : <name>" (or "%03u : ???") for the model; `buffer` holds at least 40 bytes.
void effectTypeText(int model, uint8_t typeCodeA4000, uint8_t typeCodeA3000, char* buffer);

// One 40-byte effect block of a program file.
class YamahaAxkEffectParameters : public YamahaAxkFileParameterBlockBase {
public:
    static constexpr unsigned BlockSize = 40;
    static constexpr unsigned ValueCount = 16;

    YamahaAxkEffectParameters(YamahaAxkFile* owner, uint32_t baseOffset);

    void clear() override;
    int load() override;

    uint8_t typeCodeA4000() const { return storedA4000Code; }
    uint8_t typeCodeA3000() const { return storedA3000Code; }
    uint16_t value(unsigned i) const { return values[i]; }

    uint8_t effectTypeNumber(int model) const;
    void effectTypeText(int model, char* buffer) const;

private:
    uint8_t kept[4] = {};  // bytes 0-3, not shown
    uint8_t storedA4000Code = 0;
    uint8_t storedA3000Code = 0;
    uint16_t values[ValueCount] = {};
};

}  // namespace zeth
