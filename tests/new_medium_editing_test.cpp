// SPDX-License-Identifier: MIT
// Putting a new disk or floppy together by hand: partitions, volumes and items added,
// renamed and removed; copies from a real medium and files from the file manager; the
// unwritten state; where a node of the medium it makes stands in the draft.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "browse/browse_tree.h"
#include "browse/new_medium_editing.h"
#include "browse/new_medium_session.h"
#include "browse/node_path.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "disk/element.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace zeth {
namespace {

using namespace testmedia;

// The names come back in draft order, so comparing the whole vector checks the number and the
// order of the partitions along with their names.
std::vector<std::string> partitionNames(const NewMediumDraft& draft) {
    std::vector<std::string> names;
    for (const DraftPartition& partition : draft.partitions) names.push_back(partition.name);
    return names;
}

// The partition is a plain index into the draft and is not checked here, so a caller must know
// that it exists. After an addition whose result is in doubt, assert first.
std::vector<std::string> volumeNames(const NewMediumDraft& draft, size_t partition) {
    std::vector<std::string> names;
    for (const DraftVolume& volume : draft.partitions[partition].volumes) names.push_back(volume.name);
    return names;
}

// An item's name is asked of draftItemName, since copies and audio files are both held as
// DraftItem. Both indexes must be in range, as with volumeNames.
std::vector<std::string> itemNames(const NewMediumDraft& draft, size_t partition, size_t volume) {
    std::vector<std::string> names;
    for (const DraftItem& item : draft.partitions[partition].volumes[volume].items)
        names.push_back(draftItemName(item));
    return names;
}

// Gives a sawtooth that is the same on each run, so frames read back can be compared exactly. The
// remainder keeps the values between -15000 and 14999, inside 16 bits: with step 13, frame 2308
// gives 30004 % 30000 - 15000 = -14996, where the ramp starts over. The step must not be negative,
// and the largest index times the step must fit an int.
std::vector<int16_t> ramp(size_t frames, int step) {
    std::vector<int16_t> pcm(frames);
    for (size_t i = 0; i < frames; ++i) pcm[i] = int16_t(int(i) * step % 30000 - 15000);
    return pcm;
}

// A disk of the test media builder: partition "FIRST", volume "DRUMS" with samples "Kick" and
// "Snare" and a samplebank "Kit" of both.
class NewMediumEditingTest : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so every test here gets its own folder and its
    // own freshly written source disk, and nothing one test does to them reaches another.
    void SetUp() override {
        folder = testsupport::makeTempDir();
        Volume drums("DRUMS");
        drums.addWaveform("Kick", 44100, kick);
        drums.addWaveform("Snare", 44100, snare);
        drums.addSample(monoSample("Kick", "Kick"));
        drums.addSample(monoSample("Snare", "Snare"));
        SamplebankDesc kit;
        kit.name = "Kit";
        // The members are given by sample name and must match the two samples added above.
        kit.members = {"Kick", "Snare"};
        drums.addSamplebank(kit);
        Disk disk;
        disk.partitions.resize(1);
        disk.partitions[0].name = "FIRST";
        addVolumes(disk.partitions[0], {drums});
        // The file is written last, once the description holds its partition and the volume in it.
        // Tests name it by this path, both to copy from it and to open it.
        sourceDisk = folder + "/source.bin";
        writeDisk(disk, sourceDisk);
    }

    std::string folder, sourceDisk;
    // The two sounds differ in length (3000 and 5000 frames) and in slope, so a copy that mixed
    // them up would fail both the length check and the frame check. They are set up before SetUp
    // runs, which puts them on the disk.
    const std::vector<int16_t> kick = ramp(3000, 7), snare = ramp(5000, 13);
};

TEST_F(NewMediumEditingTest, ANewDiskOrFloppyHoldsOnePartitionOfOneVolumeAndNothingUnwritten) {
    // A floppy draft has the same shape as a disk draft, one partition with one volume, so the
    // helpers and the place {0, 0, 0} serve both kinds.
    for (DraftKind kind : {DraftKind::Disk, DraftKind::Floppy}) {
        SCOPED_TRACE(kind == DraftKind::Disk ? "disk" : "floppy");
        const NewMediumEditing editing(kind == DraftKind::Disk ? newDiskDraft() : newFloppyDraft());
        EXPECT_EQ(kind, editing.draft().kind);
        EXPECT_EQ(std::vector<std::string>{"New Partition"}, partitionNames(editing.draft()));
        EXPECT_EQ(std::vector<std::string>{"New Volume"}, volumeNames(editing.draft(), 0));
        EXPECT_TRUE(editing.draft().partitions[0].volumes[0].items.empty());
        EXPECT_FALSE(editing.unwritten());
    }
}

