// SPDX-License-Identifier: MIT
// make-bench-media: writes the media the benchmarks run on into a folder, and prints one
// "key<TAB>value" line per fact the benchmark script needs (file names, node paths, the
// largest sample's waveform data).
//
//   big.bin           a 1 GiB disk, all but 2 MB of it generated audio in long stereo samples
//   fragmented.bin    one stereo sample of two 50 MB waveforms, each in 200 pieces placed out
//                     of order; fragmented.raw holds the same audio as big-endian 16-bit stereo
//   archive.a3k       a volume archive of about 200 MB: a few large waveforms and samples
//   aliased.a3k       a hostile archive of 40 MB: 25 waveform records whose lengths all reach
//                     over the same stored audio, and a samplebank of the 25 samples naming
//                     them: 1 GB of audio for an instrument export to read
//   files-2000.bin    two partitions of several volumes with 2,000 small files in all
//   files-20000.bin   the same with 20,000 files
//   samples-20000.bin one volume whose Samples folder holds 20,000 small samples (five to a
//                     waveform)
//   shelf/            a shelf of 16 disks of 100 MB each, in two folders: eight stereo samples
//                     of 6.25 MB waveforms on each, every disk's audio its own
//
// Everything is computed: the same run always writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/media/testmedia.h"

using namespace testmedia;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kRate = 44100;
constexpr uint64_t kWaveformHeader = 512;

// ---- generated audio ----

// A cheap, stateless tone: two sines from a table and a little hashed noise, so any frame
// can be computed on its own (the builder asks for arbitrary ranges).
class Tone {
 public:
  Tone(double frequency, double second, uint32_t seed)
      : step1_(phaseStep(frequency)), step2_(phaseStep(second)), seed_(seed) {
    static const std::vector<int16_t> table = sineTable();
    table_ = &table;
  }

  int16_t frame(uint64_t i) const {
    int a = (*table_)[(i * step1_ >> 20) & (kTableSize - 1)];
    int b = (*table_)[(i * step2_ >> 20) & (kTableSize - 1)];
    int noise = int(hash(i ^ seed_) & 0x7FF) - 0x400;
    return static_cast<int16_t>(a / 2 + b / 4 + noise);
  }

  FrameGenerator generator() const {
    Tone tone = *this;
    return [tone](uint64_t first, int16_t* out, size_t count) {
      for (size_t k = 0; k < count; ++k) out[k] = tone.frame(first + k);
    };
  }

 private:
  static constexpr size_t kTableSize = 4096;

  static uint64_t phaseStep(double frequency) {
    return static_cast<uint64_t>(frequency / kRate * kTableSize * (1 << 20));
  }
  static std::vector<int16_t> sineTable() {
    std::vector<int16_t> table(kTableSize);
    for (size_t i = 0; i < kTableSize; ++i)
      table[i] = static_cast<int16_t>(std::lround(std::sin(2 * kPi * i / kTableSize) * 30000));
    return table;
  }
  static uint64_t hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
  }

  uint64_t step1_, step2_;
  uint32_t seed_;
  const std::vector<int16_t>* table_;
};

Tone toneFor(uint32_t n) { return Tone(110.0 * (1 + n % 7), 331.0 + 17 * n, 0x9E37u * (n + 1)); }

Content longWaveform(const std::string& name, uint64_t frames, const Tone& tone) {
  return waveformContent(name, kRate, frames, tone.generator());
}

std::string numbered(const char* prefix, unsigned n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%05u", prefix, n);
  return text;
}

// A stereo sample of waveforms L<number> and R<number>, their tones those of `toneNumber`.
void addLongStereo(Volume& volume, const std::string& sample, unsigned number, uint64_t frames, unsigned toneNumber) {
  const std::string left = numbered("L", number), right = numbered("R", number);
  volume.addWaveform(left, longWaveform(left, frames, toneFor(2 * toneNumber)));
  volume.addWaveform(right, longWaveform(right, frames, toneFor(2 * toneNumber + 1)));
  volume.addSample(stereoSample(sample, left, right, kRate));
}

// ---- the media ----

struct Facts {
  std::vector<std::pair<std::string, std::string>> lines;
  void add(const std::string& key, const std::string& value) { lines.emplace_back(key, value); }
  void add(const std::string& key, uint64_t value) { add(key, std::to_string(value)); }
};

