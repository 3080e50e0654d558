// SPDX-License-Identifier: MIT
#include "browse/sample_export.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "archive/tovra_volume.h"
#include "browse/browse_node.h"
#include "browse/damage_notice.h"
#include "browse/opened_medium.h"
#include "browse/output_guard.h"
#include "audio/sample_rate.h"
#include "audio/wav_exporter.h"
#include "content/pcm.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/data_image.h"
#include "image/unexpected_error.h"

namespace zeth {

Outcome<std::string> writeSampleWav(YamahaAxkSample& sample, const std::string& outPath,
                                    std::shared_ptr<const Pcm> heldAudio) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(outPath);
    if (!output.ok()) return output.result();
    // Else read at once into memory, or the sample's own held audio (the window keeps it while
    // the sample is selected); a copy made here is let go when the export ends.
    std::shared_ptr<const Pcm> audio = std::move(heldAudio);
    const BrowseResult held = guardDamagedData(sample.name(), [&] {
        if (!audio) audio = sample.holdPcm();
        return BrowseResult::done();
    });
    if (!held.ok()) return held;
    Outcome<std::unique_ptr<HeldSampleWav>> wav = HeldSampleWav::prepare(sample, audio, std::move(output.value));
    if (!wav.ok()) return wav.result();
    const std::atomic<bool> neverStopped{false};
    const BrowseResult written = wav.value->write(neverStopped);
    if (!written.ok()) return written;
    return Outcome<std::string>(wav.value->droppedLoop());
}

struct HeldSampleWav::Exporter : YamahaAxkSample::WavExporter {
    using WavExporter::WavExporter;
};

HeldSampleWav::HeldSampleWav(std::shared_ptr<const Pcm> held, std::unique_ptr<StagedOutput> staged)
    : audio(std::move(held)), output(std::move(staged)), target(output.get()),
      exporter(std::make_unique<Exporter>(*audio)), dataBytes(exporter->pcmSize()) {}

HeldSampleWav::~HeldSampleWav() = default;

Outcome<std::unique_ptr<HeldSampleWav>> HeldSampleWav::prepare(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio,
                                                               std::unique_ptr<StagedOutput> output) {
    const std::string rateProblem = unplayableRateProblem(audio->rate(), fileNameFor(sample.name()));
    if (!rateProblem.empty()) return BrowseResult::failed(rateProblem);  // the output is given up: nothing is written
    std::unique_ptr<HeldSampleWav> wav(new HeldSampleWav(std::move(audio), std::move(output)));
    const BrowseResult described = guardDamagedData(sample.name(), [&] {
        wav->exporter->describeSample(sample);
        return BrowseResult::done();
    });
    if (!described.ok()) return described;
    return Outcome<std::unique_ptr<HeldSampleWav>>(std::move(wav));
}

BrowseResult HeldSampleWav::write(const std::atomic<bool>& stop) {
    errno = 0;
    if (exporter->save(*target, &stop, &bytesWritten) != 0) {
        const int reason = errno;
        target->abandon();
        return BrowseResult::failed(couldNotWriteMessage(target->path(), stop.load() ? 0 : reason));
    }
    // A group's member is committed with the others.
    return target == output.get() ? commitOutput(*output) : BrowseResult::done();
}

double HeldSampleWav::fractionWritten() const {
    return dataBytes == 0 ? 1.0 : double(bytesWritten.load()) / double(dataBytes);
}

const std::string& HeldSampleWav::droppedLoop() const { return exporter->droppedLoop; }

namespace {

// The bytes of a file's extents that overlap the ranges its medium could not read.
uint64_t unreadableBytesOfFile(YamahaAxkFile* file) {
    auto* data = file ? dynamic_cast<YamahaAxkDataImage*>(file->source()) : nullptr;
    if (!data) return 0;
    uint64_t lost = 0;
    for (const ByteRange& range : data->fileRangesWithin(data->unreadableRanges())) lost += range.length;
    return lost;
}

}  // namespace

uint64_t unreadableBytesOf(YamahaAxkSample& sample) {
    uint64_t lost = unreadableBytesOfFile(sample.leftWaveform());
    if (!sample.isMono()) lost += unreadableBytesOfFile(sample.rightWaveform());
    return lost;
}

std::string unreadableSampleWarning(YamahaAxkSample& sample) {
    const uint64_t lost = unreadableBytesOf(sample);
    if (lost == 0) return "";
    return std::to_string(lost) + " byte(s) of '" + fileNameFor(sample.name()) +
           "' could not be read and were written as zeros.";
}