TEST_F(NewMediumEditingTest, ADiskHoldsOneToEightPartitionsEachAddedWithAVolumeAndAFreeName) {
    NewMediumEditing editing(newDiskDraft());
    // Counting starts at 2 because a new draft has one partition already. The index returned is
    // one less than the count: the first round expects index 1 and the name 'New Partition 2', the
    // last round index 7 and 'New Partition 8'.
    for (size_t added = 2; added <= MostPartitions; ++added) {
        const Outcome<size_t> partition = editing.addPartition();
        ASSERT_TRUE(partition.ok()) << partition.message;
        EXPECT_EQ(added - 1, partition.value);
        EXPECT_EQ("Partition 'New Partition " + std::to_string(added) + "' added.", partition.message);
        EXPECT_EQ(std::vector<std::string>{"New Volume"}, volumeNames(editing.draft(), partition.value));
    }
    // Taken after the additions that succeed, so that the refused ninth can be shown not to count
    // as a change.
    const size_t changes = editing.changeCount();
    const Outcome<size_t> ninth = editing.addPartition();
    EXPECT_EQ(BrowseResult::Kind::Failed, ninth.kind);
    EXPECT_EQ("A disk holds at most 8 partitions.", ninth.message);
    EXPECT_EQ(MostPartitions, editing.draft().partitions.size());
    EXPECT_EQ(changes, editing.changeCount());

    // Removing the third leaves the others in their order; the last one stays.
    ASSERT_TRUE(editing.removePartition(2).ok());
    // Index 2 held 'New Partition 3'. With it gone 'New Partition 4' moves down into its place and
    // keeps its name: names are not numbered anew after a removal.
    EXPECT_EQ("New Partition 4", editing.draft().partitions[2].name);
    while (editing.draft().partitions.size() > 1) ASSERT_TRUE(editing.removePartition(0).ok());
    // Removing from the front each time leaves the partition that was added last, which also shows
    // that the later ones move down one by one.
    EXPECT_EQ("New Partition 8", editing.draft().partitions[0].name);
    // The refusal depends on how many partitions are left, not on which one is named. The one that
    // stays is 'New Partition 8', so the plain 'New Partition' is free for the addition below.
    const BrowseResult last = editing.removePartition(0);
    EXPECT_EQ("A disk keeps at least one partition.", last.message);
    EXPECT_EQ(1u, editing.draft().partitions.size());
    // A name freed again is given again.
    EXPECT_EQ("Partition 'New Partition' added.", editing.addPartition().message);
}

TEST_F(NewMediumEditingTest, NamesAreCheckedAsTheSamplerHoldsThemAndAFailedRenameChangesNothing) {
    struct Case {
        const char* name;
        const char* problem;  // empty: taken
    };
    // The limit is tried from both sides: 'Sixteen chars ok' has exactly 16 characters and is
    // taken, 'Seventeen chars!!' has 17 and is refused. In the message a tab is spelled out as
    // \x09, while the two UTF-8 bytes of the accented letter are repeated as they came.
    const Case cases[] = {
        {"Soft Pads", ""},
        {"Sixteen chars ok", ""},
        {"", "A name cannot be empty."},
        {"Seventeen chars!!", "The name 'Seventeen chars!!' is longer than the 16 characters the sampler holds."},
        {"Tab\there", "The name 'Tab\\x09here' holds characters the sampler cannot show."},
        {"Caf\xc3\xa9", "The name 'Caf\xc3\xa9' holds characters the sampler cannot show."},
    };
    using Rename = std::function<BrowseResult(NewMediumEditing&, const std::string&)>;
    // Both renames are brought to one signature, so each name in the table is tried on a partition
    // and on a volume, and the two must answer with the same sentences.
    const std::pair<const char*, Rename> renames[] = {
        {"partition", [](NewMediumEditing& e, const std::string& n) { return e.renamePartition(0, n); }},
        {"volume", [](NewMediumEditing& e, const std::string& n) { return e.renameVolume({0, 0, 0}, n); }},
    };
    for (const auto& [what, rename] : renames)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(what) + " '" + c.name + "'");
            // Each case starts from a new draft. Otherwise a name taken in an earlier round would
            // leave the draft unwritten and the checks for an untouched draft would fail.
            NewMediumEditing editing(newDiskDraft());
            const BrowseResult renamed = rename(editing, c.name);
            // Looks at the first character of the expected sentence: an empty one means the name
            // has to be taken.
            if (*c.problem) {
                EXPECT_EQ(BrowseResult::Kind::Failed, renamed.kind);
                EXPECT_EQ(c.problem, renamed.message);
                EXPECT_FALSE(editing.unwritten());
                // Both names are checked whichever of them was to be renamed, so a refused rename
                // may not touch its neighbour either.
                EXPECT_EQ("New Partition", editing.draft().partitions[0].name);
                EXPECT_EQ("New Volume", editing.draft().partitions[0].volumes[0].name);
            } else {
                EXPECT_TRUE(renamed.ok()) << renamed.message;
                EXPECT_TRUE(editing.unwritten());
                const NewMediumDraft& draft = editing.draft();
                // Only the name that was aimed at is compared. The label is made a std::string so
                // that its text is compared and not the pointer.
                EXPECT_EQ(c.name, std::string(what) == "partition" ? draft.partitions[0].name
                                                                   : draft.partitions[0].volumes[0].name);
            }
        }
}

