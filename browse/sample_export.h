// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browse/instrument_export.h"
#include "browse/browse_result.h"

namespace zeth {

class BrowseNode;
class OpenedMedium;
class YamahaAxkDisk;
class YamahaAxkPartition;
class Pcm;
class StagedOutput;
class YamahaAxkSample;
class YamahaAxkVolume;

// Writes one sample as a WAV file the way the window's "Export as .wav" does, from its audio in
// memory (that the sample holds, or a copy for the export alone), through a StagedOutput: an
// output that is a file an open medium reads is refused with its sentence. Fails with "Could
// not write '<path>': <reason>" when the file was not written (a file it would replace stays as
// it was), as damaged with the sentence naming the sample when its data cannot be read, and
// with the sentence of unplayableRateProblem when its rate is none a player takes (nothing is
// written). Done, the value says why the sample's loop was left out of the file (the file is
// still written), or is empty. `heldAudio`, when given, is the sample's audio already read, and
// nothing of it is read again.
Outcome<std::string> writeSampleWav(YamahaAxkSample& sample, const std::string& outPath,
                                    std::shared_ptr<const Pcm> heldAudio = nullptr);

// A sample's WAV file made from its audio already held in memory, so that the file may be
// written on another thread: prepared on the thread that owns the medium (the output opened,
// and the pitch and loop taken from the sample's parameters there), then written on any thread,
// touching nothing of the medium.
class HeldSampleWav {
public:
    // `audio` is the sample's, held (never null); `output` is open (see openOutput), or null for
    // a group's member (see writeInto). Fails as damaged with the sentence naming the sample
    // when the sample's parameters cannot be read, or with the sentence of
    // unplayableRateProblem when its rate is none a player takes (the output is then given up).
    static Outcome<std::unique_ptr<HeldSampleWav>> prepare(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio,
                                                           std::unique_ptr<StagedOutput> output);
    ~HeldSampleWav();
    HeldSampleWav(const HeldSampleWav&) = delete;
    HeldSampleWav& operator=(const HeldSampleWav&) = delete;

    // On any thread, once: writes the file and commits it, or leaves none (and the file it would
    // replace as it was) when it fails or `stop` is set while it writes ("Could not write
    // '<path>': <reason>"; a stopped write fails without a reason).
    BrowseResult write(const std::atomic<bool>& stop);
    // Writes into `member` of a group instead, which the group commits with the others.
    void writeInto(StagedOutput& member) { target = &member; }
    // How much of the file is written, 0 to 1; read on any thread while it writes.
    double fractionWritten() const;
    const std::string& path() const { return target->path(); }
    // Why the sample's loop was left out of the file, or empty.
    const std::string& droppedLoop() const;

private:
    HeldSampleWav(std::shared_ptr<const Pcm> audio, std::unique_ptr<StagedOutput> output);

    std::shared_ptr<const Pcm> audio;
    std::unique_ptr<StagedOutput> output;  // null for a group's member
    StagedOutput* target;                  // where the file is written
    struct Exporter;
    std::unique_ptr<Exporter> exporter;
    const uint64_t dataBytes;
    std::atomic<uint64_t> bytesWritten{0};
};

// Bytes of the sample's waveforms that lie in blocks the medium could not read (so far): an
// export gives them as zeros.
uint64_t unreadableBytesOf(YamahaAxkSample& sample);

// "<n> byte(s) of '<name>' could not be read and were written as zeros.", or an empty string
// when every byte of the sample was read.
std::string unreadableSampleWarning(YamahaAxkSample& sample);

// A name from the medium as one component of a file path: trailing spaces (the padding of
// names on real media) are dropped, '/' and control bytes become '_', and names a file system
// reserves ("", ".", "..") get a leading '_'.
std::string fileNameFor(const std::string& name);
// The characters every file system and every instrument player takes in a file name.
bool isPortableFileCharacter(unsigned char c);
// fileNameFor with every other character (a byte of 0x80 or more, '\\', ':', '"', ...) as '_':
// the name of a WAV file an instrument file names.
std::string portableFileNameFor(const std::string& name);

// Every sample of a medium written as WAV files into a folder:
// OUTDIR/<letter> - <partition name>/<volume name>/<sample name>.wav for a disk,
// OUTDIR/<volume name>/<sample name>.wav for an archive; a second file of the same name gets
// " (2)", and so on. Damaged parts are skipped and reported; the others are still written.
class BatchExport {
public:
    struct Job {
        YamahaAxkSample* sample;
        std::string folder;
        std::string path;
    };
    // What writing one job did: done, with the notes of a file written but not whole (a loop
    // left out, values clamped); damaged when its data could not be read, failed when the file
    // could not be written, each with its sentence.
    using JobOutcome = zeth::Outcome<std::vector<std::string>>;
    // A samplebank or program written as an instrument beside the volume's WAV files, or the
    // whole volume as one SoundFont bank (`file` then null).
    struct InstrumentJob {
        YamahaAxkFile* file;
        std::string folder;
        std::string path;
        YamahaAxkVolume* bank = nullptr;
    };

