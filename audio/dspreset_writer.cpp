// SPDX-License-Identifier: MIT
#include "audio/dspreset_writer.h"

#include <cmath>
#include <tinyxml2.h>

#include <algorithm>

#include "audio/instrument_xml.h"
#include "image/c_format.h"

namespace zeth {

namespace {

// The oldest player version that reads every attribute written here.
constexpr const char* MinimumPlayerVersion = "1.0.0";

void setNumber(tinyxml2::XMLElement& element, const char* name, unsigned value) {
    element.SetAttribute(name, formattedC("%u", value).c_str());
}

void addLoop(const InstrumentRegion& region, tinyxml2::XMLElement& sample) {
    const bool loops = region.loopFrames && (region.loop == RegionLoop::Continuous || region.loop == RegionLoop::Sustain);
    // Said even when off: the player would take the loop of the WAV file's "smpl" chunk.
    sample.SetAttribute("loopEnabled", loops ? "true" : "false");
    if (!loops) return;
    setNumber(sample, "loopStart", region.loopFrames->start);
    setNumber(sample, "loopEnd", region.loopFrames->end);  // the last frame of the loop, as ours
}

// The amplitude envelope of one zone.
void addEnvelope(const InstrumentRegion& region, tinyxml2::XMLElement& sample) {
    const RegionEnvelope& envelope = region.amplitude;
    sample.SetAttribute("attack", formattedC("%.4f", envelope.attackSeconds).c_str());
    sample.SetAttribute("decay", formattedC("%.4f", envelope.decaySeconds).c_str());
    sample.SetAttribute("sustain", formattedC("%.4f", envelope.sustainLevel).c_str());
    sample.SetAttribute("release", formattedC("%.4f", envelope.releaseSeconds).c_str());
}

// The share of the level that follows velocity, which the player holds per group and from none
// to all: a level that grows as the key is struck softer is written as none, and a group whose
// members differ takes its first member's.
void addVelocityTrack(const InstrumentGroup& group, tinyxml2::XMLElement& element, std::vector<std::string>& notes) {
    if (group.regions.empty()) return;
    const InstrumentRegion& first = group.regions.front();
    for (const InstrumentRegion& region : group.regions) {
        if (region.velocityTrack < 0)
            notes.push_back(formattedC("Sample '%s': DecentSampler's level follows velocity only upwards; its response "
                                       "of %.0f%% is written as none",
                                       region.sampleName.c_str(), region.velocityTrack * 100.0));
        if (std::abs(region.velocityTrack - first.velocityTrack) > 1e-9)
            notes.push_back("Sample '" + region.sampleName + "': DecentSampler holds one velocity response for group '" +
                            group.name + "'; it takes that of sample '" + first.sampleName + "'");
    }
    element.SetAttribute("ampVelTrack", formattedC("%.3f", std::max(first.velocityTrack, 0.0)).c_str());
}

void addSample(const InstrumentRegion& region, const std::string& path, tinyxml2::XMLElement& group) {
    tinyxml2::XMLElement& sample = *group.InsertNewChildElement("sample");
    sample.SetAttribute("path", xmlSafeText(path).c_str());
    setNumber(sample, "rootNote", region.rootKey);
    setNumber(sample, "loNote", region.keyLow);
    setNumber(sample, "hiNote", region.keyHigh);
    setNumber(sample, "loVel", region.velocityLow);
    setNumber(sample, "hiVel", region.velocityHigh);
    sample.SetAttribute("tuning", formattedC("%.4f", tuningSemitones(region)).c_str());
    sample.SetAttribute("volume", formattedC("%.2fdB", region.gainDb).c_str());
    sample.SetAttribute("pan", formattedC("%.1f", region.pan * 100.0).c_str());
    setNumber(sample, "start", region.playable.start);
    setNumber(sample, "end", region.playable.end > 0 ? region.playable.end - 1 : 0);  // the last frame played
    addLoop(region, sample);
    addEnvelope(region, sample);
}

}  // namespace

std::string decentSamplerText(const Instrument& instrument,
                              const std::function<std::string(YamahaAxkSample*)>& samplePath,
                              std::vector<std::string>& notes) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement& root = *document.NewElement("DecentSampler");
    document.InsertEndChild(&root);
    root.SetAttribute("minVersion", MinimumPlayerVersion);
    tinyxml2::XMLElement& groups = *root.InsertNewChildElement("groups");
    for (const InstrumentGroup& group : instrument.groups) {
        tinyxml2::XMLElement& element = *groups.InsertNewChildElement("group");
        element.SetAttribute("name", xmlSafeText(group.name).c_str());
        addVelocityTrack(group, element, notes);
        for (const InstrumentRegion& region : group.regions) addSample(region, samplePath(region.sample), element);
    }
    addXmlFormatNotes(instrument, "DecentSampler", false, notes);
    addXmlSoundNotes(instrument, "DecentSampler", XmlSoundKept::EnvelopeAndVelocity, notes);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

}  // namespace zeth