TEST_F(NewMediumEditingTest, AFloppyKeepsItsOneVolumeAndHasNoPartitionsToEdit) {
    NewMediumEditing editing(newFloppyDraft());
    struct Case {
        const char* what;
        std::function<BrowseResult()> edit;
        const char* sentence;
    };
    // The lambdas hold the one editing object by reference and run later, in the loop. The
    // additions return an Outcome that carries an index, so result() brings them to the
    // BrowseResult the table expects.
    const Case cases[] = {
        {"add partition", [&] { return editing.addPartition().result(); }, "A floppy holds one volume and no partitions."},
        {"rename partition", [&] { return editing.renamePartition(0, "X"); }, "A floppy has no partitions to rename."},
        {"remove partition", [&] { return editing.removePartition(0); }, "A floppy has no partitions to remove."},
        {"add volume", [&] { return editing.addVolume(0).result(); }, "A floppy holds one volume."},
        {"remove volume", [&] { return editing.removeVolume({0, 0, 0}); }, "A floppy keeps its one volume."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BrowseResult result = c.edit();
        EXPECT_EQ(BrowseResult::Kind::Failed, result.kind);
        EXPECT_EQ(c.sentence, result.message);
    }
    // Checked after all five refusals on the same draft, so a change left behind by one of them
    // would show here.
    EXPECT_FALSE(editing.unwritten());
    EXPECT_EQ(1u, editing.draft().partitions.size());
    EXPECT_EQ(1u, editing.draft().partitions[0].volumes.size());
    // The label of a new floppy starts out as the name of its volume, and the rename below has to
    // carry it along.
    EXPECT_EQ("New Volume", editing.draft().label);
    EXPECT_TRUE(editing.renameVolume({0, 0, 0}, "FLOPPY VOL").ok());
    EXPECT_EQ("FLOPPY VOL", editing.draft().label);  // the floppy is named by its volume
}

TEST_F(NewMediumEditingTest, VolumesAreAddedWithFreeNamesAndPlacesNoLongerThereAreSaidSo) {
    NewMediumEditing editing(newDiskDraft());
    // The plain name is in use, so the next free one has the number 2. Once the first volume is
    // called 'Strings' the plain name is free again and is given before 'New Volume 3' would be.
    EXPECT_EQ("Volume 'New Volume 2' added to partition 'New Partition'.", editing.addVolume(0).message);
    ASSERT_TRUE(editing.renameVolume({0, 0, 0}, "Strings").ok());
    EXPECT_EQ("Volume 'New Volume' added to partition 'New Partition'.", editing.addVolume(0).message);
    EXPECT_EQ((std::vector<std::string>{"Strings", "New Volume 2", "New Volume"}), volumeNames(editing.draft(), 0));
    // This leaves 'Strings' at index 0 and 'New Volume' at index 1, both without items. The places
    // in the table below are chosen against that state.
    EXPECT_EQ("Volume 'New Volume 2' removed.", editing.removeVolume({0, 1, 0}).message);
    struct Case {
        const char* what;
        std::function<BrowseResult()> edit;
        const char* sentence;
    };
    // Each place fails at a different level: partition 3 and partition 1 do not exist, volume 2 is
    // just past the end, and items 0 and 4 are asked of volumes that exist but are empty. The
    // sentence names the level that is missing.
    const Case cases[] = {
        {"partition", [&] { return editing.renamePartition(3, "X"); }, "The partition is no longer there."},
        {"volume", [&] { return editing.removeVolume({0, 2, 0}); }, "The volume is no longer there."},
        {"volume of a partition gone", [&] { return editing.addVolume(1).result(); }, "The partition is no longer there."},
        {"item", [&] { return editing.removeItem({0, 0, 0}); }, "The item is no longer there."},
        {"item renamed", [&] { return editing.renameItem({0, 1, 4}, "X"); }, "The item is no longer there."},
    };
    const size_t changes = editing.changeCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.sentence, c.edit().message);
    }
    EXPECT_EQ(changes, editing.changeCount());
}