    // With `instruments`, every samplebank and program of each whole volume gathered is also
    // written as an instrument of that format.
    BatchExport(std::string mediumPath, std::string outDir,
                std::optional<InstrumentFormat> instruments = std::nullopt);

    // With SoundFont instruments: one SoundFont per volume, "<volume name>.sf2" in its folder,
    // its programs and samplebanks its presets (see soundFontBankOf), instead of one file each.
    void writeInstrumentsAsBanks() { banks = true; }

    // Finds the samples to write; parts that cannot be read are noted in problems().
    void gatherMedium(OpenedMedium& medium);
    // The samples below one node of a medium's tree (a disk, partition, volume, category
    // folder, samplebank or program), each at the very path gatherMedium gives it, so that
    // exporting part of a medium writes a part of what exporting all of it writes. A sample
    // reached twice (through two programs) is written once; other nodes give no samples.
    void gatherNode(BrowseNode& node);

    const std::vector<Job>& jobs() const { return gathered; }
    const std::vector<InstrumentJob>& instrumentJobs() const { return gatheredInstruments; }
    const std::vector<std::string>& problems() const { return gatherProblems; }
    // Samples a volume lists but whose files could not be read: found, and skipped as damaged.
    size_t unreadableSamples() const { return samplesNotRead; }
    // Parts of the medium (partitions, volumes, directories) that could not be walked, so the
    // samples they hold are not known.
    size_t unreadableParts() const { return partsNotWalked; }

    // Every file written so far by writeJob and writeInstrumentJob, in the order written.
    const std::vector<std::string>& filesWritten() const { return writtenFiles; }

    // Writes job `index`, making its folders.
    JobOutcome writeJob(size_t index);
    // Writes instrument job `index` (after the sample jobs: an SFZ file names their WAV files).
    JobOutcome writeInstrumentJob(size_t index);

private:
    void gatherDisk(YamahaAxkDisk& disk);
    void gatherPartition(YamahaAxkPartition& partition, char letter);
    // `only`, when given, keeps the jobs of those samples; the others are given their paths
    // all the same, so that the " (2)" numbering stays that of the whole volume.
    void gatherVolume(YamahaAxkVolume& volume, const std::string& parentFolder,
                      const std::set<const YamahaAxkSample*>* only = nullptr);
    void noteUnreadable(YamahaAxkVolume& volume);
    void gatherBelowVolume(BrowseNode& node, BrowseNode& volumeNode);
    std::string partitionFolder(YamahaAxkPartition& partition, char letter) const;
    // The folder holding a volume's folder: its partition's for a disk, OUTDIR for an archive.
    // The volumes of the partition before it that share its folder are given their paths first.
    std::string volumeParentFolder(BrowseNode& volumeNode);
    void gatherInstruments(YamahaAxkVolume& volume, const std::string& folder);
    std::string uniquePath(const std::string& folder, const std::string& name, const char* extension = ".wav");
    void attempt(const std::string& what, const std::function<void()>& work);
    void noteWritten(const std::vector<std::string>& files);
    // "Skipped <what> of '<medium>': " and why: the failure's own sentence, where it has one.
    std::string damagedMessage(const std::string& what, const std::string& sentence = {}) const;

    std::string mediumPath;
    std::string outDir;
    std::optional<InstrumentFormat> instrumentFormat;
    bool banks = false;
    std::vector<Job> gathered;
    std::vector<InstrumentJob> gatheredInstruments;
    std::map<const YamahaAxkSample*, std::string> samplePaths;
    std::vector<std::string> gatherProblems;
    std::set<std::string> usedPaths;
    std::vector<std::string> writtenFiles;
    size_t samplesNotRead = 0;
    size_t partsNotWalked = 0;
};

}  // namespace zeth