// Four stereo samples of two long waveforms each fill all but the last 2 MB of 1 GiB, which
// stay sparse: a copy with cp moves nearly as many real bytes as the tool's save.
void writeBigDisk(const std::string& dir, Facts& facts) {
  constexpr uint64_t kImageBytes = uint64_t(1) << 30;
  constexpr uint64_t kFrames = 67000000;  // 134 MB per waveform, 1072 MB in all
  Volume volume("LONG");
  for (unsigned s = 0; s < 4; ++s) {
    addLongStereo(volume, numbered("Long", s), s, kFrames, s);
  }
  Disk disk;
  disk.partitions.resize(1);
  disk.partitions[0].name = "BIG";
  addVolumes(disk.partitions[0], {volume});
  disk.imageBytes = kImageBytes;
  DiskReport report = writeDisk(disk, dir + "/big.bin");
  const PartitionReport& partition = report.partitions[0];
  if (report.imageBytes != kImageBytes || partition.start + partition.size > kImageBytes)
    throw std::runtime_error("the big disk does not fit 1 GiB");
  facts.add("big", "big.bin");
  facts.add("big_largest_sample_data", 2 * 2 * kFrames);
}

// A permutation of 0..count-1 from a fixed-seed shuffle: pieces land out of order.
std::vector<size_t> shuffled(size_t count, uint64_t seed) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  for (size_t i = count - 1; i > 0; --i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    std::swap(order[i], order[(seed >> 33) % (i + 1)]);
  }
  return order;
}

ExtentLayout fragmented(unsigned pieces, uint64_t seed) {
  ExtentLayout layout = ExtentLayout::even(pieces);
  layout.placement = shuffled(pieces, seed);
  layout.gapBlocks = 1;  // pieces never touch, so no read runs from one into the next
  return layout;
}

// The same audio as the stereo sample, as sox reads it: big-endian 16-bit frames, left then right.
void writeRawStereo(const std::string& path, uint64_t frames, const Tone& left, const Tone& right) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) throw std::runtime_error("cannot create " + path);
  std::vector<uint8_t> chunk;
  constexpr uint64_t kChunkFrames = 1 << 16;
  for (uint64_t first = 0; first < frames; first += kChunkFrames) {
    const uint64_t count = std::min(kChunkFrames, frames - first);
    chunk.resize(4 * count);
    for (uint64_t k = 0; k < count; ++k) {
      const uint16_t l = static_cast<uint16_t>(left.frame(first + k));
      const uint16_t r = static_cast<uint16_t>(right.frame(first + k));
      chunk[4 * k] = uint8_t(l >> 8);
      chunk[4 * k + 1] = uint8_t(l);
      chunk[4 * k + 2] = uint8_t(r >> 8);
      chunk[4 * k + 3] = uint8_t(r);
    }
    if (std::fwrite(chunk.data(), 1, chunk.size(), file.get()) != chunk.size())
      throw std::runtime_error("cannot write " + path);
  }
  if (std::fclose(file.release()) != 0) throw std::runtime_error("cannot write " + path);
}

void writeFragmentedDisk(const std::string& dir, Facts& facts) {
  constexpr uint64_t kFrames = 25000000;  // 50 MB per waveform
  constexpr unsigned kPieces = 200;
  const Tone left = toneFor(20), right = toneFor(21);
  Volume volume("FRAG");
  volume.addWaveform("Frag L", longWaveform("Frag L", kFrames, left)).layout = fragmented(kPieces, 1);
  volume.addWaveform("Frag R", longWaveform("Frag R", kFrames, right)).layout = fragmented(kPieces, 2);
  volume.addSample(stereoSample("Frag", "Frag L", "Frag R", kRate));
  Disk disk;
  disk.partitions.resize(1);
  disk.partitions[0].name = "FRAGMENTS";
  addVolumes(disk.partitions[0], {volume});
  writeDisk(disk, dir + "/fragmented.bin");
  writeRawStereo(dir + "/fragmented.raw", kFrames, left, right);
  facts.add("fragmented", "fragmented.bin");
  facts.add("fragmented_raw", "fragmented.raw");
  facts.add("fragmented_sample", "A/FRAG/Samples/Frag");
  facts.add("fragmented_sample_data", 2 * 2 * kFrames);
}

// Where the archive builder puts each record's bytes: after the table, in record order.
std::vector<uint64_t> dataOffsets(const Archive& archive) {
  uint64_t at = archive.tableOffset;
  for (const ArchiveRecord& record : archive.records) at += record.nameFieldSize + 15;
  std::vector<uint64_t> offsets;
  for (const ArchiveRecord& record : archive.records) {
    offsets.push_back(at);
    at += record.content.size();
  }
  return offsets;
}