TEST_F(NewMediumEditingTest, DroppedFilesAreTakenByTheirExtension) {
    // The test makes none of these files, so the path alone decides. Upper and lower case count
    // the same. A name that is only 'wav' or '.wav' has no extension, and a dot in a folder name,
    // as in '/a.wav/readme', does not count.
    const std::pair<const char*, DroppedFileKind> cases[] = {
        {"/a/kick.wav", DroppedFileKind::Audio},      {"/a/KICK.WAV", DroppedFileKind::Audio},
        {"/a/pad.aiff", DroppedFileKind::Audio},      {"/a/pad.aif", DroppedFileKind::Audio},
        {"/a/x.flac", DroppedFileKind::Audio},        {"/a/x.ogg", DroppedFileKind::Audio},
        {"/a/piano.sfz", DroppedFileKind::Instrument}, {"/a/GM.SF2", DroppedFileKind::Instrument},
        {"/a/notes.txt", DroppedFileKind::Other},     {"/a/wav", DroppedFileKind::Other},
        {"/a/.wav", DroppedFileKind::Other},          {"/a.wav/readme", DroppedFileKind::Other},
        {"/a/disk.bin", DroppedFileKind::Other},
    };
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(kind, droppedFileKind(path));
    }
}

TEST_F(NewMediumEditingTest, CopiesOfSamplesSamplebanksAndVolumesAreAddedNamedAndRemoved) {
    NewMediumEditing editing(newDiskDraft());
    // A place is given as partition, volume and item, in that order. When something is added to a
    // volume the item index has no part in it.
    const DraftPlace volume{0, 0, 0};
    // The second path is one inside the source medium: the partition by its letter, then the
    // volume, the group and the name.
    const BrowseResult kickAdded = editing.addCopy(volume, sourceDisk, "A/Vol : 'DRUMS'/Samples/Kick");
    ASSERT_TRUE(kickAdded.ok()) << kickAdded.message;
    EXPECT_EQ("'Kick' added to volume 'New Volume'.", kickAdded.message);
    EXPECT_TRUE(editing.unwritten());
    ASSERT_TRUE(editing.addCopy(volume, sourceDisk, "A/Vol : 'DRUMS'/Samplebanks/Kit").ok());
    EXPECT_EQ((std::vector<std::string>{"Kick", "Kit"}), itemNames(editing.draft(), 0, 0));
    // This reference points into the draft's own list of items, so it is read only before the
    // edits that follow. The later checks index the list again.
    const DraftItem& kit = editing.draft().partitions[0].volumes[0].items[1];
    EXPECT_EQ(DraftItemSource::Copy, kit.source);
    EXPECT_EQ(sourceDisk, kit.file);
    EXPECT_FALSE(kit.content.files.empty());

    ASSERT_TRUE(editing.renameItem({0, 0, 1}, "Drum Kit").ok());
    EXPECT_EQ((std::vector<std::string>{"Kick", "Drum Kit"}), itemNames(editing.draft(), 0, 0));
    // The new name has to reach the content as well as the item: the last file of the copied
    // samplebank must carry it.
    EXPECT_EQ("Drum Kit", editing.draft().partitions[0].volumes[0].items[1].content.files.back().name);
    // Removing the first item moves 'Drum Kit' to index 0. The samplebank stays, although the
    // separately added 'Kick' is gone.
    EXPECT_EQ("'Kick' removed.", editing.removeItem({0, 0, 0}).message);
    EXPECT_EQ(std::vector<std::string>{"Drum Kit"}, itemNames(editing.draft(), 0, 0));

    const size_t changes = editing.changeCount();
    // The source has no sample of this name. The copy must fail without counting as a change, so
    // the draft stays at the count taken just before.
    const BrowseResult missing = editing.addCopy(volume, sourceDisk, "A/Vol : 'DRUMS'/Samples/Cowbell");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(std::string::npos, missing.message.find("could not be added")) << missing.message;
    EXPECT_EQ(changes, editing.changeCount());
}

