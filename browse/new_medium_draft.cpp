// SPDX-License-Identifier: MIT
#include "browse/new_medium_draft.h"

#include <fcntl.h>
#include <unistd.h>

#include <set>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "writer/audio_import.h"
#include "writer/object_copy.h"
#include "writer/volume_assembly.h"

namespace zeth {

namespace {

// The medium a copy item reads, opened for the item alone and kept open as long as its files.
class OpenedMediumReader : public CopyReader {
public:
    OpenedMediumReader(std::unique_ptr<OpenedMedium> medium, const std::string& name, const std::string& identity)
        : CopyReader(name, identity), opened(std::move(medium)) {}
    OpenedMedium& medium() { return *opened; }

private:
    std::unique_ptr<OpenedMedium> opened;
};

std::string identityText(const std::optional<FileIdentity>& identity) {
    if (!identity) return "unknown";
    if (identity->blockDevice) return "drive " + std::to_string(identity->device);
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode);
}

// The copy of the node at `item.path` of `medium`, which the copy then owns.
BrowseResult copyFromMedium(DraftItem& item, std::unique_ptr<OpenedMedium> medium) {
    const std::string identity = identityText(medium->fileIdentity());
    auto reader = std::make_shared<OpenedMediumReader>(std::move(medium), item.file, identity);
    Outcome<BrowseNode*> node = resolveNodePath(*reader->medium().node, item.path);
    if (!node.ok()) return node.result();
    if (!node.value->element)
        return BrowseResult::failed("'" + item.path + "' is not a waveform, sample, samplebank, program, sequence or volume");
    try {
        item.content = copyOfElement(*node.value->element, reader);
    } catch (const UnexpectedError& error) {
        return BrowseResult::failed(error.sentence.empty() ? "'" + item.path + "' could not be read" : error.sentence);
    }
    return BrowseResult::done();
}

// Lists `path` as an input for as long as the item lives.
BrowseResult listAsInput(DraftItem& item) {
    const int fd = ::open(item.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return BrowseResult::failed(couldNotOpenMessage(item.file));
    auto listed = std::make_shared<MediumFileRegistration>(
        MediumFileRegistration::ofDescriptor(fd, MediumFileRole::Input, item.file));
    ::close(fd);
    item.input = std::move(listed);
    return BrowseResult::done();
}

BrowseResult loadCopy(DraftItem& item) {
    MediumOutcome opened = openMedium(item.file);
    if (!opened.ok()) return opened.result();
    return copyFromMedium(item, std::move(opened.value));
}

// Runs an import that raises with its sentence; the sentence becomes the failure.
template <class Import>
BrowseResult imported(DraftItem& item, Import&& import) {
    try {
        item.content = import();
    } catch (const UnexpectedError& error) {
        return BrowseResult::failed(error.sentence.empty() ? "'" + item.file + "' could not be read" : error.sentence);
    }
    return BrowseResult::done();
}

BrowseResult loadAudio(DraftItem& item) {
    AudioImportOptions options;
    options.name = item.name;
    options.key = item.key;
    options.fine = item.fine;
    if (item.loop) options.loop = SoundLoop{item.loop->start, item.loop->length, item.loop->mode};
    return imported(item, [&] { return importAudio(item.file, options); });
}

BrowseResult loadInstrument(DraftItem& item) {
    return BrowseResult::failed("'" + item.file + "' cannot be read as an instrument yet");
}

// "Partition 'X'" said of a name changed, with why.
void notePlacedName(const std::string& described, const std::string& given, const std::string& placed,
                    const std::string& clash, std::vector<std::string>& notes) {
    const std::string note = placedNameNote(described, given, placed, clash);
    if (!note.empty()) notes.push_back(note);
}

NewVolume volumeOf(const DraftVolume& volume, const std::string& name, std::vector<std::string>& notes) {
    VolumeAssembly assembly(name);
    for (const DraftItem& item : volume.items) assembly.add(item.content, notes);
    return assembly.take();
}

NewPartition partitionOf(const DraftPartition& partition, size_t number, std::vector<std::string>& notes) {
    NewPartition made;
    made.name = samplerName(partition.name);
    notePlacedName("Partition " + std::to_string(number) + " '" + partition.name + "'", partition.name, made.name, "",
                   notes);
    made.sizeBytes = partition.sizeBytes;
    std::set<std::string> volumeNames;
    for (const DraftVolume& volume : partition.volumes) {
        const std::string name = distinctName(samplerName(volume.name), volumeNames);
        notePlacedName("Volume '" + volume.name + "' of partition " + std::to_string(number), volume.name, name,
                       "the partition holds another volume of that name", notes);
        made.volumes.push_back(volumeOf(volume, name, notes));
    }
    return made;
}

}  // namespace

BrowseResult loadDraftItem(DraftItem& item) {
    item.file = absolutePath(item.file);
    const BrowseResult listed = listAsInput(item);
    if (!listed.ok()) return listed;
    switch (item.source) {
    case DraftItemSource::Copy: return loadCopy(item);
    case DraftItemSource::Audio: return loadAudio(item);
    case DraftItemSource::Instrument: return loadInstrument(item);
    }
    return BrowseResult::failed("An item is a copy, an audio file or an instrument");
}

BrowseResult loadDraftCopy(DraftItem& item, OpenedMedium& medium) {
    item.source = DraftItemSource::Copy;
    item.file = medium.path;
    std::unique_ptr<MediumReopening> reopening = MediumReopening::of(medium);
    if (!reopening) return BrowseResult::failed(couldNotOpenMessage(medium.path));
    MediumOutcome opened = reopening->open();
    if (!opened.ok()) return opened.result();
    return copyFromMedium(item, std::move(opened.value));
}

NewDisk diskOf(const NewMediumDraft& draft, std::vector<std::string>& notes) {
    NewDisk disk;
    disk.sizeBytes = draft.sizeBytes;
    for (size_t i = 0; i < draft.partitions.size(); ++i)
        disk.partitions.push_back(partitionOf(draft.partitions[i], i + 1, notes));
    return disk;
}

NewFloppy floppyOf(const NewMediumDraft& draft, std::vector<std::string>& notes) {
    NewFloppy floppy;
    floppy.label = samplerName(draft.label);
    notePlacedName("Floppy '" + draft.label + "'", draft.label, floppy.label, "", notes);
    floppy.volume.name = floppy.label;
    DraftVolume all;
    for (const DraftPartition& partition : draft.partitions)
        for (const DraftVolume& volume : partition.volumes)
            all.items.insert(all.items.end(), volume.items.begin(), volume.items.end());
    floppy.volume = volumeOf(all, floppy.label, notes);
    return floppy;
}

}  // namespace zeth
