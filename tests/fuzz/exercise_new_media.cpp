// SPDX-License-Identifier: MIT
// New media made of the fuzzed medium's objects, as make-disk and make-floppy make them: every
// volume, and a sample, samplebank and program of each, copied into a new disk and the samples
// into a new floppy, written into the pass's private folder and read back. A copy either fails
// with its sentence or the new medium holds every file of it, byte for byte.

#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "browse/damage_notice.h"
#include "browse/new_medium_draft.h"
#include "browse/node_path.h"
#include "browse/output_guard.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "tests/fuzz/exercise_steps.h"
#include "writer/sampler_file_layout.h"

namespace fuzzing {

using namespace zeth;

namespace {

// What one run copies at most: a copy larger than this is left out, so that a run stays fast.
constexpr uint64_t MostCopiedBytes = 4u << 20;
constexpr size_t MostVolumesCopied = 4;
constexpr unsigned DeepestNode = 12;
constexpr size_t CompareChunk = 64 * 1024;

[[noreturn]] void fault(const std::string& what) {
    std::fprintf(stderr, "fuzzing: new medium: %s\n", escapeControlBytes(what).c_str());
    std::abort();
}

// The nodes a pass copies: each volume, and the first sample, samplebank and program below it.
struct VolumeNodes {
    BrowseNode* volume = nullptr;
    std::vector<BrowseNode*> objects;
};

bool holdsKindOf(const std::vector<BrowseNode*>& nodes, YamahaAxkElement& element) {
    for (BrowseNode* node : nodes) {
        YamahaAxkElement& other = *node->element;
        if ((element.asSample() && other.asSample()) || (element.asSamplebank() && other.asSamplebank()) ||
            (element.asProgram() && other.asProgram()))
            return true;
    }
    return false;
}

void gatherObjects(BrowseNode& node, VolumeNodes& into, unsigned depth) {
    YamahaAxkElement* element = node.nodeKind == NodeElement ? node.element : nullptr;
    if (element && (element->asSample() || element->asSamplebank() || element->asProgram()) &&
        !holdsKindOf(into.objects, *element))
        into.objects.push_back(&node);
    if (depth >= DeepestNode) return;
    for (auto& child : node.childNodes) gatherObjects(*child, into, depth + 1);
}

void gatherVolumes(BrowseNode& node, std::vector<VolumeNodes>& into, unsigned depth) {
    if (into.size() >= MostVolumesCopied) return;
    YamahaAxkElement* element = node.nodeKind == NodeElement ? node.element : nullptr;
    if (element && element->asVolume()) {
        VolumeNodes found{&node, {}};
        for (auto& child : node.childNodes) gatherObjects(*child, found, 1);
        into.push_back(std::move(found));
        return;
    }
    if (depth >= DeepestNode) return;
    for (auto& child : node.childNodes) gatherVolumes(*child, into, depth + 1);
}

uint64_t bytesOf(const NewItem& item) {
    uint64_t total = 0;
    for (const ItemFile& file : item.files) total += file.content->size();
    return total;
}

// The copy of `node`, through the same second opening of the medium the window's copy uses; none
// when it is refused (with its sentence, or it is a fault) or too large for a fast run.
std::optional<DraftItem> copyOf(ExerciseScope& scope, BrowseNode& node, uint64_t& budget) {
    DraftItem item;
    item.path = nodePathOf(node);
    const BrowseResult loaded = loadDraftCopy(item, scope.medium);
    if (!loaded.ok()) {
        if (loaded.message.empty()) fault("the copy of '" + item.path + "' was refused without a sentence");
        return std::nullopt;
    }
    const uint64_t bytes = bytesOf(item.content);
    if (bytes > budget) return std::nullopt;
    budget -= bytes;
    return item;
}

struct Drafts {
    NewMediumDraft disk, floppy;
};

// A disk of one partition: a volume per copied volume, and one of the objects of them all; a
// floppy of the samples.
Drafts draftsOf(ExerciseScope& scope, const std::vector<VolumeNodes>& volumes) {
    Drafts drafts;
    drafts.disk.kind = DraftKind::Disk;
    drafts.floppy.kind = DraftKind::Floppy;
    drafts.floppy.label = "FUZZ";
    DraftPartition partition{"FUZZ", std::nullopt, {}};
    DraftVolume objects{"Objects", {}};
    DraftVolume samples{"FUZZ", {}};
    uint64_t budget = MostCopiedBytes;
    for (const VolumeNodes& volume : volumes) {
        if (std::optional<DraftItem> copy = copyOf(scope, *volume.volume, budget))
            partition.volumes.push_back({volume.volume->label, {std::move(*copy)}});
        for (BrowseNode* node : volume.objects) {
            std::optional<DraftItem> copy = copyOf(scope, *node, budget);
            if (!copy) continue;
            if (node->element->asSample()) samples.items.push_back(*copy);
            objects.items.push_back(std::move(*copy));
        }
    }
    if (!objects.items.empty()) partition.volumes.push_back(std::move(objects));
    if (!partition.volumes.empty()) drafts.disk.partitions.push_back(std::move(partition));
    if (!samples.items.empty()) drafts.floppy.partitions.push_back({"", std::nullopt, {std::move(samples)}});
    return drafts;
}

// ---- reading the new medium back ----

std::string unpadded(const char* name) {
    std::string text = name;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

template <class File>
YamahaAxkFile* named(const std::vector<File*>& files, const std::string& name) {
    for (File* file : files)
        if (unpadded(file->recordName()) == name) return file;
    return nullptr;
}

YamahaAxkFile* fileOf(YamahaAxkVolume& volume, const NewFile& wanted) {
    switch (wanted.kind) {
    case SamplerFileKind::Waveform: return named(volume.waveforms, wanted.name);
    case SamplerFileKind::Sample: return named(volume.samples, wanted.name);
    case SamplerFileKind::Samplebank: return named(volume.samplebanks, wanted.name);
    case SamplerFileKind::Sequence: return named(volume.sequences, wanted.name);
    case SamplerFileKind::Program: return named(volume.programs, wanted.name);
    }
    return nullptr;
}

// A waveform's header length as its bytes say (the word at 0x10); the others have none.
uint64_t headerLengthOf(const NewFileContent& content) {
    if (content.size() < HeaderLengthWordAt + 4) return 0;
    uint8_t word[4];
    content.copy(HeaderLengthWordAt, word, sizeof word);
    return uint64_t(word[0]) << 24 | uint64_t(word[1]) << 16 | uint64_t(word[2]) << 8 | word[3];
}

// The file as read back holds the content written: every byte, or for a waveform on a floppy
// (whose header is the floppy's shorter one) every byte after its header.
void compareFile(YamahaAxkFile& read, const NewFile& written, bool floppy) {
    const NewFileContent& content = *written.content;
    uint64_t readFrom = 0, writtenFrom = 0;
    if (floppy && written.kind == SamplerFileKind::Waveform) {
        readFrom = read.headerLength;
        writtenFrom = headerLengthOf(content);
        if (writtenFrom > content.size()) return;  // a waveform the floppy cannot read; refused before
    }
    const uint64_t length = content.size() - writtenFrom;
    if (read.dataLength() < readFrom || read.dataLength() - readFrom != length)
        fault("'" + written.name + "' reads back with another size");
    std::vector<uint8_t> expected(CompareChunk), found(CompareChunk);
    for (uint64_t done = 0; done < length; done += CompareChunk) {
        const size_t count = size_t(std::min<uint64_t>(CompareChunk, length - done));
        content.copy(writtenFrom + done, expected.data(), count);
        read.image->copyBytes(readFrom + done, found.data(), count);
        if (!std::equal(expected.begin(), expected.begin() + long(count), found.begin()))
            fault("'" + written.name + "' reads back with other bytes");
    }
}

void compareVolume(YamahaAxkVolume& read, const NewVolume& written, bool floppy) {
    read.load();
    if (!read.unreadableFiles.empty() || !read.unreadableCategories.empty())
        fault("volume '" + written.name + "' reads back with unreadable files");
    for (const NewFile& file : written.files) {
        YamahaAxkFile* found = fileOf(read, file);
        if (!found) fault("'" + file.name + "' is missing from volume '" + written.name + "'");
        found->readFileHeader();
        compareFile(*found, file, floppy);
    }
}

// Every node of the new medium prepares without damage.
void walkWhole(BrowseNode& node, unsigned depth) {
    if (!prepareNodeNotingDamage(node).ok()) {
        const BrowseResult prepared = prepareNodeNotingDamage(node);
        fault("node '" + node.label + "' reads back damaged: " + prepared.message);
    }
    if (depth >= DeepestNode) return;
    for (auto& child : node.childNodes) walkWhole(*child, depth + 1);
}

std::unique_ptr<OpenedMedium> openWritten(const std::string& path) {
    MediumOutcome opened = openMedium(path);
    if (!opened.ok() || !opened.value || !opened.value->disk) fault("the new medium does not open: " + opened.message);
    walkWhole(*opened.value->node, 0);
    return std::move(opened.value);
}

void checkDisk(const std::string& path, const NewMediumDraft& draft) {
    std::vector<std::string> notes;
    const NewDisk written = diskOf(draft, notes);
    std::unique_ptr<OpenedMedium> medium = openWritten(path);
    YamahaAxkDisk& disk = *medium->disk;
    if (disk.partitionCount() != written.partitions.size()) fault("the new disk has another partition count");
    for (size_t p = 0; p < written.partitions.size(); ++p) {
        YamahaAxkPartition& partition = *disk.partition(p);
        const std::vector<NewVolume>& volumes = written.partitions[p].volumes;
        if (partition.volumeCount() != volumes.size()) fault("a partition has another volume count");
        for (size_t v = 0; v < volumes.size(); ++v) compareVolume(*partition.volume(v), volumes[v], false);
    }
}

void checkFloppy(const std::string& path, const NewMediumDraft& draft) {
    std::vector<std::string> notes;
    const NewFloppy written = floppyOf(draft, notes);
    std::unique_ptr<OpenedMedium> medium = openWritten(path);
    YamahaAxkFloppyDisk* floppy = medium->disk->asFloppy();
    if (!floppy) fault("the new floppy does not open as a floppy");
    compareVolume(floppy->volume(), written.volume, true);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

void writeAndCheckNewMedium(const NewMediumDraft& draft, const std::string& path) {
    if (draft.partitions.empty()) return;
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) fault("the new medium's output does not open: " + output.message);
    NewMediumProgress progress;
    std::vector<std::string> notes;
    const BrowseResult written = writeNewMedium(draft, *output.value, progress, notes);
    output.value.reset();
    if (!written.ok()) {
        if (written.kind != BrowseResult::Kind::Failed || written.message.empty())
            fault("a write was refused without a sentence");
        if (exists(path)) fault("a refused write left its output: " + written.message);
        return;
    }
    // The medium was written here: a read of it that raises is the writer's fault.
    try {
        if (draft.kind == DraftKind::Disk) checkDisk(path, draft);
        else checkFloppy(path, draft);
    } catch (const UnexpectedError& error) {
        fault("the new medium does not read back: " + error.sentence);
    }
}

void exerciseNewMedia(ExerciseScope& scope) {
    std::vector<VolumeNodes> volumes;
    gatherVolumes(scope.mediumNode, volumes, 0);
    const Drafts drafts = draftsOf(scope, volumes);
    // Damage the copies meet in their sources must end the write with its sentence: nothing
    // here is guarded.
    writeAndCheckNewMedium(drafts.disk, scope.outputs.file("new-disk.img"));
    writeAndCheckNewMedium(drafts.floppy, scope.outputs.file("new-floppy.img"));
}

}  // namespace fuzzing
