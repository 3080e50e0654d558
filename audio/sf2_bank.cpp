// SPDX-License-Identifier: MIT
#include "audio/sf2_bank.h"

#include <algorithm>

#include "image/c_format.h"

namespace zeth {

namespace {

constexpr uint8_t KitChannel = 10;
constexpr unsigned PresetsPerBank = 128;

// Numbers the presets of one kind from 0, bank by bank, starting at `firstBank`.
class PresetNumbering {
public:
    explicit PresetNumbering(uint16_t firstBank) : firstBank(firstBank) {}
    SoundFontPreset next(Instrument instrument) {
        const unsigned index = used++;
        return {std::move(instrument), uint16_t(firstBank + index / PresetsPerBank), uint16_t(index % PresetsPerBank)};
    }

private:
    uint16_t firstBank;
    unsigned used = 0;
};

void addPreset(SoundFontPreset preset, const char* kind, SoundFontBank& bank) {
    for (const std::string& note : preset.instrument.notes) bank.notes.push_back(note);
    bank.notes.push_back(formattedC("%s '%s': preset %03u:%03u", kind, preset.instrument.name.c_str(),
                                    unsigned(preset.bank), unsigned(preset.number)));
    bank.presets.push_back(std::move(preset));
}

}  // namespace

bool playsAsKit(const Instrument& instrument) {
    return !instrument.groups.empty() &&
           std::all_of(instrument.groups.begin(), instrument.groups.end(),
                       [](const InstrumentGroup& group) { return group.channel == KitChannel; });
}

SoundFontBank soundFontBankOf(const std::string& name, std::vector<Instrument> programs,
                              std::vector<Instrument> samplebanks) {
    SoundFontBank bank;
    bank.name = name;
    PresetNumbering melodic(0), kits(PercussionBank);
    for (Instrument& program : programs) {
        if (playsAsKit(program)) {
            addPreset(kits.next(std::move(program)), "Kit", bank);
        } else {
            addPreset(melodic.next(std::move(program)), "Program", bank);
        }
    }
    for (Instrument& samplebank : samplebanks) addPreset(melodic.next(std::move(samplebank)), "Samplebank", bank);
    return bank;
}

}  // namespace zeth
