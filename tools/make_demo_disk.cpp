// SPDX-License-Identifier: MIT
// make-demo-disk: writes a small demo sampler disk image with two partitions and three
// volumes of synthesized sounds, or (with --archive) one of the volumes as an archive.
// The output is deterministic: every sound is computed, noise comes from a fixed-seed LCG.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tests/media/testmedia.h"

using namespace testmedia;

namespace {

// Each sound is computed as a vector of doubles at a given sample rate, scaled to 16-bit PCM by
// normalized and toPcm, and added to a volume description as a waveform. Samples refer to
// waveforms by name, and sample banks and programs refer to samples or banks the same way, so
// these strings must match exactly. main builds either one volume for an archive or three volumes
// in two partitions, and hands the finished description to the testmedia writers. Every generator
// that uses noise owns its Noise object, so its result doesn't depend on the order of calls.
constexpr double kPi = 3.14159265358979323846;

using Signal = std::vector<double>;

std::vector<int16_t> toPcm(const Signal& signal, double gain) {
  std::vector<int16_t> pcm(signal.size());
  for (size_t i = 0; i < signal.size(); ++i) {
    // Clamping comes before the cast because a value outside the int16_t range would not convert
    // meaningfully. The range is symmetric: -1.0 gives -32767, and 0.8 gives 26214.
    double v = std::clamp(signal[i] * gain, -1.0, 1.0);
    pcm[i] = static_cast<int16_t>(std::lround(v * 32767.0));
  }
  return pcm;
}

// Scales so the loudest point reaches `peak` of full scale.
std::vector<int16_t> normalized(const Signal& signal, double peak = 0.8) {
  // The tiny floor keeps the division below defined for a silent or empty signal, which then stays
  // silent or empty. With a loudest point of 2.0 and a peak of 0.8 the gain is 0.4.
  double max = 1e-9;
  for (double v : signal) max = std::max(max, std::fabs(v));
  return toPcm(signal, peak / max);
}

// Every instance starts from the same seed, so two objects deliver the same sequence, and repeated
// runs write the same sounds.
class Noise {
 public:
  double next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift drops the 11 low bits, the least random ones of such a generator, and leaves 53,
    // which a double holds exactly. The result lies in -1.0 (included) to 1.0 (excluded).
    return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53) * 2.0 - 1.0;
  }

 private:
  uint64_t state_ = 0x5EED5EEDULL;
};

// Note 69 gives 440 Hz and note 57, one octave lower, 220 Hz. Dividing by 12.0 rather than 12
// keeps the fractions of an octave.
double frequencyOf(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

// A soft band-limited saw: the first harmonics with 1/n amplitudes.
double softSaw(double phase) {
  // The phase counts cycles, not radians, so callers may let it grow past 1. The sum can exceed
  // 1.0; normalized brings it back into range.
  double v = 0;
  for (int n = 1; n <= 6; ++n) v += std::sin(2 * kPi * n * phase) / n;
  return v;
}

// One channel of a slow pad chord; `detuneSign` spreads the two channels apart.
Signal padChannel(uint32_t rate, double seconds, double detuneSign) {
  const int chord[] = {57, 60, 64, 67, 71};  // A minor 9
  size_t frames = static_cast<size_t>(rate * seconds);
  Signal out(frames, 0.0);
  for (int note : chord) {
    double base = frequencyOf(note);
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
      double t = static_cast<double>(i) / rate;
      // The detune swings between 1 and 7 cents, one swing taking 4 seconds. With signs -1 and +1
      // the channels are 14 cents apart at t = 1.
      double cents = detuneSign * (4.0 + 3.0 * std::sin(2 * kPi * 0.25 * t));  // slow detune
      // The phase is summed step by step because the frequency changes over time; multiplying the
      // current frequency by t would bend the pitch wrongly.
      phase += base * std::pow(2.0, cents / 1200.0) / rate;
      out[i] += softSaw(phase);
    }
  }
  for (size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    // For 2.5 seconds the envelope is at full level from 0.6 to 1.7 seconds, which is where
    // softPads places its loop.
    double attack = std::min(1.0, t / 0.6);
    double release = std::min(1.0, (seconds - t) / 0.8);
    out[i] *= attack * release;
  }
  return out;
}

