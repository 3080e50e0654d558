// SPDX-License-Identifier: MIT
// Writes the seed corpora of the fuzzers: a few small, valid disk images, archives and CD
// images that cover every file type and extent layout, and manifests of new media packed with
// the files they name: audio files and this program's own SFZ and SoundFont exports of a seed.
//   make-fuzz-seeds DISK_SEED_DIR ARCHIVE_SEED_DIR CD_SEED_DIR MANIFEST_SEED_DIR

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sndfile.h>

#include "browse/instrument_export.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "tests/media/cd_builder.h"
#include "tests/media/floppy_builder.h"
#include "tests/media/testmedia.h"

using namespace testmedia;

namespace {

std::vector<int16_t> tone(size_t frames, double step) {
    std::vector<int16_t> out(frames);
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t(8000 * std::sin(double(i) * step));
    return out;
}

// One volume with every file type: mono and stereo samples, a samplebank, a plain and an
// extended program with assignments to both, and a sequence.
Volume everyFileType(const std::string& name, uint32_t waveformHeader = 512) {
    Volume volume{name};
    volume.waveformHeaderLength = waveformHeader;
    volume.addWaveform("Mono", 22050, tone(40, 0.3));
    volume.addWaveform("Left", 44100, tone(48, 0.2));
    volume.addWaveform("Right", 44100, tone(48, 0.25));
    SampleDesc mono{"MonoS", "Mono", ""};
    mono.params.loopMode = 2;
    volume.addSample(mono);
    SampleDesc stereo{"StereoS", "Left", "Right"};
    stereo.params.rightRate = 44100;
    stereo.params.midiChannel = 5;
    volume.addSample(stereo);
    volume.addSamplebank({"Bank", {"MonoS", "StereoS"}});
    ProgramDesc program{"Prog", "PROGRAM1"};
    program.assignments = {{"MonoS", TypeSample, 0}, {"Bank", TypeSamplebank, -1}};
    program.effects[0] = {5, 5, {}};
    volume.addProgram(program);
    ProgramDesc extended{"ProgX", "EXTENDED"};
    extended.extended = true;
    extended.assignments = {{"StereoS", TypeSample, 16}};
    volume.addProgram(extended);
    volume.addSequence("Song", Bytes(24, 0x42));
    return volume;
}

// The same files laid out in every extent shape: split, more than four extents through an
// extent block, placed in reverse order, and entries off the 72-byte stride.
Volume fragmented(const std::string& name) {
    Volume volume = everyFileType(name);
    unsigned shape = 0;
    for (Category& category : volume.categories) {
        for (VolumeFile& file : category.files) {
            switch (shape++ % 4) {
                case 0: file.layout = ExtentLayout::splitAt(40); break;
                case 1: file.layout = ExtentLayout::even(6); break;
                case 2: file.layout = ExtentLayout::even(3).reversed(); break;
                default: file.tag = TagFileAlt; break;
            }
        }
    }
    return volume;
}

// A DOS floppy of the same files, cut after the clusters they use: the file system's own
// structures come first, and a fuzzer does better on 40 KB than on 1.44 MB.
void writeFloppySeed(const std::string& path) {
    Floppy floppy = floppyFromVolume(everyFileType("Floppy", kFloppyWaveformHeader));
    FloppyReport report;
    Bytes image = buildFloppy(floppy, &report);
    uint64_t end = 0;
    for (const FloppyFileReport& file : report.files)
        for (uint16_t cluster : file.clusters) end = std::max<uint64_t>(end, 33 * 512 + uint64_t(cluster - 1) * 512);
    image.resize(end);
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(image.data(), 1, image.size(), out) != image.size()) throw std::runtime_error("cannot write " + path);
    std::fclose(out);
}