TEST_F(NewMediumEditingTest, DroppedAudioBecomesSamplesAndOtherFilesAreRefusedEachInItsSentence) {
    const std::string wav = folder + "/Tom.wav", text = folder + "/notes.txt", broken = folder + "/Broken.wav";
    testsupport::writeFile(wav, testsupport::monoWavBytes(ramp(4000, 5), 44100));
    testsupport::writeFile(text, "not a sound");
    // Twelve bytes that begin like a WAV file and then stop. The extension lets it pass as audio,
    // so it is refused only when it is read, unlike notes.txt, which is turned away by its kind.
    testsupport::writeFile(broken, "RIFF....WAVE");
    NewMediumEditing editing(newDiskDraft());
    const BrowseResult dropped = editing.addFiles({0, 0, 0}, {wav, text, broken});
    // One refused file makes the whole result Failed, yet 'Tom' has been added. A failure of
    // addFiles therefore does not mean the draft is unchanged, and the message holds a sentence
    // for each file.
    EXPECT_EQ(BrowseResult::Kind::Failed, dropped.kind);
    EXPECT_NE(std::string::npos, dropped.message.find("'Tom' added to volume 'New Volume'.")) << dropped.message;
    EXPECT_NE(std::string::npos,
              dropped.message.find("'notes.txt' is neither an audio file (WAV, AIFF, FLAC, Ogg) nor an instrument"))
        << dropped.message;
    EXPECT_NE(std::string::npos, dropped.message.find("'Broken.wav' could not be added: ")) << dropped.message;
    // An assertion, because the next line takes items[0] and must not run on an empty list.
    ASSERT_EQ(std::vector<std::string>{"Tom"}, itemNames(editing.draft(), 0, 0));
    EXPECT_EQ(DraftItemSource::Audio, editing.draft().partitions[0].volumes[0].items[0].source);
    EXPECT_TRUE(editing.unwritten());
    editing.markWritten();
    EXPECT_FALSE(editing.unwritten());
}

// ---- the medium a draft makes, and where its nodes stand in the draft ----

BrowseNode& nodeAt(BrowseNode& entry, const std::string& path) {
    Outcome<BrowseNode*> found = resolveNodePath(entry, path);
    EXPECT_TRUE(found.ok()) << path << ": " << found.message;
    return found.ok() ? *found.value : entry;
}

