// SPDX-License-Identifier: MIT
#include "tests/media/sampler_files.h"

#include <algorithm>
#include <stdexcept>

namespace testmedia {

namespace {

constexpr size_t kCommonHeader = 48;

uint8_t codeOfKind(const std::string& kind) {
  if (kind == "SMPL") return TypeWaveform;
  if (kind == "SBNK") return TypeSample;
  if (kind == "SBAC") return TypeSamplebank;
  if (kind == "SEQU") return TypeSequence;
  if (kind == "PROG") return TypeProgram;
  throw std::invalid_argument("unknown file kind " + kind);
}

void writeEffect(Bytes& file, size_t base, const EffectDesc& effect) {
  putU8(file, base + 6, effect.codeA4000);
  putU8(file, base + 7, effect.codeA3000);
  for (size_t i = 0; i < effect.values.size(); ++i) putU16(file, base + 8 + 2 * i, effect.values[i]);
}

}  // namespace

void writeFileHeader(Bytes& head, uint64_t fileLength, const std::string& kind, const std::string& name,
                     const HeaderFields& header) {
  uint8_t code = codeOfKind(kind);
  uint64_t headerSize = code == TypeWaveform ? header.waveformHeaderLength : kCommonHeader;
  // A file shorter than its header gets 0, which never matches: it is reported corrupt anyway.
  uint32_t counted = fileLength > headerSize ? static_cast<uint32_t>(fileLength - headerSize) : 0;
  putText(head, 0, header.magic.value_or("FSFSDEV3SPLX" + kind), 16);
  putU32(head, 24, header.sizeWord1.value_or(counted));
  putU32(head, 28, header.sizeWord2.value_or(counted));
  putU8(head, 48, header.typeCode.value_or(code));
  if (code == TypeWaveform) putU32(head, 16, header.headerLengthWord.value_or(header.waveformHeaderLength));
  putText(head, 50, paddedName(name, kNameWidth, header.namePadding), kNameWidth);
}

void writeFileHeader(Bytes& file, const std::string& kind, const std::string& name, const HeaderFields& header) {
  size_t length = std::max<size_t>(file.size(), 66);
  writeFileHeader(file, length, kind, name, header);
}

Bytes waveformFile(const std::string& name, uint32_t rate, const std::vector<int16_t>& frames,
                   const HeaderFields& header) {
  const size_t headerLength = header.waveformHeaderLength;
  Bytes file(headerLength + 2 * frames.size(), 0);
  for (size_t i = 0; i < frames.size(); ++i) putU16(file, headerLength + 2 * i, static_cast<uint16_t>(frames[i]));
  writeFileHeader(file, "SMPL", name, header);
  putU16(file, 40, static_cast<uint16_t>(rate));
  return file;
}

Content waveformContent(const std::string& name, uint32_t rate, uint64_t frameCount, FrameGenerator frames,
                        const HeaderFields& header) {
  Bytes head(header.waveformHeaderLength, 0);
  writeFileHeader(head, header.waveformHeaderLength + 2 * frameCount, "SMPL", name, header);
  putU16(head, 40, static_cast<uint16_t>(rate));
  Content content(std::move(head));
  // Byte ranges may start or end inside a frame: generate the covering frames, copy the range.
  auto fill = [frames](uint64_t offset, uint8_t* out, size_t count) {
    uint64_t first = offset / 2;
    uint64_t last = (offset + count + 1) / 2;
    std::vector<int16_t> pcm(static_cast<size_t>(last - first));
    frames(first, pcm.data(), pcm.size());
    for (size_t i = 0; i < count; ++i) {
      uint64_t byte = offset + i;
      uint16_t value = static_cast<uint16_t>(pcm[static_cast<size_t>(byte / 2 - first)]);
      out[i] = static_cast<uint8_t>(byte % 2 == 0 ? value >> 8 : value);
    }
  };
  content.append(Content::generated(2 * frameCount, fill));
  return content;
}

namespace {

void writeSoundParams(Bytes& file, size_t base, const SampleParams& params) {
  putU8(file, base + 97, params.filterType);
  putU8(file, base + 98, params.filterCutoff);
  putU8(file, base + 99, params.filterQ);
  putU8(file, base + 101, 127);  // the cutoff's key scaling break points: C-2 to G8
  putU8(file, base + 104, static_cast<uint8_t>(params.cutoffVelocitySensitivity));
  putU8(file, base + 117, 127);  // the level's key scaling break points and levels
  putU8(file, base + 118, 127);
  putU8(file, base + 119, 127);
  putU8(file, base + 120, static_cast<uint8_t>(params.velocitySensitivity));
  for (size_t i = 0; i < 3; ++i) putU8(file, base + 126 + i, params.filterEnvelopeRates[i]);
  for (size_t i = 0; i < 4; ++i) putU8(file, base + 129 + i, static_cast<uint8_t>(params.filterEnvelopeLevels[i]));
  for (size_t i = 0; i < 3; ++i) putU8(file, base + 137 + i, 127);  // pitch envelope rates
  putU8(file, base + 147, 12);  // pitch envelope range
  putU8(file, base + 148, params.ampAttackRate);
  putU8(file, base + 149, params.ampDecayRate);
  putU8(file, base + 150, params.ampReleaseRate);
  putU8(file, base + 153, params.ampSustainLevel);
  putU8(file, base + 155, params.ampAttackMode);
  putU8(file, base + 158, params.lfoWave);
  putU8(file, base + 159, params.lfoSpeed);
  putU8(file, base + 160, params.lfoDelay);
  putU8(file, base + 161, 1);  // LFO flags
  putU8(file, base + 162, params.lfoCutoffDepth);
  putU8(file, base + 163, params.lfoPitchDepth);
  putU8(file, base + 164, params.lfoAmpDepth);
}

}  // namespace

void writeSampleParams(Bytes& file, size_t base, const SampleParams& params) {
  putU8(file, base + 42, params.midiChannel);
  putU8(file, base + 45, static_cast<uint8_t>(params.coarseTune));
  putU8(file, base + 46, params.key);
  putU8(file, base + 47, params.keyRight.value_or(params.key));
  putU16(file, base + 48, params.leftRate);
  putU16(file, base + 50, params.rightRate);
  putU8(file, base + 52, static_cast<uint8_t>(params.fineTune));
  putU8(file, base + 53, static_cast<uint8_t>(params.fineTune));
  putU8(file, base + 58, params.keyRangeHigh);
  putU8(file, base + 59, static_cast<uint8_t>(params.keyRangeLow));
  putU8(file, base + 61, params.loopMode);
  putU16(file, base + 62, params.tempo);
  for (size_t channel = 0; channel < 2; ++channel) {
    putU32(file, base + 64 + 4 * channel, params.waveStart);
    putU32(file, base + 72 + 4 * channel, params.waveLength);
    putU32(file, base + 80 + 4 * channel, params.loopStart);
    putU32(file, base + 88 + 4 * channel, params.loopLength);
  }
  putU8(file, base + 110, params.level);
  putU8(file, base + 111, static_cast<uint8_t>(params.pan));
  putU8(file, base + 114, params.velocityHigh);
  putU8(file, base + 115, params.velocityLow);
  writeSoundParams(file, base, params);
  putU32(file, base + 180, params.waveStart + params.waveLength);
  putU32(file, base + 184, params.loopStart + params.loopLength);
  for (const auto& [offset, value] : params.otherBytes) putU8(file, base + offset, value);
}

Bytes sampleFile(const SampleDesc& desc) {
  Bytes file(std::max<size_t>(desc.length, 66), 0);
  const NamePadding padding = desc.header.namePadding;
  putText(file, 120, paddedName(desc.left, kNameWidth, padding), kNameWidth);
  // A mono sample's right name stays empty whatever the padding.
  if (!desc.right.empty()) putText(file, 136, paddedName(desc.right, kNameWidth, padding), kNameWidth);
  writeSampleParams(file, 168, desc.params);
  file.resize(std::max<size_t>(desc.length, 66));  // a short length override cuts the block
  writeFileHeader(file, "SBNK", desc.name, desc.header);
  return file;
}

SampleDesc monoSample(const std::string& name, const std::string& waveform, uint16_t rate) {
  SampleDesc desc;
  desc.name = name;
  desc.left = waveform;
  desc.params.leftRate = rate;
  return desc;
}

SampleDesc stereoSample(const std::string& name, const std::string& left, const std::string& right, uint16_t rate) {
  SampleDesc desc = monoSample(name, left, rate);
  desc.right = right;
  desc.params.rightRate = rate;
  return desc;
}

Bytes samplebankFile(const SamplebankDesc& desc) {
  Bytes file(332 + 20 * desc.members.size(), 0);
  writeSampleParams(file, 120, desc.params);
  putU8(file, 324, desc.countByte.value_or(static_cast<uint8_t>(desc.members.size())));
  for (size_t i = 0; i < desc.members.size(); ++i)
    putText(file, 332 + 20 * i, paddedName(desc.members[i], kNameWidth, desc.header.namePadding), kNameWidth);
  writeFileHeader(file, "SBAC", desc.name, desc.header);
  return file;
}

Bytes programFile(const ProgramDesc& desc) {
  size_t length = desc.extended ? 856 : 736;
  length = std::max(length, 288 + 56 * desc.assignments.size());
  Bytes file(length, 0);
  const NamePadding padding = desc.header.namePadding;
  const std::string& programName = desc.programName.empty() ? desc.name : desc.programName;
  putText(file, 120, paddedName(programName, kProgramNameWidth, padding), kProgramNameWidth);
  putU8(file, 139, desc.level);
  putU8(file, 142, static_cast<uint8_t>(desc.transpose));
  putU8(file, 148, desc.lfoTempo);
  putU16(file, 150, desc.entryCount.value_or(static_cast<uint16_t>(desc.assignments.size())));
  for (size_t i = 0; i < 3; ++i) writeEffect(file, 152 + 40 * i, desc.effects[i]);
  for (size_t j = 0; j < desc.assignments.size(); ++j) {
    const AssignmentDesc& entry = desc.assignments[j];
    size_t base = 288 + 56 * j;
    putText(file, base, paddedName(entry.target, kNameWidth, padding), kNameWidth);
    putU32(file, base + 16, entry.word);
    putU8(file, base + 20, entry.targetType);
    putU8(file, base + 21, static_cast<uint8_t>(entry.midiChannel));
    putU8(file, base + 22, static_cast<uint8_t>(entry.levelOffset));
    putU8(file, base + 24, static_cast<uint8_t>(entry.panOffset));
    putU8(file, base + 26, static_cast<uint8_t>(entry.fineTuneOffset));
    putU8(file, base + 28, static_cast<uint8_t>(entry.coarseTuneOffset));
    putU8(file, base + 30, entry.keyLimitHigh);
    putU8(file, base + 31, entry.keyLimitLow);
    putU8(file, base + 32, static_cast<uint8_t>(entry.keyRangeShift));
    putU8(file, base + 33, entry.velocityLimitHigh);
    putU8(file, base + 34, entry.velocityLimitLow);
  }
  if (desc.extended)
    for (size_t k = 0; k < 3; ++k) writeEffect(file, 736 + 40 * k, desc.extraEffects[k]);
  if (desc.length) file.resize(std::max<size_t>(*desc.length, 66));
  writeFileHeader(file, "PROG", desc.name, desc.header);
  return file;
}

Bytes sequenceFile(const std::string& name, const Bytes& body, const HeaderFields& header) {
  Bytes file(66 + body.size(), 0);  // type code and name end at 66; the body follows them
  std::copy(body.begin(), body.end(), file.begin() + 66);
  writeFileHeader(file, "SEQU", name, header);
  return file;
}

}  // namespace testmedia