std::string fileNameFor(const std::string& name) {
    std::string out;
    size_t end = name.find_last_not_of(' ');
    for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        out += (c == '/' || c < 0x20 || c == 0x7f) ? '_' : char(c);
    }
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

bool isPortableFileCharacter(unsigned char c) {
    return std::isalnum(c) || (c >= 0x20 && c < 0x7f && std::strchr(" !#$%&'()+,-.;=@[]^_`{}~", c));
}

std::string portableFileNameFor(const std::string& name) {
    std::string portable = fileNameFor(name);
    for (char& c : portable)
        if (!isPortableFileCharacter(static_cast<unsigned char>(c))) c = '_';
    return portable;
}

namespace {

bool makeDirectories(const std::string& path) {
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string prefix = path.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

BatchExport::BatchExport(std::string mediumPath, std::string outDir, std::optional<InstrumentFormat> instruments)
    : mediumPath(std::move(mediumPath)), outDir(std::move(outDir)), instrumentFormat(instruments) {}

void BatchExport::gatherMedium(OpenedMedium& medium) {
    if (medium.disk) {
        gatherDisk(*medium.disk);
    } else if (medium.archive) {
        attempt("the volume", [&] { gatherVolume(*medium.archive, outDir); });
    }
}

void BatchExport::gatherDisk(YamahaAxkDisk& disk) {
    // A floppy's volume goes straight into the output folder, as an archive's does.
    if (YamahaAxkFloppyDisk* floppy = disk.asFloppy()) {
        attempt("the volume", [&] { gatherVolume(floppy->volume(), outDir); });
        return;
    }
    size_t count = 0;
    attempt("the partition table", [&] { count = disk.partitionCount(); });
    for (size_t i = 0; i < count; ++i) gatherPartition(*disk.partition(i), char('A' + i));
}

std::string BatchExport::partitionFolder(YamahaAxkPartition& partition, char letter) const {
    return outDir + "/" + fileNameFor(std::string(1, letter) + " - " + partition.name());
}

void BatchExport::gatherPartition(YamahaAxkPartition& partition, char letter) {
    attempt(std::string("partition ") + letter, [&] {
        std::string folder = partitionFolder(partition, letter);
        size_t count = partition.volumeCount();
        for (size_t v = 0; v < count; ++v) {
            YamahaAxkVolume& volume = *partition.volume(v);
            // Named by its directory record, which a volume whose files cannot be read still has.
            attempt("volume '" + std::string(volume.name()) + "' of partition " + letter,
                    [&] { gatherVolume(volume, folder); });
        }
        // Volumes whose own records are damaged: their samples are not known.
        for (const std::string& lost : partition.rootDirectory()->damagedRecords) {
            ++partsNotWalked;
            gatherProblems.push_back(damagedMessage("volume '" + lost + "' of partition " + letter));
        }
    });
}

void BatchExport::gatherVolume(YamahaAxkVolume& volume, const std::string& parentFolder,
                               const std::set<const YamahaAxkSample*>* only) {
    volume.load();
    std::string folder = parentFolder + "/" + fileNameFor(volume.name());
    // An SFZ or DecentSampler instrument names its WAV files: they take names every player reads.
    const bool named = instrumentFormat && instrumentNamesWavFiles(*instrumentFormat);
    for (YamahaAxkSample* sample : volume.samples) {
        std::string path = uniquePath(folder, named ? portableFileNameFor(sample->name()) : fileNameFor(sample->name()));
        samplePaths.emplace(sample, path);
        if (!only || only->count(sample)) gathered.push_back({sample, folder, path});
    }
    if (!only) noteUnreadable(volume);
    if (!only && instrumentFormat) gatherInstruments(volume, folder);
}

// What the volume's catalogue left out: samples it lists but could not read, and directories
// (or files of unknown kind) whose samples are not known.
void BatchExport::noteUnreadable(YamahaAxkVolume& volume) {
    const std::string volumeName = volume.name();
    for (const UnreadableFile& file : volume.unreadableFiles) {
        if (file.category == "SBNK") {
            ++samplesNotRead;
            gatherProblems.push_back(damagedMessage("sample '" + file.name + "'"));
        } else if (file.category.empty()) {
            ++partsNotWalked;
            gatherProblems.push_back(damagedMessage("file '" + file.name + "' of volume '" + volumeName + "'"));
        }
    }
    for (const std::string& category : volume.unreadableCategories) {
        if (category != "SBNK") continue;
        ++partsNotWalked;
        gatherProblems.push_back(damagedMessage("the samples of volume '" + volumeName + "'"));
    }
}

void BatchExport::gatherInstruments(YamahaAxkVolume& volume, const std::string& folder) {
    const char* extension = instrumentExtension(*instrumentFormat);
    if (banks && *instrumentFormat == InstrumentFormat::SoundFont) {
        // A SoundFont without presets is no instrument.
        if (volume.samplebanks.empty() && volume.programs.empty()) return;
        gatheredInstruments.push_back(
            {nullptr, folder, uniquePath(folder, fileNameFor(volume.name()), extension), &volume});
        return;
    }
    for (YamahaAxkSamplebank* samplebank : volume.samplebanks)
        gatheredInstruments.push_back({samplebank, folder, uniquePath(folder, fileNameFor(samplebank->name()), extension)});
    for (YamahaAxkProgram* program : volume.programs)
        gatheredInstruments.push_back({program, folder, uniquePath(folder, fileNameFor(program->name()), extension)});
}

namespace {

YamahaAxkElement* elementOf(const BrowseNode& node) {
    return node.nodeKind == NodeElement ? node.element : nullptr;
}

YamahaAxkVolume* volumeOf(const BrowseNode& node) {
    YamahaAxkElement* element = elementOf(node);
    return element ? element->asVolume() : nullptr;
}

BrowseNode* enclosingVolumeNode(BrowseNode& node) {
    for (BrowseNode* up = &node; up; up = up->parentNode)
        if (volumeOf(*up)) return up;
    return nullptr;
}

// The samples shown below `node`: those of its folders, samplebanks and programs.
void collectSamples(BrowseNode& node, std::set<const YamahaAxkSample*>& found) {
    prepareNode(node);
    for (auto& child : node.childNodes) {
        YamahaAxkElement* element = elementOf(*child);
        if (!element) {
            if (child->nodeKind == NodePlain) collectSamples(*child, found);
        } else if (YamahaAxkSample* sample = element->asSample()) {
            found.insert(sample);
        } else if (element->asSamplebank() || element->asProgram()) {
            collectSamples(*child, found);
        }
    }
}

}  // namespace

void BatchExport::gatherNode(BrowseNode& node) {
    if (YamahaAxkElement* element = elementOf(node)) {
        if (YamahaAxkDisk* disk = element->asDisk()) return gatherDisk(*disk);
        if (YamahaAxkPartition* partition = element->asPartition())
            return gatherPartition(*partition, node.partitionLetter);
    }
    BrowseNode* volumeNode = enclosingVolumeNode(node);
    if (!volumeNode) {
        // An archive file's node: its volume.
        for (auto& child : node.childNodes)
            if (volumeOf(*child)) gatherNode(*child);
        return;
    }
    attempt("'" + node.label + "'", [&] { gatherBelowVolume(node, *volumeNode); });
}

void BatchExport::gatherBelowVolume(BrowseNode& node, BrowseNode& volumeNode) {
    YamahaAxkVolume& volume = *volumeOf(volumeNode);
    const std::string parentFolder = volumeParentFolder(volumeNode);
    if (&node == &volumeNode) return gatherVolume(volume, parentFolder);
    std::set<const YamahaAxkSample*> wanted;
    YamahaAxkElement* element = elementOf(node);
    if (YamahaAxkSample* sample = element ? element->asSample() : nullptr) {
        wanted.insert(sample);
    } else {
        collectSamples(node, wanted);
    }
    gatherVolume(volume, parentFolder, &wanted);
}

std::string BatchExport::volumeParentFolder(BrowseNode& volumeNode) {
    YamahaAxkVolume& volume = *volumeOf(volumeNode);
    BrowseNode* partitionNode = volumeNode.parentNode;
    YamahaAxkElement* parentElement = partitionNode ? elementOf(*partitionNode) : nullptr;
    YamahaAxkPartition* partition = parentElement ? parentElement->asPartition() : nullptr;
    if (!partition) return outDir;  // an archive's volume
    const std::string folder = partitionFolder(*partition, partitionNode->partitionLetter);
    // Volumes of the same file name share a folder, and their samples the numbering in it.
    const std::string volumeFolder = fileNameFor(volume.name());
    const std::set<const YamahaAxkSample*> none;
    for (size_t v = 0; v < partition->volumeCount(); ++v) {
        YamahaAxkVolume& sibling = *partition->volume(v);
        if (&sibling == &volume) break;
        try {
            if (fileNameFor(sibling.name()) == volumeFolder) gatherVolume(sibling, folder, &none);
        } catch (const UnexpectedError&) {
            // A damaged sibling gives no files in a whole export either.
        }
    }
    return folder;
}

BatchExport::JobOutcome BatchExport::writeJob(size_t index) {
    const Job& job = gathered.at(index);
    if (!makeDirectories(job.folder))
        return BrowseResult::failed("Could not create '" + job.folder + "': " + std::strerror(errno));
    const Outcome<std::string> written = writeSampleWav(*job.sample, job.path);
    if (written.kind == BrowseResult::Kind::Damaged)
        return BrowseResult::damaged(damagedMessage("sample '" + std::string(job.sample->name()) + "'"));
    if (!written.ok()) return written.result();
    writtenFiles.push_back(job.path);
    std::vector<std::string> notes;
    if (!written.value.empty()) notes.push_back(written.value);
    return JobOutcome(notes);
}

BatchExport::JobOutcome BatchExport::writeInstrumentJob(size_t index) {
    const InstrumentJob& job = gatheredInstruments.at(index);
    if (!makeDirectories(job.folder))
        return BrowseResult::failed("Could not create '" + job.folder + "': " + std::strerror(errno));
    if (job.bank) {
        const Outcome<InstrumentFiles> written = exportSoundFontBank(*job.bank, job.path);
        if (written.kind == BrowseResult::Kind::Damaged)
            return BrowseResult::damaged(damagedMessage("instrument '" + std::string(job.bank->name()) + "'", written.message));
        if (written.ok()) noteWritten(written.value.files);
        return JobOutcome(written.value.notes, written.result());
    }
    // The WAV files lie in the instrument's own folder.
    auto wavPath = [&](YamahaAxkSample* sample) {
        const std::string& path = samplePaths.at(sample);
        return path.substr(path.rfind('/') + 1);
    };
    JobOutcome outcome;
    const std::string what = "instrument '" + std::string(job.file->name()) + "'";
    const BrowseResult read = guardDamagedData(job.file->name(), [&] {
        Outcome<InstrumentFiles> written = writeInstrumentFile(*instrumentOf(*job.file), *instrumentFormat, job.path, wavPath);
        outcome = JobOutcome(written.value.notes, written.result());
        if (written.ok()) noteWritten(written.value.files);
        if (instrumentNamesWavFiles(*instrumentFormat))
            for (YamahaAxkSample* sample : instrumentOf(*job.file)->samples()) {
                const std::string renamed = wavRenameNote(*sample, wavPath(sample));
                if (!renamed.empty()) outcome.value.push_back(renamed);
            }
        const std::string missing = damagedMembers(*job.file);
        if (written.ok() && !missing.empty())
            outcome.value.push_back("'" + job.path + "' is written without what could not be read: " + missing);
        return BrowseResult::done();
    });
    if (!read.ok()) return BrowseResult::damaged(damagedMessage(what, read.message));
    return outcome;
}

void BatchExport::noteWritten(const std::vector<std::string>& files) {
    for (const std::string& file : files)
        if (std::find(writtenFiles.begin(), writtenFiles.end(), file) == writtenFiles.end()) writtenFiles.push_back(file);
}

// "<name>.wav", or "<name> (2).wav" and so on when that path was already given out.
std::string BatchExport::uniquePath(const std::string& folder, const std::string& name, const char* extension) {
    std::string path = folder + "/" + name + extension;
    for (unsigned n = 2; usedPaths.count(path); ++n) path = folder + "/" + name + " (" + std::to_string(n) + ")" + extension;
    usedPaths.insert(path);
    return path;
}

// A damaged element ends only its own part of the export.
void BatchExport::attempt(const std::string& what, const std::function<void()>& work) {
    try {
        work();
    } catch (const UnexpectedError& error) {
        ++partsNotWalked;
        gatherProblems.push_back(damagedMessage(what, error.sentence));
    }
}

std::string BatchExport::damagedMessage(const std::string& what, const std::string& sentence) const {
    return "Skipped " + what + " of '" + mediumPath +
           "': " + (sentence.empty() ? "the data is damaged or not in the expected format" : sentence);
}

}  // namespace zeth
