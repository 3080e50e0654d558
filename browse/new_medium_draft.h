// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "image/medium_files.h"
#include "writer/new_medium.h"
#include "writer/sampler_objects.h"

namespace zeth {

class OpenedMedium;
class OpenedMediumReader;
class StagedOutput;

// A new medium being put together, in the terms of a manifest: every item remembers where it
// comes from, so that the draft can be saved as the manifest that makes it again, and holds
// what it puts into its volume. The tool reads a draft from a manifest; the window builds one
// by hand. Both write it through writeNewMedium.

enum class DraftKind { Disk, Floppy };
enum class DraftItemSource { Copy, Audio, Instrument };

struct DraftLoop {
    uint32_t start = 0;
    uint32_t length = 0;
    SamplerLoopMode mode = SamplerLoopMode::LoopWhileSounding;
};

struct DraftItem {
    DraftItemSource source = DraftItemSource::Copy;
    std::string file;  // absolute: the medium copied from, the audio file or the instrument file
    std::string path;  // a copy's node path in that medium, as the other commands take it
    // Audio: what the file's own name and `smpl` chunk say unless given.
    std::optional<std::string> name;
    std::optional<int> key, fine;
    std::optional<DraftLoop> loop;
    // Instrument: one SF2 preset (none: every preset), and a program that holds the samplebank.
    std::optional<int> preset;
    bool program = false;
    NewItem content;  // what the item puts into its volume, read when it was added
    // The file listed as an input while the item lives (see image/medium_files.h), so that no
    // output can be it, by any path or link; set when the item is loaded.
    std::shared_ptr<const MediumFileRegistration> input;
};

struct DraftVolume {
    std::string name;
    std::vector<DraftItem> items;
};

struct DraftPartition {
    std::string name;
    std::optional<uint64_t> sizeBytes;
    std::vector<DraftVolume> volumes;
};

struct NewMediumDraft {
    DraftKind kind = DraftKind::Disk;
    std::optional<uint64_t> sizeBytes;   // a disk's; none: just large enough
    std::string label;                   // a floppy's
    std::vector<DraftPartition> partitions;  // a floppy: one partition of one volume
    // The manifest it was read from, listed as an input while the draft lives (so that no medium
    // made from it can be written over it); null otherwise. Reset it to save the draft over it.
    std::shared_ptr<const MediumFileRegistration> manifest;
};

// The media that copy items read, each opened once however many items copy from it: an opening
// holds the medium's tables (megabytes for a disk of thousands of files). Used on one thread
// while items are loaded; the items keep their openings as long as they live.
class CopySources {
public:
    // The opening of the medium at `path` (absolute), made now unless one of the same file is here.
    Outcome<std::shared_ptr<OpenedMediumReader>> openingOf(const std::string& path);

private:
    std::vector<std::pair<FileIdentity, std::shared_ptr<OpenedMediumReader>>> openings;
};

// Reads the item's content from its source: Failed with "<reason>" (the caller names the item).
// A copy opens its medium anew (or takes its opening from `sources`) and reads it through that
// opening as long as the item lives.
BrowseResult loadDraftItem(DraftItem& item);
BrowseResult loadDraftItemWith(DraftItem& item, CopySources& sources);
// A copy item of a medium open already (`item.path` below its node): read through a second
// opening of it, so that the medium may be closed while the item lives.
BrowseResult loadDraftCopy(DraftItem& item, OpenedMedium& medium);

// The manifest at `path` as a draft, every item loaded. A manifest error is Failed with
// "Manifest '<path>', partition 1, volume 'Soft Pads', item 3: <reason>".
Outcome<NewMediumDraft> readManifest(const std::string& path, DraftKind kind);
// The manifest that makes `draft` again, file names relative to the manifest's folder; written
// through the staged output.
BrowseResult writeManifest(const NewMediumDraft& draft, const std::string& path);

// The draft as the medium written (see writer/volume_assembly.h): names cut to what the sampler
// holds and made distinct within each volume and partition, programs named by their number, one
// object copied twice one file of its volume; each change of a name said in `notes`. A floppy
// puts every item of the draft into its one volume.
NewDisk diskOf(const NewMediumDraft& draft, std::vector<std::string>& notes);
NewFloppy floppyOf(const NewMediumDraft& draft, std::vector<std::string>& notes);

// How full each partition of the draft would be, for the window's free space (a floppy: one,
// named by its label); Failed with the layout's sentence when the draft does not fit.
struct PartitionSpace {
    std::string name;
    uint64_t totalBytes = 0;
    uint64_t usedBytes = 0;
};
Outcome<std::vector<PartitionSpace>> spaceOf(const NewMediumDraft& draft);

struct NewMediumProgress {
    std::atomic<double> fraction{0.0};
    std::atomic<bool> stop{false};
};
// Writes the draft whole into `output` (opened already, see openOutput) and commits it. Failed
// with the sentence when something does not fit (before anything is written) or cannot be read,
// Cancelled once `progress.stop` is set; the output is given up then and nothing stays.
BrowseResult writeNewMedium(const NewMediumDraft& draft, StagedOutput& output, NewMediumProgress& progress,
                            std::vector<std::string>& notes);

}  // namespace zeth
