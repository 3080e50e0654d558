// SPDX-License-Identifier: MIT
#pragma once

// Builders of the bytes of the five sampler file types. Each returns the raw file bytes
// (or a Content for long waveforms), so tests can tamper with them before storing them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/media/content.h"

namespace testmedia {

enum FileTypeCode : uint8_t {
  TypeWaveform = 2,
  TypeSample = 16,
  TypeSamplebank = 17,
  TypeSequence = 19,
  TypeProgram = 20,
};

// Common file header fields. By default the header is consistent: magic "FSFSDEV3SPLX"+kind,
// both size words = file length - header size (512 for waveforms, 48 otherwise), type code
// byte at 48 matching the kind. Each can be overridden to build a damaged file.
struct HeaderFields {
  std::optional<std::string> magic;  // 16 bytes written at 0
  std::optional<uint32_t> sizeWord1;  // offset 24
  std::optional<uint32_t> sizeWord2;  // offset 28
  std::optional<uint8_t> typeCode;    // offset 48
  // A waveform's header length: where its PCM starts and what the word at 16 says (512 on
  // hard disks, 204 on floppies). `headerLengthWord` writes another word for a damaged file.
  uint32_t waveformHeaderLength = 512;
  std::optional<uint32_t> headerLengthWord;
  // The padding of every name the file holds: its own at 50, and the names it refers to
  // (a sample's waveforms, a samplebank's members, a program's short name and targets).
  NamePadding namePadding = NamePadding::Nul;
};

// Writes the common header into `file` (its length is taken as the file length).
// `kind` is "SMPL", "SBNK", "SBAC", "PROG" or "SEQU"; the name goes to offset 50 (16 bytes).
void writeFileHeader(Bytes& file, const std::string& kind, const std::string& name,
                     const HeaderFields& header = {});
// The same for a file whose full length is known but whose tail is not in `head`.
void writeFileHeader(Bytes& head, uint64_t fileLength, const std::string& kind, const std::string& name,
                     const HeaderFields& header);

// Waveform ("SMPL", code 2): header of header.waveformHeaderLength bytes (its length also in the
// word at 16), rate (u16) at 40, PCM big-endian after the header.
Bytes waveformFile(const std::string& name, uint32_t rate, const std::vector<int16_t>& frames,
                   const HeaderFields& header = {});
// Streaming form for long waveforms: `frames(first, out, n)` fills frames first..first+n-1.
using FrameGenerator = std::function<void(uint64_t first, int16_t* out, size_t count)>;
Content waveformContent(const std::string& name, uint32_t rate, uint64_t frameCount, FrameGenerator frames,
                        const HeaderFields& header = {});

// The sample parameter block fields (base 168 in a sample, 120 in a samplebank; 224 bytes).
// A sample's file must be long enough for the fields written (see SampleDesc::length).
struct SampleParams {
  uint8_t midiChannel = 0;  // +42
  int8_t coarseTune = 0;    // +45, semitones
  uint8_t key = 60;         // +46 (left), also +47 unless keyRight is set
  std::optional<uint8_t> keyRight;
  uint16_t leftRate = 44100;  // +48
  uint16_t rightRate = 0;     // +50
  int8_t fineTune = 0;        // +52 and +53, steps of 1/1024 octave
  uint8_t keyRangeHigh = 127; // +58
  int8_t keyRangeLow = 0;     // +59
  uint8_t loopMode = 0;       // +61
  uint16_t tempo = 12000;     // +62, BPM x 100
  // +64.. (left), +68.. (right) in frames; lengths of 0 say nothing (a plain test file).
  uint32_t waveStart = 0, waveLength = 0, loopStart = 0, loopLength = 0;
  uint8_t level = 127;        // +110
  int8_t pan = 0;             // +111
  uint8_t velocityHigh = 127; // +114
  uint8_t velocityLow = 0;    // +115
  // The sound as the sampler sets it on a sample it records: filter open (type, cutoff, Q at
  // +97..99), level key scaling flat (+118, +119), envelope rates fast, no velocity response.
  uint8_t filterType = 0, filterCutoff = 127, filterQ = 4;
  int8_t cutoffVelocitySensitivity = 0;  // +104
  int8_t velocitySensitivity = 0;        // +120
  // The filter envelope: rates (+126..128), levels initial, attack, sustain, release (+129..132).
  std::array<uint8_t, 3> filterEnvelopeRates{127, 127, 127};
  std::array<int8_t, 4> filterEnvelopeLevels{};
  // The amplitude envelope: attack, decay, release rates (+148..150), sustain (+153), mode (+155).
  uint8_t ampAttackRate = 127, ampDecayRate = 127, ampReleaseRate = 126, ampSustainLevel = 127;
  uint8_t ampAttackMode = 0;
  // The LFO: wave, speed, delay, flags (+158..161), cutoff, pitch, amplitude depths (+162..164).
  uint8_t lfoWave = 1, lfoSpeed = 39, lfoDelay = 0;
  uint8_t lfoCutoffDepth = 0, lfoPitchDepth = 0, lfoAmpDepth = 0;
  // Any other byte of the block, by its offset in the block, written last.
  std::vector<std::pair<size_t, uint8_t>> otherBytes;
};
void writeSampleParams(Bytes& file, size_t base, const SampleParams& params);

// Sample ("SBNK", code 16): left name at 120, right name at 136 (empty = mono), block at 168.
struct SampleDesc {
  std::string name;
  std::string left;
  std::string right;  // empty for a mono sample
  SampleParams params;
  HeaderFields header;
  // File length: at least 280 to hold the fields read first; a sampler's own file is 392 long,
  // to the end of the whole block (which the wave and loop end addresses at +180 need).
  size_t length = 320;
};
Bytes sampleFile(const SampleDesc& desc);
// A mono sample of waveform `waveform`, or a stereo one of `left` and `right`, at `rate`.
SampleDesc monoSample(const std::string& name, const std::string& waveform, uint16_t rate = 44100);
SampleDesc stereoSample(const std::string& name, const std::string& left, const std::string& right,
                        uint16_t rate = 44100);

// Samplebank ("SBAC", code 17): block at 120, count byte at 324, member names at 332 + 20 i.
struct SamplebankDesc {
  std::string name;
  std::vector<std::string> members;
  SampleParams params;
  std::optional<uint8_t> countByte;  // default members.size()
  HeaderFields header;
};
Bytes samplebankFile(const SamplebankDesc& desc);

// One effect block (40 bytes): byte 6 the A4000/A5000 code, byte 7 the A3000 code, 16 values.
struct EffectDesc {
  uint8_t codeA4000 = 0;
  uint8_t codeA3000 = 0;
  std::array<uint16_t, 16> values{};
};

// One easy-edit entry (56 bytes at 288 + 56 j): target name, u32, type byte, channel byte.
struct AssignmentDesc {
  std::string target;
  uint8_t targetType = TypeSample;  // 16 sample, 17 samplebank
  int8_t midiChannel = 0;           // -1 reads "=Smp"
  uint32_t word = 0;                // the u32 after the name
  int8_t levelOffset = 0;           // +22
  int8_t panOffset = 0;             // +24
  int8_t fineTuneOffset = 0;        // +26
  int8_t coarseTuneOffset = 0;      // +28
  uint8_t keyLimitHigh = 127;       // +30
  uint8_t keyLimitLow = 0;          // +31
  int8_t keyRangeShift = 0;         // +32
  uint8_t velocityLimitHigh = 127;  // +33
  uint8_t velocityLimitLow = 0;     // +34
};

// Program ("PROG", code 20). 736 bytes; an extended program is 856 bytes with three more
// effect blocks at 736 + 40 k. A longer assignment list makes the file longer as needed.
struct ProgramDesc {
  std::string name;          // header name at 50
  std::string programName;   // 8 characters at 120; default: the header name
  uint8_t level = 100;       // 139
  int8_t transpose = 0;      // 142
  uint8_t lfoTempo = 120;    // 148
  std::vector<AssignmentDesc> assignments;
  std::optional<uint16_t> entryCount;  // 150; default assignments.size()
  std::array<EffectDesc, 3> effects{};
  bool extended = false;
  std::array<EffectDesc, 3> extraEffects{};
  std::optional<size_t> length;  // file length override (e.g. 737 for a truncated extended program)
  HeaderFields header;
};
Bytes programFile(const ProgramDesc& desc);

// Sequence ("SEQU", code 19): the header (type code and name end at 66), then `body` from 66.
Bytes sequenceFile(const std::string& name, const Bytes& body, const HeaderFields& header = {});

}  // namespace testmedia
