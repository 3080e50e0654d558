// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the sampler keeps what in the files it writes, as measured on media the A4000 wrote.
// Offsets are from the start of a file unless they are called a block's.

namespace zeth {

// --- the header of every file ---
constexpr const char* FileMagicPrefix = "FSFSDEV3SPLX";  // then the kind's four letters
constexpr size_t HeaderLengthWordAt = 0x10;  // a waveform's header length; 0 for the others
constexpr size_t KindWordAt = 0x14;
constexpr size_t TailWordAt = 0x18;
constexpr size_t FirstSizeWordAt = 0x1C;
constexpr size_t SecondSizeWordAt = 0x20;
constexpr size_t TypeCodeAt = 0x30;
constexpr size_t TypeFlagsAt = 0x31;
constexpr size_t FileNameAt = 0x32;
constexpr size_t FixedHeaderBytesAt = 0x42;
constexpr size_t CountedPartStart = 48;  // the size words of all but waveforms count from here
constexpr size_t HeaderLength = 0x78;    // header and memory residue, before a file's own fields

// --- waveform ---
constexpr size_t WaveformHeaderLength = 0x200;
constexpr uint32_t WaveformTailWord = 0x7C;
constexpr size_t WaveformRateAt = 0x28;
constexpr uint16_t WaveformRateFollower = 0x0002;  // the word after the rate
constexpr size_t WaveformPlayRateAt = 0x7C;
constexpr size_t WaveformKeyAt = 0x7E;
constexpr size_t WaveformFineTuneAt = 0x7F;
constexpr size_t WaveformPitchAt = 0x80;
constexpr size_t WaveformLoopMarkAt = 0x84;
constexpr size_t WaveformLoopModeAt = 0x85;
constexpr size_t WaveformEndAt = 0x92;
constexpr size_t WaveformLoopEndAt = 0x9A;
constexpr uint8_t LoopMark = 0x30;  // before the loop mode, in waveforms and sample blocks alike

// --- the sample parameter block (224 bytes; offsets are the block's) ---
constexpr size_t SampleBlockLength = 224;
constexpr size_t BlockFlagsAt = 40;
constexpr uint8_t SamplebankMemberFlag = 0x01;
constexpr uint8_t MonoSampleFlag = 0x02;
constexpr size_t BlockCoarseTuneAt = 45;
constexpr size_t BlockKeyAt = 46;        // left, then right
constexpr size_t BlockRateAt = 48;       // u16 left, then right
constexpr size_t BlockFineTuneAt = 52;   // left, then right
constexpr size_t BlockPitchAt = 54;      // u16 left, then right
constexpr size_t BlockKeyHighAt = 58;
constexpr size_t BlockKeyLowAt = 59;
constexpr size_t BlockLoopModeAt = 61;
constexpr size_t BlockWaveStartAt = 64;   // u32 left, then right, as the three below
constexpr size_t BlockWaveLengthAt = 72;
constexpr size_t BlockLoopStartAt = 80;
constexpr size_t BlockLoopLengthAt = 88;
constexpr size_t BlockVelocityHighAt = 114;
constexpr size_t BlockVelocityLowAt = 115;
constexpr size_t BlockWaveEndAt = 180;
constexpr size_t BlockLoopEndAt = 184;
constexpr size_t BlockTailAt = 188;  // sample controls and outputs: a samplebank keeps them after its members
constexpr size_t BlockTailLength = SampleBlockLength - BlockTailAt;
// The right pitch word of a recorded mono sample and both of a new samplebank.
constexpr uint16_t UnusedPitchWord = 0x15BF;
constexpr int MostFineTune = 63;
constexpr int MostCoarseTune = 127;

// --- sample ---
constexpr size_t SampleFileLength = 392;
constexpr size_t SampleLeftNameAt = 120;
constexpr size_t SampleRightNameAt = 136;
constexpr size_t SampleBlockAt = 168;
constexpr size_t SampleTailAt = SampleBlockAt + BlockTailAt;

// --- samplebank ---
constexpr size_t SamplebankBlockAt = 120;
constexpr size_t SamplebankCountAt = 324;
constexpr size_t SamplebankMembersAt = 332;
constexpr size_t SamplebankMemberLength = 20;  // the name, then a word the sampler fills
// An empty samplebank has room for this many members before its block's tail; more move it on.
constexpr size_t SamplebankMemberSlots = 8;
constexpr size_t MostSamplebankMembers = 255;  // its count is one byte

// --- program ---
constexpr size_t ProgramFileLength = 912;
constexpr size_t ProgramNameAt = 120;
constexpr size_t ProgramEntryCountAt = 150;
constexpr size_t ProgramEntriesAt = 288;
constexpr size_t ProgramTailAt = 736;  // the second three effects
constexpr size_t EntryTargetNameAt = 0;
constexpr size_t EntryTargetTypeAt = 20;
constexpr size_t EntryChannelAt = 21;
constexpr uint8_t SamplebankTypeCode = 17;
constexpr uint8_t FirstMidiChannel = 0;  // A01
constexpr const char* FirstProgramFileName = "001";

// The block of the sample "SINE" the A4000 recorded (44100 Hz, mono): what every setting not
// made from a sound holds.
std::vector<uint8_t> sampleBlockTemplate();
// The 912 bytes of a new program of the A4000 without its header: level 127, LFO tempo 120,
// six effects through, eight easy-edit entries that play nothing yet.
std::vector<uint8_t> programTemplate();

// The pitch word of waveforms and samples: how far the sampler shifts the frames down, in
// 1/1024 octave. Fitted to the two words measured (0x13AB at 44100 Hz key 60 fine 0, 0x1542 at
// 48000 Hz key 66 fine -20): each key above 1 adds a twelfth of an octave, each doubling of the
// rate from 44100 Hz takes one octave off, each fine step one step, each coarse semitone counts
// as a key less; each part rounded. Both measured words come out exactly; others are a guess.
uint16_t pitchWordOf(uint32_t rate, uint8_t key, int8_t coarseTune, int8_t fineTune);

}  // namespace zeth
