// SPDX-License-Identifier: MIT
#include "browse/new_medium_draft.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "writer/audio_import.h"
#include "writer/instrument_import.h"
#include "writer/object_copy.h"
#include "writer/volume_assembly.h"

namespace zeth {

// The medium copy items read, opened for them alone and kept open as long as their files.
class OpenedMediumReader : public CopyReader {
public:
    OpenedMediumReader(std::unique_ptr<OpenedMedium> opening, const std::string& mediumName,
                       const std::string& mediumIdentity)
        : CopyReader(mediumName, mediumIdentity), opened(std::move(opening)) {}
    OpenedMedium& medium() { return *opened; }

private:
    std::unique_ptr<OpenedMedium> opened;
};

namespace {

// Text that tells one medium from another: "drive 2049" for a block device, where the inode is
// left out, "2049:131" for a file on that device, and "unknown" without an identity.
std::string identityText(const std::optional<FileIdentity>& identity) {
    if (!identity) return "unknown";
    if (identity->blockDevice) return "drive " + std::to_string(identity->device);
    return std::to_string(identity->device) + ":" + std::to_string(identity->inode);
}

std::shared_ptr<OpenedMediumReader> readerOf(std::unique_ptr<OpenedMedium> medium, const std::string& name) {
    // Taken before the move below, which leaves `medium` null.
    const std::string identity = identityText(medium->fileIdentity());
    return std::make_shared<OpenedMediumReader>(std::move(medium), name, identity);
}

// The copy of the node at `item.path` of the medium `reader` reads, which the copy then keeps.
BrowseResult copyFromMedium(DraftItem& item, const std::shared_ptr<OpenedMediumReader>& reader) {
    Outcome<BrowseNode*> node = resolveNodePath(*reader->medium().node, item.path);
    if (!node.ok()) return node.result();
    // A path may lead to a node that only groups others and carries no element to copy.
    if (!node.value->element)
        return BrowseResult::failed("'" + item.path + "' is not a waveform, sample, samplebank, program, sequence or volume");
    try {
        // The shared reader is handed on with the element, so the content can read its data later
        // without depending on the caller's opening.
        item.content = copyOfElement(*node.value->element, reader);
    } catch (const UnexpectedError& error) {
        return BrowseResult::failed(error.sentence.empty() ? "'" + item.path + "' could not be read" : error.sentence);
    }
    return BrowseResult::done();
}

// Lists `path` as an input for as long as the item lives.
BrowseResult listAsInput(DraftItem& item) {
    // O_NONBLOCK lets the opening of a pipe without a writer return at once instead of hanging the
    // program.
    const int fd = ::open(item.file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return BrowseResult::failed(couldNotOpenMessage(item.file));
    // The registration is made from the open descriptor, and the descriptor is closed straight
    // after; the listing lasts through `item.input`, which copies of the item share.
    auto listed = std::make_shared<MediumFileRegistration>(
        MediumFileRegistration::ofDescriptor(fd, MediumFileRole::Input, item.file));
    ::close(fd);
    item.input = std::move(listed);
    return BrowseResult::done();
}

BrowseResult loadCopy(DraftItem& item, CopySources& sources) {
    Outcome<std::shared_ptr<OpenedMediumReader>> reader = sources.openingOf(item.file);
    if (!reader.ok()) return reader.result();
    return copyFromMedium(item, reader.value);
}

// Runs an import that raises with its sentence; the sentence becomes the failure.
template <class Import>
BrowseResult imported(DraftItem& item, Import&& import) {
    // The content is assigned only when the import returns, so a failed one leaves the item's
    // earlier content in place. Exceptions of other types pass through to the caller.
    try {
        item.content = import();
    } catch (const UnexpectedError& error) {
        return BrowseResult::failed(error.sentence.empty() ? "'" + item.file + "' could not be read" : error.sentence);
    }
    return BrowseResult::done();
}

BrowseResult loadAudio(DraftItem& item) {
    AudioImportOptions options;
    // Name, key and fine tuning are handed on as they stand, set or not, so that the importer can
    // tell a given value from one to be taken from the file.
    options.name = item.name;
    options.key = item.key;
    options.fine = item.fine;
    if (item.loop) options.loop = SoundLoop{item.loop->start, item.loop->length, item.loop->mode};
    return imported(item, [&] { return importAudio(item.file, options); });
}

BrowseResult loadInstrument(DraftItem& item) {
    InstrumentImportOptions options;
    options.preset = item.preset;
    options.program = item.program;
    return imported(item, [&] { return importInstrument(item.file, options); });
}

// "Partition 'X'" said of a name changed, with why.
void notePlacedName(const std::string& described, const std::string& given, const std::string& placed,
                    const std::string& clash, std::vector<std::string>& notes) {
    // An empty note means the name was placed as given, and nothing is reported.
    const std::string note = placedNameNote(described, given, placed, clash);
    if (!note.empty()) notes.push_back(note);
}

// One assembly serves one volume, and items go in by draft order. Names are therefore made
// distinct within the volume and not across volumes.
NewVolume volumeOf(const DraftVolume& volume, const std::string& name, std::vector<std::string>& notes) {
    VolumeAssembly assembly(name);
    for (const DraftItem& item : volume.items) assembly.add(item.content, notes);
    return assembly.take();
}

// `number` counts from 1 and serves only the notes, where it tells partitions of the same name
// apart.
NewPartition partitionOf(const DraftPartition& partition, size_t number, std::vector<std::string>& notes) {
    NewPartition made;
    made.name = samplerName(partition.name);
    // No clash reason is passed because partition names are only fitted to the sampler, not
    // compared with each other.
    notePlacedName("Partition " + std::to_string(number) + " '" + partition.name + "'", partition.name, made.name, "",
                   notes);
    made.sizeBytes = partition.sizeBytes;
    // The set starts empty for each partition, so two partitions may both hold a volume called
    // "Pads".
    std::set<std::string> volumeNames;
    for (const DraftVolume& volume : partition.volumes) {
        // Fitting comes before the comparison: two long names that differ only in the part cut off
        // become equal, and only then can the clash be seen.
        const std::string name = distinctName(samplerName(volume.name), volumeNames);
        notePlacedName("Volume '" + volume.name + "' of partition " + std::to_string(number), volume.name, name,
                       "the partition holds another volume of that name", notes);
        made.volumes.push_back(volumeOf(volume, name, notes));
    }
    return made;
}

}  // namespace

// Openings are matched by file identity, not by path, so a link and its target share one reader.
// The list keeps a shared pointer, and readers handed out outlive this object.
Outcome<std::shared_ptr<OpenedMediumReader>> CopySources::openingOf(const std::string& path) {
    struct stat info {};
    // A path that stat cannot examine still goes to openMedium. Its opening is then not
    // remembered, and the next item of that path opens it again.
    const std::optional<FileIdentity> identity =
        ::stat(path.c_str(), &info) == 0 ? std::optional<FileIdentity>(fileIdentityOf(info)) : std::nullopt;
    for (const auto& [known, reader] : openings)
        if (identity && known == *identity) return Outcome<std::shared_ptr<OpenedMediumReader>>(reader);
    MediumOutcome opened = openMedium(path);
    if (!opened.ok()) return opened.result();
    std::shared_ptr<OpenedMediumReader> reader = readerOf(std::move(opened.value), path);
    // Only successful openings are kept, so a medium that failed once is tried afresh for the next
    // item.
    if (identity) openings.emplace_back(*identity, reader);
    return Outcome<std::shared_ptr<OpenedMediumReader>>(std::move(reader));
}

BrowseResult loadDraftItem(DraftItem& item) {
    // The sources last for this call only. The item's content holds what it needs of the opening,
    // so nothing is shared with items loaded later.
    CopySources ownSources;
    return loadDraftItemWith(item, ownSources);
}

BrowseResult loadDraftItemWith(DraftItem& item, CopySources& sources) {
    // Stored back into the item, so a later change of the working folder does not alter which file
    // it means.
    item.file = absolutePath(item.file);
    // A medium copied from lists itself while its opening lives (a drive may need the disk
    // service to be opened at all); audio and instrument files are listed here.
    if (item.source != DraftItemSource::Copy) {
        // The listing comes before the import reads anything, and a file that cannot be listed is
        // not imported. If the import itself fails, `item.input` stays set as long as the item
        // lives.
        const BrowseResult listed = listAsInput(item);
        if (!listed.ok()) return listed;
    }
    switch (item.source) {
    case DraftItemSource::Copy: return loadCopy(item, sources);
    case DraftItemSource::Audio: return loadAudio(item);
    case DraftItemSource::Instrument: return loadInstrument(item);
    }
    // Reached only when `source` holds a value outside the enum.
    return BrowseResult::failed("An item is a copy, an audio file or an instrument");
}

// The caller sets `item.path`; source and file are filled in here from the medium. Each call makes
// an opening of its own, without the sharing that CopySources offers.
BrowseResult loadDraftCopy(DraftItem& item, OpenedMedium& medium) {
    item.source = DraftItemSource::Copy;
    item.file = medium.path;
    std::unique_ptr<MediumReopening> reopening = MediumReopening::of(medium);
    if (!reopening) return BrowseResult::failed(couldNotOpenMessage(medium.path));
    MediumOutcome opened = reopening->open();
    if (!opened.ok()) return opened.result();
    return copyFromMedium(item, readerOf(std::move(opened.value), item.file));
}

NewDisk diskOf(const NewMediumDraft& draft, std::vector<std::string>& notes) {
    NewDisk disk;
    disk.sizeBytes = draft.sizeBytes;
    // Partitions are numbered from 1 in the notes, so index 0 is reported as partition 1.
    for (size_t i = 0; i < draft.partitions.size(); ++i)
        disk.partitions.push_back(partitionOf(draft.partitions[i], i + 1, notes));
    return disk;
}

NewFloppy floppyOf(const NewMediumDraft& draft, std::vector<std::string>& notes) {
    NewFloppy floppy;
    floppy.label = samplerName(draft.label);
    notePlacedName("Floppy '" + draft.label + "'", draft.label, floppy.label, "", notes);
    floppy.volume.name = floppy.label;
    // Items of every partition and volume are gathered, in draft order, into one temporary volume.
    // A single assembly then sees them all and can settle clashes between items that came from
    // different volumes. The partitions' and volumes' own names play no part; the label names the
    // result.
    DraftVolume all;
    for (const DraftPartition& partition : draft.partitions)
        for (const DraftVolume& volume : partition.volumes)
            all.items.insert(all.items.end(), volume.items.begin(), volume.items.end());
    floppy.volume = volumeOf(all, floppy.label, notes);
    return floppy;
}

}  // namespace zeth
