// SPDX-License-Identifier: MIT
#include "audio/instrument_xml.h"

namespace zeth {

std::string xmlSafeText(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\t') || byte == 0x7f) c = '_';
    }
    return safe;
}

double tuningSemitones(const InstrumentRegion& region) { return region.coarseTune + region.fineTuneCents / 100.0; }

void addXmlFormatNotes(const Instrument& instrument, const char* format, bool keepsReverse,
                       std::vector<std::string>& notes) {
    const std::string name = format;
    bool channels = false;
    for (const InstrumentGroup& group : instrument.groups) {
        channels = channels || group.channel;
        for (const InstrumentRegion& region : group.regions) {
            const std::string sample = "Sample '" + region.sampleName + "': ";
            if (region.loop == RegionLoop::OneShot)
                notes.push_back(sample + name + " has no one-shot play; it stops when the key is released");
            if (region.loop == RegionLoop::Sustain && region.loopFrames)
                notes.push_back(sample + name + " has no loop that ends at the key's release; it loops on through the release");
            if (region.reverse && !keepsReverse)
                notes.push_back(sample + name + " cannot play backwards; it plays forwards");
        }
    }
    if (channels) notes.push_back(name + " keeps no MIDI channels: every group answers every channel");
}

}  // namespace zeth