// The plain seed as CD sectors, raw mode 1 and mode 2 with music before the data, and
// their sheets; the sheets name files the fuzzer's input never has beside it, so they
// exercise the sheet reader alone.
void writeCdSeeds(const Disk& disk, const std::string& diskDir) {
    const Bytes plain = buildDisk(disk);
    writeCdImage(plain, CdKind::Mode1Cue, diskDir + "/cd-mode1");
    writeCdImage(plain, CdKind::Mode2Cue, diskDir + "/cd-mode2", CdOptions{4, 3});
    writeCdImage(plain, CdKind::CloneCd, diskDir + "/cd-clone", CdOptions{2, 0});
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The CD fuzzer's input: the sheet, a NUL byte, then the data file the sheet names.
void writeCdInputSeeds(const Disk& disk, const std::string& cdDir) {
    const Bytes plain = buildDisk(disk);
    const std::string scratch = cdDir + "/scratch";
    std::filesystem::create_directories(scratch);
    const struct {
        CdKind kind;
        CdOptions options;
        const char* name;
    } images[] = {{CdKind::Mode1Cue, {}, "mode1.cd"},
                  {CdKind::Mode2Cue, {4, 3}, "mode2-after-music.cd"},
                  {CdKind::CloneCd, {2, 0}, "clone.cd"}};
    for (const auto& image : images) {
        const CdFiles files = writeCdImage(plain, image.kind, scratch + "/disc", image.options);
        const std::string input = fileText(files.sheet) + '\0' + fileText(files.data);
        std::ofstream out(cdDir + "/" + image.name, std::ios::binary);
        if (!out.write(input.data(), std::streamsize(input.size()))) throw std::runtime_error("cannot write " + cdDir);
    }
    std::filesystem::remove_all(scratch);
}

// ---- manifests with their files ----

// A short tone in `format` (libsndfile's major format and subtype), with a root key and loop in
// its instrument chunk where the format holds one.
std::string audioFile(const std::string& path, int format, int channels) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = 44100;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    SF_INSTRUMENT instrument{};
    instrument.basenote = 64;
    instrument.velocity_hi = 127;
    instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0] = {SF_LOOP_FORWARD, 40, 160, 0};
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
    const std::vector<int16_t> frames = tone(200 * size_t(channels), 0.21);
    sf_writef_short(file, frames.data(), 200);
    sf_close(file);
    return fileText(path);
}

// The fuzzer's input: the manifest, then each file as "\n@@ NAME\n" and its bytes.
void writePacked(const std::string& path, const std::string& manifest,
                 const std::vector<std::pair<std::string, std::string>>& files) {
    std::string input = manifest;
    for (const auto& [name, bytes] : files) input += "\n@@ " + name + "\n" + bytes;
    std::ofstream out(path, std::ios::binary);
    if (!out.write(input.data(), std::streamsize(input.size()))) throw std::runtime_error("cannot write " + path);
}

// The files an export wrote, by their names relative to `folder`.
std::vector<std::pair<std::string, std::string>> filesBelow(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.emplace_back(std::filesystem::relative(entry.path(), folder).string(), fileText(entry.path().string()));
    std::sort(files.begin(), files.end());
    return files;
}

// This program's SFZ and SoundFont exports of a sample, the samplebank and a program of the seed
// disk, each in a folder of its own below `scratch`.
void exportInstruments(const std::string& disk, const std::string& scratch) {
    zeth::YamahaAxkDisk opened;
    if (opened.openImage(disk.c_str()) != 0) throw std::runtime_error("cannot open " + disk);
    zeth::YamahaAxkVolume& volume = *opened.partition(0)->volume(0);
    volume.load();
    const struct {
        zeth::YamahaAxkFile* file;
        const char* name;
    } exports[] = {{volume.samplesByName.at("StereoS"), "sample"},
                   {volume.samplebanksByName.at("Bank"), "bank"},
                   {volume.programs.at(0), "program"}};
    for (const auto& each : exports) {
        for (zeth::InstrumentFormat format : {zeth::InstrumentFormat::Sfz, zeth::InstrumentFormat::SoundFont}) {
            const std::string folder = scratch + "/" + each.name + zeth::instrumentExtension(format);
            std::filesystem::create_directories(folder);
            const auto exported =
                zeth::exportInstrument(*each.file, format, folder + "/" + each.name + zeth::instrumentExtension(format));
            if (!exported.ok()) throw std::runtime_error("cannot export " + std::string(each.name) + ": " + exported.message);
        }
    }
}