// Follows a draft through its session into the tree: every edit makes a medium anew, which takes
// the place of the old one under the same entry. Then the nodes are matched with the draft in both
// directions, the copied sound is compared with its source, and the free space texts are read.
TEST_F(NewMediumEditingTest, TheMediumMadeReadsBackWithTheSamplesCopiedAndItsNodesStandForTheDraft) {
    BrowseTree tree;
    auto session = std::make_unique<NewMediumSession>("New Disk 1", newDiskDraft());
    EXPECT_EQ("New Disk 1 (new)", session->label());
    // The medium has to be made before the session is handed to the tree, since the local pointer
    // gives it up there.
    Outcome<std::unique_ptr<OpenedMedium>> made = session->medium();
    ASSERT_TRUE(made.ok()) << made.message;
    BrowseNode* entry = tree.addNewMedium(std::move(session), std::move(made.value));
    // The session is now reached through the tree, and the edits below go to this one.
    NewMediumSession& edited = *tree.newMediumOf(*entry);

    // Runs one edit, puts the medium made from it under the entry and prepares the entry for the
    // lookups. An ASSERT needs a function without a return value and leaves only this lambda, so
    // after a failed edit the test itself goes on.
    auto apply = [&](const std::function<BrowseResult(NewMediumEditing&)>& edit) {
        Outcome<std::unique_ptr<OpenedMedium>> again = edited.apply(edit);
        ASSERT_TRUE(again.ok()) << again.message;
        tree.replaceNewMedium(*entry, std::move(again.value));
        prepareNode(*entry);
    };
    // The draft grows in an order the table below relies on: partition B comes with 'New Volume',
    // 'New Volume 2' follows as its volume 1, and there 'Snare' becomes item 0 and 'Kick' item 1.
    // On the source the two were added the other way round, so the index is shown to follow the
    // draft.
    apply([](NewMediumEditing& e) { return e.addPartition().result(); });
    apply([](NewMediumEditing& e) { return e.addVolume(1).result(); });
    apply([&](NewMediumEditing& e) { return e.addCopy({1, 1, 0}, sourceDisk, "A/Vol : 'DRUMS'/Samples/Snare"); });
    // The second from the medium open already, as the window copies.
    MediumOutcome open = openDiskMedium(sourceDisk);
    ASSERT_TRUE(open.ok()) << open.message;
    apply([&](NewMediumEditing& e) { return e.addCopy({1, 1, 0}, *open.value, "A/Vol : 'DRUMS'/Samples/Kick"); });
    open.value.reset();  // the copy reads through an opening of its own
    // The entry outlives the exchange of its medium, and its label still says new, not changed,
    // because the draft has never been written.
    EXPECT_EQ("New Disk 1 (new)", entry->label);
    EXPECT_TRUE(edited.unwritten());

    struct Case {
        const char* path;
        DraftLevel level;
        DraftPlace place;
    };
    // The partitions at index 0 and 1 appear as A and B. The node 'Samples' only groups what is in
    // the volume and has no counterpart in the draft, so it lies outside. Indexes below a node's
    // own level are expected to be 0.
    const Case cases[] = {
        {"", DraftLevel::Medium, {}},
        {"A", DraftLevel::Partition, {0, 0, 0}},
        {"B", DraftLevel::Partition, {1, 0, 0}},
        {"B/Vol : 'New Volume'", DraftLevel::Volume, {1, 0, 0}},
        {"B/Vol : 'New Volume 2'", DraftLevel::Volume, {1, 1, 0}},
        {"B/Vol : 'New Volume 2'/Samples", DraftLevel::Outside, {}},
        {"B/Vol : 'New Volume 2'/Samples/Snare", DraftLevel::Item, {1, 1, 0}},
        {"B/Vol : 'New Volume 2'/Samples/Kick", DraftLevel::Item, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const NodeInDraft at = placeOfNode(edited.draft(), *entry, nodeAt(*entry, c.path));
        EXPECT_EQ(c.level, at.level);
        // A node outside the draft has no place to compare and none that could lead back to it.
        if (c.level == DraftLevel::Outside) continue;
        EXPECT_EQ(c.place.partition, at.place.partition);
        EXPECT_EQ(c.place.volume, at.place.volume);
        EXPECT_EQ(c.place.item, at.place.item);
        // And back: the place leads to the node.
        EXPECT_EQ(&nodeAt(*entry, c.path), nodeOfPlace(edited.draft(), *entry, at));
    }
    // A place no longer there leads to the nearest node above it.
    EXPECT_EQ(&nodeAt(*entry, "B/Vol : 'New Volume 2'"),
              nodeOfPlace(edited.draft(), *entry, {DraftLevel::Item, {1, 1, 5}}));
    // Partition B has two volumes, so volume 4 falls back one level, to B. The disk has two
    // partitions, so partition 6 falls back to the entry of the medium.
    EXPECT_EQ(&nodeAt(*entry, "B"), nodeOfPlace(edited.draft(), *entry, {DraftLevel::Volume, {1, 4, 0}}));
    EXPECT_EQ(entry, nodeOfPlace(edited.draft(), *entry, {DraftLevel::Partition, {6, 0, 0}}));
    // The copied sample sounds as the original: the same frames.
    for (const auto& [name, frames] : {std::pair{"Kick", kick}, std::pair{"Snare", snare}}) {
        SCOPED_TRACE(name);
        // The lookup goes through the new medium and not through the source disk. An element that
        // is not a sample would give null here, which the next line catches.
        YamahaAxkSample* sample = nodeAt(*entry, std::string("B/Vol : 'New Volume 2'/Samples/") + name).element->asSample();
        ASSERT_TRUE(sample);
        // The waveform has to be held before heldPcm is asked for it.
        sample->holdWaveformData();
        std::shared_ptr<const Pcm> pcm = sample->heldPcm();
        ASSERT_TRUE(pcm);
        // The length is settled before the read below asks for that many frames, one 16-bit value
        // to a frame as the sounds are mono.
        ASSERT_EQ(frames.size(), pcm->frames());
        std::vector<int16_t> read(frames.size());
        pcm->readFrames(0, uint32_t(frames.size()), read.data());
        EXPECT_EQ(frames, read);
    }
    // The space of the partition is said, and a medium no longer there is gone from the tree.
    for (const std::optional<size_t> partition : {std::optional<size_t>(0), std::optional<size_t>(1), std::optional<size_t>()}) {
        SCOPED_TRACE(partition ? std::to_string(*partition) : "whole");
        // An index asks for the space of one partition, no value for that of the whole disk.
        const std::string text = freeSpaceText(edited.draft(), partition);
        // rfind with position 0 can match only at the very start, so a result of 0 means that the
        // text begins with these words.
        EXPECT_EQ(0u, text.rfind("Free: ", 0)) << text;
        EXPECT_NE(std::string::npos, text.find(" (the disk grows as it is filled)")) << text;
    }
    // A floppy's size is fixed: its free space is what is left of it.
    const std::string floppy = freeSpaceText(newFloppyDraft(), std::nullopt);
    EXPECT_EQ(std::string::npos, floppy.find("grows")) << floppy;
    EXPECT_EQ(0u, floppy.rfind("Free: ", 0)) << floppy;
    // The disk has partitions 0 and 1, and asking for one that does not exist gives an empty text,
    // not a failure.
    EXPECT_EQ("", freeSpaceText(edited.draft(), 2));
    // From here on neither the entry nor the session is used again, only the tree itself.
    tree.closeNewMedium(*entry);
    EXPECT_TRUE(tree.newMediumEntries().empty());
    tree.freeRetired();
}

TEST_F(NewMediumEditingTest, AnEditTheMediumCannotTakeLeavesTheDraftAsItWas) {
    NewMediumSession session("New Floppy 1", newFloppyDraft());
    const Outcome<std::unique_ptr<OpenedMedium>> refused =
        session.apply([](NewMediumEditing& e) { return e.addPartition().result(); });
    EXPECT_EQ(BrowseResult::Kind::Failed, refused.kind);
    // A refused edit brings no medium, so whoever shows the old one has nothing to replace it
    // with. The sentence of the edit is passed on as it is.
    EXPECT_FALSE(refused.value);
    EXPECT_EQ("A floppy holds one volume and no partitions.", refused.message);
    EXPECT_FALSE(session.unwritten());
    const Outcome<std::unique_ptr<OpenedMedium>> renamed =
        session.apply([](NewMediumEditing& e) { return e.renameVolume({0, 0, 0}, "PADS"); });
    ASSERT_TRUE(renamed.ok()) << renamed.message;
    EXPECT_TRUE(renamed.value);
    EXPECT_TRUE(session.unwritten());
    // The test makes no file at this path. The call only tells the session that its draft is now
    // written, and the label keeps the session's name instead of taking that of the file.
    session.written("/somewhere/pads.img");
    EXPECT_EQ("New Floppy 1", session.label());
    // The first edit after writing turns the label to changed. It does not go back to new, which
    // is for drafts never written.
    ASSERT_TRUE(session.apply([](NewMediumEditing& e) { return e.renameVolume({0, 0, 0}, "KEYS"); }).ok());
    EXPECT_EQ("New Floppy 1 (changed)", session.label());
}

TEST(NewMediumSizeText, SizesAreShortWithOneDecimal) {
    // Units go by 1024: 1536 bytes are 1.5 KB and 12900000 / 1048576 is 12.3 MB. Below 1024 the
    // bytes are given whole. One byte less than a megabyte is 1023.999 KB, which would round to
    // 1024.0 KB, so it has to move on to 1.0 MB.
    const std::pair<uint64_t, const char*> cases[] = {
        {0, "0 bytes"},           {1023, "1023 bytes"},           {1024, "1.0 KB"},
        {1536, "1.5 KB"},         {12900000, "12.3 MB"},          {64ull << 20, "64.0 MB"},
        {(3ull << 30) / 2, "1.5 GB"}, {(1ull << 20) - 1, "1.0 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(text, shortSizeText(bytes));
    }
}

}  // namespace
}  // namespace zeth
