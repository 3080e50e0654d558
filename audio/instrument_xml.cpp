// SPDX-License-Identifier: MIT
#include "audio/instrument_xml.h"

#include <algorithm>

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

namespace {

bool envelopeAtRest(const RegionEnvelope& envelope) {
    const RegionEnvelope rest;
    return envelope.attackSeconds == rest.attackSeconds && envelope.decaySeconds == rest.decaySeconds &&
           envelope.sustainLevel == rest.sustainLevel && envelope.releaseSeconds == rest.releaseSeconds;
}

// The parts of the region's sound that `kept` leaves out, "" for none: "filter or LFO".
std::string droppedSoundOf(const InstrumentRegion& region, XmlSoundKept kept) {
    std::vector<std::string> parts;
    if (kept == XmlSoundKept::Nothing && !envelopeAtRest(region.amplitude)) parts.push_back("amplitude envelope");
    if (kept == XmlSoundKept::Nothing && region.velocityTrack != 1) parts.push_back("velocity response of its level");
    if (region.filter) parts.push_back(region.filterEnvelope ? "filter and its envelope" : "filter");
    if (region.lfo) parts.push_back("LFO");
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
    return text;
}

}  // namespace

void addXmlSoundNotes(const Instrument& instrument, const char* format, XmlSoundKept kept,
                      std::vector<std::string>& notes) {
    for (const InstrumentGroup& group : instrument.groups) {
        for (const InstrumentRegion& region : group.regions) {
            const std::string dropped = droppedSoundOf(region, kept);
            if (dropped.empty()) continue;
            const std::string note = "Sample '" + region.sampleName + "': " + format + " keeps no " + dropped +
                                     "; it plays without them";
            // A sample several regions play is said once.
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
        }
    }
}

}  // namespace zeth