// Karplus-Strong plucked string.
Signal pluck(uint32_t rate, double frequency, double seconds) {
  Noise noise;
  // The delay line holds one period in whole samples: 22050 / 110 gives 200. The frequency must
  // not exceed the rate, or the period would be 0 and the modulo below would divide by zero.
  size_t period = static_cast<size_t>(rate / frequency);
  std::vector<double> line(period);
  for (double& v : line) v = noise.next();
  Signal out(static_cast<size_t>(rate * seconds));
  size_t at = 0;
  for (double& sample : out) {
    size_t next = (at + 1) % period;
    // Averaging two neighbours damps high harmonics faster than low ones, and 0.996 makes the
    // whole string fade. The old line[at] is needed both here and as output, so it is overwritten
    // last.
    double value = 0.996 * 0.5 * (line[at] + line[next]);
    sample = line[at];
    line[at] = value;
    at = next;
  }
  return out;
}

// Two-operator FM bell: inharmonic modulator ratio, decaying modulation index.
Signal bell(uint32_t rate, double frequency, double seconds) {
  Signal out(static_cast<size_t>(rate * seconds));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // The index falls from 4 to about 0.33 after one second, faster than the loudness, so a bright
    // strike turns into a nearly pure tone.
    double index = 4.0 * std::exp(-t * 2.5);
    double modulator = std::sin(2 * kPi * frequency * 3.5 * t);
    out[i] = std::exp(-t * 1.6) * std::sin(2 * kPi * frequency * t + index * modulator);
  }
  return out;
}

Signal kick(uint32_t rate) {
  Signal out(static_cast<size_t>(rate * 0.45));
  double phase = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // The pitch drops from 160 Hz towards 50 Hz and is near 90 Hz after 40 ms.
    phase += (50.0 + 110.0 * std::exp(-t * 25.0)) / rate;
    out[i] = std::exp(-t * 7.0) * std::sin(2 * kPi * phase);
  }
  return out;
}

Signal snare(uint32_t rate) {
  Noise noise;
  Signal out(static_cast<size_t>(rate * 0.3));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // The 185 Hz tone fades faster than the noise, which therefore forms the tail.
    double tone = std::sin(2 * kPi * 185.0 * t) * std::exp(-t * 20.0);
    out[i] = 0.6 * tone + 0.7 * noise.next() * std::exp(-t * 14.0);
  }
  return out;
}

// Noise through a one-pole high-pass, very short decay.
Signal hihat(uint32_t rate, double decay) {
  Noise noise;
  Signal out(static_cast<size_t>(rate * 0.12));
  double previousIn = 0, previousOut = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    double in = noise.next();
    // previousIn must still hold the preceding input here. The decay is applied only to the
    // output, so it doesn't disturb the filter's state.
    previousOut = 0.85 * (previousOut + in - previousIn);
    previousIn = in;
    out[i] = previousOut * std::exp(-t * decay);
  }
  return out;
}

Signal clap(uint32_t rate) {
  Noise noise;
  Signal out(static_cast<size_t>(rate * 0.25));
  for (size_t i = 0; i < out.size(); ++i) {
    double t = static_cast<double>(i) / rate;
    // fmod restarts the decay every 11 ms, giving three bursts at 0, 11 and 22 ms. The tail runs
    // at 0.3 beneath them and at full weight from 33 ms.
    double bursts = std::exp(-std::fmod(t, 0.011) * 300.0) * (t < 0.033 ? 1.0 : 0.0);
    out[i] = noise.next() * (bursts + std::exp(-t * 18.0) * (t >= 0.033 ? 1.0 : 0.3));
  }
  return out;
}

// A mono sample on MIDI channel 1 with its root key.
SampleDesc voiceSample(const std::string& name, uint16_t rate, uint8_t key) {
  // The one name serves for both sample and waveform, so the volume needs a waveform called the
  // same.
  SampleDesc sample = monoSample(name, name, rate);
  sample.params.key = key;
  sample.params.midiChannel = 1;
  sample.params.level = 120;
  return sample;
}