void writeManifestSeeds(const std::string& disk, const std::string& manifestDir) {
    const std::string scratch = manifestDir + "/scratch";
    std::filesystem::create_directories(scratch);
    const std::vector<std::pair<std::string, std::string>> audio = {
        {"a.wav", audioFile(scratch + "/a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1)},
        {"b.aiff", audioFile(scratch + "/b.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2)},
        {"c.flac", audioFile(scratch + "/c.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1)}};
    std::vector<std::pair<std::string, std::string>> withDisk = audio;
    withDisk.emplace_back("old.img", fileText(disk));
    writePacked(manifestDir + "/disk-audio-and-copies.manifest", R"({ "size": "2M", "partitions": [
  { "name": "NEW", "volumes": [
    { "name": "Sounds", "items": [ { "audio": "a.wav" },
      { "audio": "b.aiff", "name": "Stereo pad with a long name", "key": 60, "fine": -3,
        "loop": { "start": 10, "length": 100, "mode": 1 } },
      { "audio": "c.flac", "name": "a" } ] },
    { "name": "Copies", "items": [ { "copy": "old.img", "path": "SEED/Every/Programs/PROGRAM1" },
      { "copy": "old.img", "path": "SEED/Every/Samples/StereoS" } ] } ] },
  { "name": "WHOLE", "size": "1M", "volumes": [ { "name": "Every", "items": [ { "copy": "old.img", "path": "SEED/Every" } ] } ] } ] })",
                withDisk);
    writePacked(manifestDir + "/floppy-audio.manifest", R"({ "name": "FLOPPY", "items": [ { "audio": "a.wav" },
  { "audio": "b.aiff", "loop": { "start": 0, "length": 150 } }, { "audio": "c.flac", "key": 72 },
  { "copy": "old.img", "path": "SEED/Every/Samples/StereoS" } ] })",
                withDisk);
    exportInstruments(disk, scratch + "/instruments");
    for (const char* name : {"sample", "bank", "program"}) {
        for (const char* extension : {".sfz", ".sf2"}) {
            const std::string instrument = std::string(name) + extension;
            const std::string items = std::string("[ { \"instrument\": \"") + instrument + "\" }, { \"instrument\": \"" +
                                      instrument + "\", \"program\": true" +
                                      (extension == std::string(".sf2") ? ", \"preset\": 0" : "") + " } ]";
            writePacked(manifestDir + "/disk-" + name + "-" + (extension + 1) + ".manifest",
                        R"({ "partitions": [ { "name": "INSTR", "volumes": [ { "name": "V", "items": )" + items + " } ] } ] }",
                        filesBelow(scratch + "/instruments/" + instrument));
            writePacked(manifestDir + "/floppy-" + name + "-" + (extension + 1) + ".manifest",
                        R"({ "name": "INSTR", "items": [ { "instrument": ")" + instrument + "\" } ] }",
                        filesBelow(scratch + "/instruments/" + instrument));
        }
    }
    std::filesystem::remove_all(scratch);
}

void writeSeeds(const std::string& diskDir, const std::string& archiveDir, const std::string& cdDir) {
    Disk plain;
    plain.partitions.resize(1);
    plain.partitions[0].name = "SEED";
    addVolumes(plain.partitions[0], {everyFileType("Every")});
    writeDisk(plain, diskDir + "/plain.bin");
    writeCdSeeds(plain, diskDir);
    writeCdInputSeeds(plain, cdDir);

    Disk layouts;
    layouts.partitions.resize(2);
    layouts.partitions[0].name = "FRAG";
    layouts.partitions[1].name = "SECOND";
    layouts.partitions[1].slot = 3;
    addVolumes(layouts.partitions[0], {fragmented("Frag")});
    addVolumes(layouts.partitions[1], {everyFileType("Other"), Volume{"Empty"}});
    layouts.partitions[0].entries[3].paddingBefore = 2;
    writeDisk(layouts, diskDir + "/layouts.bin");

    writeArchive(archiveFromVolume(everyFileType("Every"), "Seed archive\r\n"), archiveDir + "/every.a3k");
    writeFloppySeed(diskDir + "/floppy.ima");
    writeArchive(archiveFromVolume(Volume{"Empty"}, "Only the information text"), archiveDir + "/info-only.a3k");

    // Damage that costs only what it touches: a copy cut off half-way, a directory record
    // naming no entry, an archive entry and an information text whose lengths leave the file.
    const std::string cut = diskDir + "/cut.bin";
    writeDisk(layouts, cut);
    writeDamage(cut, {{}, buildDisk(layouts).size() / 2});
    Disk orphan = plain;
    orphan.partitions[0].entries[2].content =
        directoryBytes({selfRecord(2, "SMPL"), parentRecord(1, "Every"), childRecord(5, 0xf2, "Lost")});
    writeDisk(orphan, diskDir + "/orphan-record.bin");
    Archive outside = archiveFromVolume(everyFileType("Every"), "Seed archive\r\n");
    outside.records[0].length = 0x7fffffff;
    outside.records[2].length = 0x7fffffff;
    writeArchive(outside, archiveDir + "/outside.a3k");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make-fuzz-seeds DISK_SEED_DIR ARCHIVE_SEED_DIR CD_SEED_DIR MANIFEST_SEED_DIR\n");
        return 2;
    }
    try {
        writeSeeds(argv[1], argv[2], argv[3]);
        writeManifestSeeds(std::string(argv[1]) + "/plain.bin", argv[4]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make-fuzz-seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}