// A record with one extent whose bytes start at a multiple of 16 MiB holds the five bytes
// that end a fixed block inside its own block; lengthening the information text moves
// every stored file off such offsets.
void keepOffsetsOff16MiB(Archive& archive, std::string& infoText) {
  constexpr uint64_t k16MiB = uint64_t(16) << 20;
  for (;;) {
    std::vector<uint64_t> offsets = dataOffsets(archive);
    if (std::none_of(offsets.begin(), offsets.end(), [](uint64_t at) { return at % k16MiB == 0; })) return;
    infoText += "\r\n";
    archive.records[0].content = Bytes(infoText.begin(), infoText.end());
  }
}

void writeArchiveMedium(const std::string& dir, Facts& facts) {
  constexpr uint64_t kLongFrames = 24500000;  // 49 MB per waveform
  constexpr uint64_t kShortFrames = 100000;
  Volume volume("ARCHIVED");
  for (unsigned s = 0; s < 2; ++s) {
    std::string left = numbered("AL", s), right = numbered("AR", s);
    volume.addWaveform(left, longWaveform(left, kLongFrames, toneFor(30 + 2 * s)));
    volume.addWaveform(right, longWaveform(right, kLongFrames, toneFor(31 + 2 * s)));
    volume.addSample(stereoSample(numbered("Pair", s), left, right, kRate));
  }
  for (unsigned n = 0; n < 20; ++n) {
    std::string name = numbered("Hit", n);
    volume.addWaveform(name, longWaveform(name, kShortFrames, toneFor(40 + n)));
    volume.addSample(monoSample(name, name, kRate));
  }
  std::string infoText = "Benchmark archive\r\n";
  Archive archive = archiveFromVolume(volume, infoText);
  keepOffsetsOff16MiB(archive, infoText);
  writeArchive(archive, dir + "/archive.a3k");
  facts.add("archive", "archive.a3k");
  facts.add("archive_largest_sample_data", 2 * 2 * kLongFrames);
}

// The waveforms' files are stored one after the other, the last one holding the audio; each
// record's length reaches to the end of the last one, so that every waveform, its own header
// first, holds the same 40 MB.
void writeAliasedArchive(const std::string& dir, Facts& facts) {
  constexpr uint64_t kFrames = 20000000;  // 40 MB
  constexpr unsigned kAliases = 25;
  Volume volume("ALIASED");
  SamplebankDesc bank;
  bank.name = "Bank";
  for (unsigned n = 0; n < kAliases; ++n) {
    const std::string name = numbered("W", n);
    volume.addWaveform(name, longWaveform(name, n + 1 == kAliases ? kFrames : 0, toneFor(50)));
    volume.addSample(monoSample(numbered("S", n), name, kRate));
    bank.members.push_back(numbered("S", n));
  }
  volume.addSamplebank(bank);
  std::string infoText = "Aliased archive\r\n";
  Archive archive = archiveFromVolume(volume, infoText);
  keepOffsetsOff16MiB(archive, infoText);
  const std::vector<uint64_t> offsets = dataOffsets(archive);
  auto recordOf = [&](unsigned n) {
    const std::string name = recordName("ALIASED", "SMPL", numbered("W", n));
    return size_t(std::find_if(archive.records.begin(), archive.records.end(),
                               [&](const ArchiveRecord& r) { return r.name == name; }) -
                  archive.records.begin());
  };
  const size_t last = recordOf(kAliases - 1);
  const uint64_t end = offsets.at(last) + archive.records.at(last).content.size();
  for (unsigned n = 0; n + 1 < kAliases; ++n) archive.records.at(recordOf(n)).length = uint32_t(end - offsets.at(recordOf(n)));
  writeArchive(archive, dir + "/aliased.a3k");
  facts.add("aliased", "aliased.a3k");
  facts.add("aliased_bank", "Vol: 'ALIASED'/Samplebanks/Bank");
  facts.add("aliased_largest_sample_data", end - offsets.at(recordOf(0)) - kWaveformHeader);
}