Volume softPads() {
  Volume volume;
  volume.name = "Soft Pads";
  const uint32_t rate = 44100;
  volume.addWaveform("Warm Pad L", rate, normalized(padChannel(rate, 2.5, -1.0)));
  volume.addWaveform("Warm Pad R", rate, normalized(padChannel(rate, 2.5, +1.0)));
  SampleDesc pad = stereoSample("Warm Pad", "Warm Pad L", "Warm Pad R", rate);
  pad.params.key = 57;
  pad.params.loopMode = 1;
  // The loop covers frames 39690 up to 74970, that is 0.9 to 1.7 seconds, and ends just as the
  // release begins. Changing the pad's length or envelope means moving it too.
  pad.params.loopStart = uint32_t(rate * 0.9);  // the sustained middle of the pad
  pad.params.loopLength = uint32_t(rate * 0.8);
  pad.params.pan = 0;
  volume.addSample(pad);

  ProgramDesc program;
  program.name = "Pad Program";
  program.programName = "PADS A9";
  program.level = 110;
  program.lfoTempo = 90;
  program.assignments = {{"Warm Pad", TypeSample, 0, 0}};
  program.effects[0] = {28, 28, {}};  // Chorus on both model families
  program.effects[1] = {47, 47, {}};  // Hall
  volume.addProgram(program);

  Bytes song;  // sequence contents are opaque: a short, fixed byte pattern
  for (int i = 0; i < 96; ++i) song.push_back(static_cast<uint8_t>((i * 37 + 11) & 0xFF));
  volume.addSequence("Pad Groove", song);
  return volume;
}

Volume plucksAndBells() {
  Volume volume;
  volume.name = "Plucks & Bells";
  // The pitches fit the root keys given below: 110 Hz is note 45, and the bell is computed from
  // note 76 itself.
  volume.addWaveform("Nylon Pluck", 22050, normalized(pluck(22050, 110.0, 1.5)));
  volume.addWaveform("Glass Bell", 44100, normalized(bell(44100, frequencyOf(76), 2.0), 0.7));
  volume.addSample(voiceSample("Nylon Pluck", 22050, 45));
  volume.addSample(voiceSample("Glass Bell", 44100, 76));
  return volume;
}

Volume studioKit() {
  Volume volume;
  volume.name = "Studio Kit";
  const uint32_t rate = 22050;
  struct Hit {
    const char* name;
    Signal signal;
    uint8_t key;
  };
  // The keys follow the General MIDI percussion map. The two hi-hats differ only in decay: 60
  // fades almost completely within the 0.12 seconds, 14 only to about a fifth.
  std::vector<Hit> hits = {{"Kick 808ish", kick(rate), 36},
                           {"Snare Tight", snare(rate), 38},
                           {"Clap Room", clap(rate), 39},
                           {"HiHat Closed", hihat(rate, 60.0), 42},
                           {"HiHat Open", hihat(rate, 14.0), 46}};
  SamplebankDesc bank;
  bank.name = "Studio Kit";
  bank.params.midiChannel = 10;
  bank.params.leftRate = rate;
  for (const Hit& hit : hits) {
    volume.addWaveform(hit.name, rate, normalized(hit.signal, 0.9));
    volume.addSample(voiceSample(hit.name, rate, hit.key));
    bank.members.push_back(hit.name);
  }
  volume.addSamplebank(bank);

  ProgramDesc program;
  program.name = "Kit Program";
  program.programName = "KIT 01";
  program.level = 120;
  program.transpose = 0;
  program.lfoTempo = 120;
  program.assignments = {{"Studio Kit", TypeSamplebank, 9, 0}, {"Clap Room", TypeSample, 10, 0}};
  program.effects[0] = {48, 48, {}};  // Room
  program.effects[2] = {83, 16, {}};  // Low Pass Filter (A4000/A5000), 3Band Eq (A3000)
  volume.addProgram(program);
  return volume;
}

void usage() {
  std::fprintf(stderr,
               "usage: make-demo-disk OUT.bin\n"
               "       make-demo-disk --archive OUT.a3k\n");
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // This form is tested first because the check below rejects a first argument that begins with
    // a dash. "--archive" without a file name therefore ends in the usage text and exit code 2.
    if (argc == 3 && std::string(argv[1]) == "--archive") {
      Archive archive = archiveFromVolume(studioKit(), "Studio Kit\r\nA small synthesized drum kit.\r\n");
      ArchiveReport report = writeArchive(archive, argv[2]);
      std::printf("wrote %s: %zu records, %llu bytes\n", argv[2], report.records.size(),
                  static_cast<unsigned long long>(report.fileBytes));
      return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
      usage();
      return 2;
    }
    Disk disk;
    Partition synths;
    synths.name = "SYNTHS";
    addVolumes(synths, {softPads(), plucksAndBells()});
    Partition drums;
    drums.name = "DRUMS";
    addVolumes(drums, {studioKit()});
    // The list copies both partitions, so their volumes have to be added before this point.
    disk.partitions = {synths, drums};
    DiskReport report = writeDisk(disk, argv[1]);
    std::printf("wrote %s: %zu partitions, %llu bytes\n", argv[1], report.partitions.size(),
                static_cast<unsigned long long>(report.imageBytes));
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-demo-disk: %s\n", error.what());
    return 1;
  }
}
