// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "content/sample_parameter_fields.h"

namespace zeth {

// How a sample's envelope, filter, velocity and LFO fields read as times, frequencies and
// depths. Sustain levels and depths are linear shares and exact; the sampler's curves from its
// 0-127 rates, cutoff, Q and LFO speed are not published, so those below are approximations,
// each kept in one place. A field the formats cannot follow is said in `notes`, once per sample.

// Seconds an envelope stage of `rate` takes: 127 is instant, each 10 steps lower twice as long,
// 20 s at rate 0. Approximate.
double rateSeconds(int rate);
// The filter cutoff's frequency: 20 Hz at 0 to 20 kHz at 127, evenly in octaves. Approximate.
double cutoffHz(int cutoff);
// One step of cutoff (and of the levels that move it) in cents.
double cutoffStepCents();
// The LFO speed's frequency: 0.1 Hz at 0 to 40 Hz at 127, evenly in octaves. Approximate.
double lfoSpeedHz(int speed);

// `fields` with the sound fields (filter, velocity sensitivity, envelopes, LFO) as the sampler
// sets them on a sample it records: for a file that ends before them.
SampleParameterFields withRecordedSound(SampleParameterFields fields);
// Where the sound fields end in the block: after the filter gain.
constexpr unsigned SoundFieldsEnd = 170;

struct SoundLabel {
    const std::string& text;  // "Sample 'NAME'"
    std::vector<std::string>& notes;
};

RegionEnvelope amplitudeEnvelopeOf(const SampleParameterFields& fields, const SoundLabel& label);
// The share of the level that follows velocity, from the sensitivity (-127 to 127).
double velocityTrackOf(int sensitivity);
// None when the filter is open and nothing moves it, or its type is not one the formats hold.
std::optional<RegionFilter> filterOf(const SampleParameterFields& fields, const SoundLabel& label);
std::optional<RegionFilterEnvelope> filterEnvelopeOf(const SampleParameterFields& fields, const SoundLabel& label);
// None when the LFO moves nothing.
std::optional<RegionLfo> lfoOf(const SampleParameterFields& fields, const SoundLabel& label);
// Notes for the fields of the sample that no format here carries and that are not at rest.
void noteUncarriedFields(const SampleParameterFields& fields, const SoundLabel& label);

}  // namespace zeth