// Two partitions of five volumes, each volume a run of small mono samples with their waveforms.
void writeManyFilesDisk(const std::string& dir, unsigned fileCount, Facts& facts) {
  constexpr unsigned kPartitions = 2, kVolumesPerPartition = 5;
  constexpr uint64_t kFrames = 1000;
  const unsigned pairsPerVolume = fileCount / 2 / (kPartitions * kVolumesPerPartition);
  Disk disk;
  disk.partitions.resize(kPartitions);
  unsigned n = 0;
  for (unsigned p = 0; p < kPartitions; ++p) {
    disk.partitions[p].name = numbered("PART", p);
    std::vector<Volume> volumes;
    for (unsigned v = 0; v < kVolumesPerPartition; ++v) {
      Volume volume(numbered("VOL", p * kVolumesPerPartition + v));
      for (unsigned k = 0; k < pairsPerVolume; ++k, ++n) {
        std::string name = numbered("W", n);
        volume.addWaveform(name, longWaveform(name, kFrames, toneFor(n)));
        volume.addSample(monoSample(numbered("S", n), name, kRate));
      }
      volumes.push_back(std::move(volume));
    }
    addVolumes(disk.partitions[p], volumes);
  }
  const std::string name = "files-" + std::to_string(fileCount) + ".bin";
  writeDisk(disk, dir + "/" + name);
  facts.add("files_" + std::to_string(fileCount), name);
  facts.add("files_" + std::to_string(fileCount) + "_count", uint64_t(2) * n);
}

// One partition, one volume: every sample lands in the same Samples folder, the largest folder
// a user is likely to open in the window. Five samples share each waveform, which keeps the
// partition below 37 MiB: a file starting at block 0x9400 there has its block number taken for
// a data entry's tag by the entry-table scan (it finds entries by their tag at any 2-byte
// boundary), the entry indexes shift, and the partition reads as damaged.
void writeOneFolderDisk(const std::string& dir, Facts& facts) {
  constexpr unsigned kSamples = 20000, kSamplesPerWaveform = 5;
  constexpr uint64_t kFrames = 1000;
  Volume volume("MANY SAMPLES");
  for (unsigned n = 0; n < kSamples; ++n) {
    std::string waveform = numbered("W", n / kSamplesPerWaveform);
    if (n % kSamplesPerWaveform == 0) volume.addWaveform(waveform, longWaveform(waveform, kFrames, toneFor(n)));
    volume.addSample(monoSample(numbered("S", n), waveform, kRate));
  }
  Disk disk;
  disk.partitions.resize(1);
  disk.partitions[0].name = "ONE FOLDER";
  addVolumes(disk.partitions[0], {volume});
  writeDisk(disk, dir + "/samples-20000.bin");
  facts.add("samples_20000", "samples-20000.bin");
  facts.add("samples_20000_folder", "A/MANY SAMPLES/Samples");
  facts.add("samples_20000_count", kSamples);
}

// The shelf an export of many media runs on: eight disks in shelf/ and eight in shelf/more/.
void writeShelf(const std::string& dir, Facts& facts) {
  constexpr unsigned kMedia = 16, kSamplesPerMedium = 8;
  constexpr uint64_t kFrames = 3125000;  // 6.25 MB per waveform, 100 MB per disk
  for (unsigned m = 0; m < kMedia; ++m) {
    Volume volume(numbered("SHELF", m));
    for (unsigned s = 0; s < kSamplesPerMedium; ++s) {
      addLongStereo(volume, numbered("S", s), s, kFrames, m * kSamplesPerMedium + s);
    }
    Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = "SHELF";
    addVolumes(disk.partitions[0], {volume});
    writeDisk(disk, dir + (m < kMedia / 2 ? "/shelf/" : "/shelf/more/") + numbered("disk", m) + ".bin");
  }
  facts.add("shelf", "shelf");
  facts.add("shelf_media", kMedia);
  facts.add("shelf_bytes", uint64_t(kMedia) * kSamplesPerMedium * 2 * 2 * kFrames);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-bench-media OUTDIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  try {
    std::filesystem::create_directories(dir + "/shelf/more");
    Facts facts;
    writeBigDisk(dir, facts);
    writeFragmentedDisk(dir, facts);
    writeArchiveMedium(dir, facts);
    writeAliasedArchive(dir, facts);
    writeManyFilesDisk(dir, 2000, facts);
    writeManyFilesDisk(dir, 20000, facts);
    writeOneFolderDisk(dir, facts);
    writeShelf(dir, facts);
    for (const auto& [key, value] : facts.lines) std::printf("%s\t%s\n", key.c_str(), value.c_str());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "make-bench-media: %s\n", error.what());
    return 1;
  }
  return 0;
}
