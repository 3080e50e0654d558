// SPDX-License-Identifier: MIT
// New floppy images: the real A4000 floppies made again from their own sampler files, byte for
// byte but for what the sampler leaves behind in unused bytes; hard-disk files on a floppy;
// the floppy checked by the standard DOS tools; DOS names; and floppies that cannot be made.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "browse/browse_node.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "disk/data.h"
#include "disk/volume.h"
#include "image/disk_image.h"
#include "image/fat_file_system.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "tests/test_support.h"
#include "writer/floppy_layout.h"
#include "writer/floppy_waveform.h"

namespace fs = std::filesystem;
using testsupport::CliRun;
using testsupport::quoted;
using zeth::NewFile;
using zeth::NewFloppy;
using zeth::SamplerFileKind;

namespace {

CliRun cli(const std::vector<std::string>& arguments) { return testsupport::runProgram(DELVANE_CLI_PATH, arguments); }

// Takes off trailing blanks only, so the inner blanks of a name like 'SMP 255582    -L' stay. A
// name of nothing but blanks comes out empty.
std::string unpadded(std::string name) {
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// A sampler file as our reader reads it from a medium.
struct ReadFile {
    SamplerFileKind kind;
    std::string name;  // unpadded
    std::vector<uint8_t> bytes;
};

// The whole file, its header included: the tests below find a waveform's PCM at byte 512 of a
// hard-disk file and at byte 204 of a floppy file.
std::vector<uint8_t> bytesOf(zeth::YamahaAxkFile& file) {
    std::vector<uint8_t> bytes(file.dataLength());
    file.image->copyBytes(0, bytes.data(), bytes.size());
    return bytes;
}

// The waveforms, then the samples of the volume at `volumePath` of `image` ("" for a floppy's
// one volume): the order a volume is put together in, every named file before its namer.
std::vector<ReadFile> filesOf(const std::string& image, const std::string& volumePath) {
    // `opened` owns the tree that the node and volume pointers below point into, and it goes when
    // this function returns. That is why the result holds bytes and names of its own and no
    // pointers.
    zeth::MediumOutcome opened = zeth::openMedium(image);
    EXPECT_TRUE(opened.value) << opened.message;
    // EXPECT_TRUE does not end the function, so this return keeps the null value from being used.
    // The empty list then fails the size or emptiness checks of the callers that make them.
    if (!opened.value) return {};
    zeth::BrowseNode* node = opened.value->node.get();
    if (volumePath.empty()) {
        // The children are asked for before `childNodes` is read. Should there be none, `at(0)`
        // throws and the test fails there.
        zeth::prepareNode(*node);
        node = node->childNodes.at(0).get();
    } else {
        zeth::Outcome<zeth::BrowseNode*> found = zeth::resolveNodePath(*node, volumePath);
        EXPECT_TRUE(found.value) << found.message;
        node = found.value;
    }
    zeth::YamahaAxkVolume* volume = node->element->asVolume();
    // The lists of waveforms and samples are read only after the load.
    volume->load();
    std::vector<ReadFile> files;
    // Callers count on this order: with one waveform and one sample, `files[0]` is the waveform
    // and `files[1]` the sample.
    for (zeth::YamahaAxkWaveform* waveform : volume->waveforms)
        files.push_back({SamplerFileKind::Waveform, unpadded(waveform->name()), bytesOf(*waveform)});
    for (zeth::YamahaAxkSample* sample : volume->samples)
        files.push_back({SamplerFileKind::Sample, unpadded(sample->name()), bytesOf(*sample)});
    return files;
}

// An empty label is passed on as it is. Such a floppy is then shown under its image file's name,
// as the path 'Vol : '...'' in the first test has it.
NewFloppy floppyOf(const std::vector<ReadFile>& files, const std::string& label = "") {
    NewFloppy floppy;
    floppy.label = label;
    for (const ReadFile& file : files)
        floppy.volume.files.push_back({file.kind, file.name, std::make_shared<zeth::BytesContent>(file.bytes)});
    return floppy;
}

// Writes `floppy` to `path` through a staged output; the sentence of a refusal in `problem`.
bool writeImage(const NewFloppy& floppy, const std::string& path, std::string* problem = nullptr) {
    // The image appears under `path` only once `commit` is called. Both early returns below leave
    // without it, so neither a stopped nor a refused floppy leaves a file there.
    zeth::StagedOutput output(path);
    EXPECT_TRUE(output.open()) << output.problem();
    std::atomic<double> fraction{0.0};
    std::atomic<bool> stop{false};
    try {
        if (!zeth::writeFloppyImage(floppy, output.descriptor(), fraction, stop)) return false;
    } catch (const zeth::UnexpectedError& error) {
        // `problem` is touched only on a refusal. A caller that passes an empty string and finds
        // it still empty knows that nothing was thrown.
        if (problem) *problem = error.sentence;
        struct stat info {};
        // The size is taken from the open descriptor, since the file has not been committed yet.
        // Zero shows that the refusal came before the first write and not halfway through.
        EXPECT_EQ(fstat(output.descriptor(), &info), 0);
        EXPECT_EQ(info.st_size, 0) << "a refused floppy writes nothing";
        return false;
    }
    EXPECT_EQ(fraction.load(), 1.0);
    return output.commit();
}

// A waveform file as a hard disk holds it: a 512-byte header, then `pcmBytes` of PCM.
std::vector<uint8_t> hardDiskWaveform(const std::string& name, size_t pcmBytes) {
    // Zero-filled, so every header byte not set below is 0, among them byte 0x13, the low half of
    // the header length.
    std::vector<uint8_t> bytes(512 + pcmBytes, 0);
    std::memcpy(bytes.data(), "FSFSDEV3SPLXSMPL", 16);
    // The length is stored high byte first: 0x02 here and 0x00 in the next byte give 0x0200, or
    // 512.
    bytes[0x12] = 0x02;  // header length 0x200
    bytes[0x30] = 2;
    bytes[0x31] = 0xC1;
    // The name field holds 16 bytes from 0x32. A longer name is cut here, and a shorter one is
    // followed by zeros.
    std::memcpy(bytes.data() + 0x32, name.data(), std::min<size_t>(16, name.size()));
    // A pattern that starts 3, 10, 17 and repeats only after 256 bytes, since 7 and 256 share no
    // factor. PCM shifted by a few bytes would therefore not compare equal.
    for (size_t i = 0; i < pcmBytes; ++i) bytes[512 + i] = uint8_t(i * 7 + 3);
    return bytes;
}

// `pcmBytes` is neither file size: the file has 512 bytes more on the hard disk and 204 more on a
// floppy. The tests of exact space below reckon with the 204.
NewFile waveformFile(const std::string& name, size_t pcmBytes) {
    return {SamplerFileKind::Waveform, name, std::make_shared<zeth::BytesContent>(hardDiskWaveform(name, pcmBytes))};
}

// The fixtures are unpacked once for the whole suite, and the tests only read them. What tests
// write goes into the folder 'new' or under names of its own, so no test needs another to have run
// first.
class FloppyWriterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const char* name : {"a4k-test-20.IMA", "a4k-test-30.IMA", "a4k-test-08.hds", "a4k-test-22.hds"}) {
            const std::string source = std::string(DELVANE_FIXTURE_DIR) + "/real-media/" + name + ".gz";
            ASSERT_EQ(0, testsupport::runCommand("(gzip -dc " + quoted(source) + " > " + quoted(path(name)) + ")"));
        }
        fs::create_directory(path("new"));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*dir);
        delete dir;
        dir = nullptr;
    }
    static std::string path(const std::string& name) { return *dir + "/" + name; }

    // Static because SetUpTestSuite runs before any test object exists. `path` may be called only
    // between the suite's set-up and its tear-down.
    static std::string* dir;
};

std::string* FloppyWriterTest::dir = nullptr;

// The bytes a real floppy holds by chance: the data area outside its files (ends of last
// clusters and free clusters keep what the sampler's memory held), and byte 18 of the catalogue's
// record 227, 0 on some real floppies and 1 on others.
std::vector<bool> residueOf(const std::string& image) {
    // 33 sectors of 512 bytes: the boot sector, two FATs of 9 sectors and a root folder of 14, as
    // on a standard 1.44 MB floppy.
    constexpr uint64_t DataArea = 0x4200;
    std::vector<bool> residue(zeth::FloppyImageBytes, false);
    for (uint64_t i = DataArea; i < residue.size(); ++i) residue[i] = true;
    zeth::DiskImage medium;
    EXPECT_EQ(medium.openFile(image.c_str()), 0);
    std::optional<zeth::FatRootFolder> folder = zeth::readFatRootFolder(medium);
    EXPECT_TRUE(folder);
    for (const zeth::FatFile& file : folder->files)
        for (const zeth::ByteRun& run : file.runs)
            for (uint64_t i = run.offset; i < run.offset + run.length; ++i) residue[i] = false;
    // This must come after the loop above, which clears the flag for every byte of the catalogue.
    // The catalogue is the first file of the data area and its records are 38 bytes long, so the
    // byte lies at 227 * 38 + 18 = 8644 within it.
    residue[DataArea + 227 * 38 + 18] = true;
    return residue;
}

TEST_F(FloppyWriterTest, RealFloppiesAreMadeAgainFromTheirOwnFiles) {
    for (const std::string name : {"a4k-test-20.IMA", "a4k-test-30.IMA"}) {
        SCOPED_TRACE(name);
        const std::string real = path(name);
        // The copy keeps the real floppy's file name, in another folder. The volume is named after
        // the file when there is no label, so the same paths and the same output are expected of
        // both images.
        const std::string made = path("new/" + name);
        const std::vector<ReadFile> files = filesOf(real, "");
        ASSERT_FALSE(files.empty());
        ASSERT_TRUE(writeImage(floppyOf(files), made));

        const std::string realBytes = testsupport::readFile(real);
        const std::string madeBytes = testsupport::readFile(made);
        // An ASSERT, as the loop below indexes `residue`, which has exactly this many entries, by
        // positions in the made image.
        ASSERT_EQ(madeBytes.size(), zeth::FloppyImageBytes);
        const std::vector<bool> residue = residueOf(real);
        size_t differing = 0, residueBytes = 0;
        for (size_t i = 0; i < madeBytes.size(); ++i) {
            if (residue[i]) {
                ++residueBytes;
                // Where the real floppy holds chance bytes the made one must hold zeros. The one
                // byte of record 227 is let through with any value.
                if (madeBytes[i] != '\0' && i != 0x4200 + 227 * 38 + 18) ADD_FAILURE() << "not zero at " << i;
            } else if (madeBytes[i] != realBytes[i] && differing++ < 5) {
                ADD_FAILURE() << "byte " << i << ": made " << int(uint8_t(madeBytes[i])) << ", real "
                              << int(uint8_t(realBytes[i]));
            }
        }
        EXPECT_EQ(differing, 0u);
        EXPECT_GT(residueBytes, 0u);

        // Read back, the new floppy shows what the real one shows, every parameter row of every
        // sample among it, and holds the same files.
        const std::string samples = "Vol : '" + fs::path(name).stem().string() + "'/Samples";
        std::vector<std::vector<std::string>> commands = {{"outline"}, {"ls"}, {"ls", samples}};
        for (const ReadFile& file : files)
            if (file.kind == SamplerFileKind::Sample) commands.push_back({"info", samples + "/" + file.name});
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(command.back());
            std::vector<std::string> onReal = command, onMade = command;
            // The image goes in right after the command word: {"ls", samples} becomes `ls <image>
            // <samples>`.
            onReal.insert(onReal.begin() + 1, real);
            onMade.insert(onMade.begin() + 1, made);
            CliRun fromReal = cli(onReal), fromMade = cli(onMade);
            EXPECT_EQ(fromMade.status, 0) << fromMade.err;
            EXPECT_EQ(fromMade.out, fromReal.out);
        }
        const std::vector<ReadFile> readBack = filesOf(made, "");
        ASSERT_EQ(readBack.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(files[i].name);
            EXPECT_EQ(readBack[i].name, files[i].name);
            EXPECT_TRUE(readBack[i].bytes == files[i].bytes);
        }
    }
}

// A floppy of the hard disk's SINE: its waveform in the floppy's form, and the same WAV file out.
TEST_F(FloppyWriterTest, HardDiskFilesGoOntoAFloppyAndExportTheSame) {
    const std::vector<ReadFile> files = filesOf(path("a4k-test-08.hds"), "A/New Volume");
    ASSERT_EQ(files.size(), 2u);
    const std::string made = path("new/from-disk.ima");
    ASSERT_TRUE(writeImage(floppyOf(files, "FROM DISK"), made));

    const std::vector<ReadFile> readBack = filesOf(made, "");
    ASSERT_EQ(readBack.size(), 2u);
    const std::vector<uint8_t>& disk = files[0].bytes;
    const std::vector<uint8_t>& floppy = readBack[0].bytes;
    ASSERT_EQ(readBack[0].kind, SamplerFileKind::Waveform);
    // The 512-byte header gives way to one of 204 bytes, and the PCM keeps its length.
    ASSERT_EQ(floppy.size(), disk.size() - 512 + 204);
    for (size_t i = 0; i < 204; ++i) {
        SCOPED_TRACE(i);
        // Three bytes of the header change. The length at 0x12 and 0x13 goes from 0x0200 to
        // 0x00CC, which is 204, and byte 0x31 becomes 0x40. The rest of the first 204 bytes is
        // taken over, and bytes 204 to 511 are dropped.
        const uint8_t expected = i == 0x13 ? 0xCC : i == 0x12 ? 0 : i == 0x31 ? 0x40 : disk[i];
        EXPECT_EQ(floppy[i], expected);
    }
    EXPECT_TRUE(std::equal(floppy.begin() + 204, floppy.end(), disk.begin() + 512));
    // Only waveforms are changed on the way; a sample file goes over byte for byte.
    EXPECT_TRUE(readBack[1].bytes == files[1].bytes);

    const std::string diskWav = path("disk-sine.wav"), floppyWav = path("floppy-sine.wav");
    ASSERT_EQ(cli({"export", path("a4k-test-08.hds"), "A/New Volume/Samples/SINE", diskWav}).status, 0);
    CliRun exported = cli({"export", made, "FROM DISK/Samples/SINE", floppyWav});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(testsupport::readFile(floppyWav), testsupport::readFile(diskWav));
}

// The standard DOS tools take a new floppy as they take the sampler's own: the file-system
// checker flags only the blank label entry, and the DOS file lister lists every file.
TEST_F(FloppyWriterTest, DosToolsReadANewFloppyAsTheyReadARealOne) {
    // With -n the checker changes nothing in the image. The summary line starts with the image's
    // path and gives its own counts, so it is cut off; what is left can be compared between two
    // images.
    const auto fsck = [](const std::string& image) {
        std::string out, err;
        const int status = testsupport::runCommand("fsck.fat -n " + quoted(image), &out, &err);
        return std::make_pair(status, out.substr(0, out.find(image + ":")));  // less the summary line
    };
    NewFloppy floppy = floppyOf(filesOf(path("a4k-test-08.hds"), "A/New Volume"));
    // PCM of 3000, 6000 and 9000 bytes, listed below as 3204, 6204 and 9204 with the floppy's
    // header.
    for (int n = 1; n <= 3; ++n) floppy.volume.files.push_back(waveformFile("wave " + std::to_string(n), 3000 * n));
    const std::string made = path("new/dos-tools.ima");
    ASSERT_TRUE(writeImage(floppy, made));

    const auto real = fsck(path("a4k-test-20.IMA"));
    const auto ours = fsck(made);
    // Compared with the real floppy's status and not with 0, since the checker complains about the
    // blank label on both.
    EXPECT_EQ(ours.first, real.first);
    // This shows that the checker ran and found what it was expected to find. Without it, two runs
    // that failed in the same way would also compare equal.
    EXPECT_NE(real.second.find("Volume label '' stored in root directory is not valid."), std::string::npos)
        << real.second;
    EXPECT_EQ(ours.second, real.second);

    std::string listing;
    ASSERT_EQ(testsupport::runCommand("mdir -i " + quoted(made) + " ::", &listing), 0);
    // The extension counts the entries: the catalogue is SYM, the empty A3000_SY is 002, and the
    // sampler files start at 003. The sample SINE (392 bytes) stands before its waveform, although
    // the waveform was given first.
    for (const char* line : {"YAMAHA   SYM      9766", "A3000_SY 002         0", "SINE____ 003       392",
                             "SMP_1442 004     88404", "WAVE_1__ 005      3204", "WAVE_2__ 006      6204",
                             "WAVE_3__ 007      9204"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(listing.find(line), std::string::npos) << listing;
    }
}

TEST_F(FloppyWriterTest, SamplesAreListedEachBeforeItsWaveforms) {
    // Two real samples, a waveform no sample names between them, given waveforms first.
    std::vector<ReadFile> files = filesOf(path("a4k-test-20.IMA"), "");
    ASSERT_EQ(files.size(), 4u);
    NewFloppy floppy = floppyOf(files);
    // The order given is now waveform, LONE, waveform, sample, sample.
    floppy.volume.files.insert(floppy.volume.files.begin() + 1, waveformFile("LONE", 100));
    const std::string made = path("new/order.ima");
    ASSERT_TRUE(writeImage(floppy, made));
    zeth::DiskImage medium;
    ASSERT_EQ(medium.openFile(made.c_str()), 0);
    std::optional<zeth::FatRootFolder> folder = zeth::readFatRootFolder(medium);
    ASSERT_TRUE(folder);
    std::vector<std::string> names;
    for (const zeth::FatFile& file : folder->files) names.push_back(file.name);
    // LONE comes first here, and each sample then has its waveform right behind it. Both samples
    // shorten to SINE____, and only the extensions 004 and 006 tell them apart. The empty
    // A3000_SY.002 is not among the files this reader returns.
    EXPECT_EQ(names, (std::vector<std::string>{"YAMAHA.SYM", "LONE____.003", "SINE____.004", "SMP_2555.005",
                                               "SINE____.006", "SMP_3079.007"}));
}

TEST_F(FloppyWriterTest, FloppiesThatCannotBeMadeAreRefusedBeforeAByteIsWritten) {
    // The catalogue's 9766 bytes take 20 clusters of 512, as 19 hold only 9728. The 2827 left for
    // sampler files make 1447424 bytes, the figure in the sentences below.
    constexpr uint64_t FileSpace = 2827 * 512;  // the clusters after the catalogue's
    std::vector<ReadFile> large = filesOf(path("a4k-test-22.hds"), "A/New Volume");
    ASSERT_EQ(large.size(), 4u);
    struct Case {
        std::string name;
        NewFloppy floppy;
        std::string sentence;  // empty: written
    };
    std::vector<Case> cases;
    cases.push_back({"a real disk's long sines", floppyOf(large),
                     "These files need 1942528 bytes (1.85 MBytes) on a floppy, which holds 1447424 bytes "
                     "(1.38 MBytes) of sampler files."});
    {
        NewFloppy full;
        // With the floppy's 204-byte header the file is exactly 2827 clusters long.
        full.volume.files.push_back(waveformFile("FULL", FileSpace - 204));
        cases.push_back({"a waveform that fills the floppy", full, ""});
        // The case above keeps its own copy of the floppy, so replacing the file here leaves it as
        // it was. The added byte needs a 2828th cluster, hence 1447936 bytes in the sentence; in
        // MBytes both figures round to 1.38.
        full.volume.files[0] = waveformFile("FULL", FileSpace - 204 + 1);
        cases.push_back({"one byte more", full,
                         "These files need 1447936 bytes (1.38 MBytes) on a floppy, which holds 1447424 bytes "
                         "(1.38 MBytes) of sampler files."});
    }
    {
        NewFloppy bank;
        // At 528 bytes it would fit many times over; it is refused for its kind.
        bank.volume.files.push_back({SamplerFileKind::Samplebank, "Drum Bank",
                                     std::make_shared<zeth::BytesContent>(std::vector<uint8_t>(528))});
        cases.push_back({"a samplebank", bank,
                         "'Drum Bank' cannot go onto a floppy: a floppy made here holds samples and their "
                         "waveforms only; make a disk image for samplebanks, sequences and programs."});
    }
    {
        NewFloppy many;
        // Each file is 206 bytes on the floppy, one cluster, so the folder runs out long before
        // the space does. With the catalogue, A3000_SY and the label entry, 221 files make 224,
        // the root folder entries of a standard 1.44 MB floppy.
        for (int n = 0; n < 221; ++n) many.volume.files.push_back(waveformFile("W" + std::to_string(n), 2));
        cases.push_back({"as many files as the folder holds", many, ""});
        many.volume.files.push_back(waveformFile("ONE MORE", 2));
        cases.push_back({"one more file", many, "A floppy holds at most 221 sampler files; these are 222."});
    }
    {
        NewFloppy longName;
        longName.volume.files.push_back(waveformFile("SEVENTEEN LETTER", 2));
        // Only the name given to the writer grows to 17 characters; the name field inside the file
        // still holds the first 16.
        longName.volume.files[0].name += "S";
        cases.push_back({"a name too long", longName,
                         "The name 'SEVENTEEN LETTERS' is longer than the sampler's 16 characters."});
        // With the long file name gone, the label of 17 characters is all that can be refused.
        longName.volume.files.clear();
        longName.label = "A LABEL TOO LONG!";
        cases.push_back({"a label too long", longName,
                         "The floppy's name 'A LABEL TOO LONG!' is longer than the sampler's 16 characters."});
    }
    {
        std::vector<uint8_t> bad = hardDiskWaveform("BAD", 10);
        // With 0x00 in the next byte this reads 0x1000, or 4096, while the file has 512 + 10 = 522
        // bytes.
        bad[0x12] = 0x10;  // a header of 4096 bytes, longer than the file
        NewFloppy badHeader;
        badHeader.volume.files.push_back({SamplerFileKind::Waveform, "BAD", std::make_shared<zeth::BytesContent>(bad)});
        cases.push_back({"a waveform header longer than its file", badHeader,
                         "Waveform 'BAD' cannot go onto a floppy: its header states a length of 4096 bytes, which "
                         "no waveform of 522 bytes has."});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = path("new/refused.ima");
        // The cases share one output path. A file left by a case that was written would otherwise
        // make a later refusal look as if it had left one.
        fs::remove(out);
        std::string problem;
        const bool written = writeImage(c.floppy, out, &problem);
        EXPECT_EQ(problem, c.sentence);
        EXPECT_EQ(written, c.sentence.empty());
        EXPECT_EQ(fs::exists(out), c.sentence.empty()) << "a refused floppy leaves no file";
        std::string checked;
        try {
            // The check on its own must give the same sentence as the write, and none where the
            // write succeeds. A caller can thus ask before it opens any output.
            zeth::checkFitsOnFloppy(c.floppy);
        } catch (const zeth::UnexpectedError& error) {
            checked = error.sentence;
        }
        EXPECT_EQ(checked, c.sentence);
    }
}

TEST_F(FloppyWriterTest, SpaceIsCountedInWholeClustersOfTheFloppysForm) {
    NewFloppy floppy;
    // The catalogue is in neither figure: an empty floppy counts as using nothing, and the total
    // is the room for sampler files alone.
    EXPECT_EQ(zeth::floppySpaceOf(floppy).usedBytes, 0u);
    EXPECT_EQ(zeth::floppySpaceOf(floppy).totalBytes, 1447424u);
    floppy.volume.files.push_back(waveformFile("A", 308));      // 204 + 308: one cluster
    floppy.volume.files.push_back(waveformFile("B", 309));      // one byte into a second
    floppy.volume.files.push_back({SamplerFileKind::Sample, "S",
                                   std::make_shared<zeth::BytesContent>(std::vector<uint8_t>(392))});
    // A takes one cluster (512 bytes), B two (513 bytes) and S one (392 bytes). Counted with their
    // 512-byte headers, A and B would take two each and the sum would be 5.
    EXPECT_EQ(zeth::floppySpaceOf(floppy).usedBytes, 4u * 512);
}

TEST_F(FloppyWriterTest, AStoppedWriteSaysSo) {
    NewFloppy floppy;
    floppy.volume.files.push_back(waveformFile("A", 400000));
    zeth::StagedOutput output(path("new/stopped.ima"));
    ASSERT_TRUE(output.open());
    std::atomic<double> fraction{0.0};
    // Set before the write begins, so the outcome does not hang on timing. A stop is told by the
    // return value and not by an exception.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(zeth::writeFloppyImage(floppy, output.descriptor(), fraction, stop));
    EXPECT_LT(fraction.load(), 1.0);
}

// The same image into a pipe (standard output) as into a file; a device that takes no more
// gives the system's reason.
TEST_F(FloppyWriterTest, WritesIntoAPipeAndSaysWhyAWriteFailed) {
    NewFloppy floppy = floppyOf(filesOf(path("a4k-test-30.IMA"), ""));
    const std::string file = path("new/piped.ima");
    ASSERT_TRUE(writeImage(floppy, file));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::string piped;
    // The reader has to run beside the writer. A pipe holds far less than a whole image, so a
    // write with nobody reading would block for good.
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) piped.append(buffer, size_t(got));
    });
    std::atomic<double> fraction{0.0};
    std::atomic<bool> stop{false};
    EXPECT_TRUE(zeth::writeFloppyImage(floppy, ends[1], fraction, stop));
    // The reader's loop ends only when `read` returns 0, which needs the write end closed. Joining
    // before this close would wait forever.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_TRUE(piped == testsupport::readFile(file));

    // On Linux every write to /dev/full fails with ENOSPC, whose text ends the sentence expected
    // below.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    std::string sentence;
    try {
        zeth::writeFloppyImage(floppy, full, fraction, stop);
    } catch (const zeth::UnexpectedError& error) {
        sentence = error.sentence;
    }
    close(full);
    EXPECT_EQ(sentence, "Could not write the floppy image: No space left on device.");
}

TEST(FloppyDosNames, SamplerNamesBecomeEightDosCharacters) {
    struct Case {
        std::string name;
        std::string stem;
    };
    // The results are always eight characters: longer names are cut, shorter ones filled with '_',
    // and each character that is not allowed becomes one '_'. The last name is built with its
    // length, as the zero byte inside it would otherwise end it after the 'A'.
    const Case cases[] = {
        {"SINE", "SINE____"},                 // measured: spaces made '_'
        {"SMP 255582    -L", "SMP_2555"},     // measured: the first eight characters
        {"000010K", "000010K_"},              // measured
        {"SINE           1", "SINE____"},     // measured: the extension tells repeats apart
        {"", "________"},
        {"Pad soft", "PAD_SOFT"},             // lower case made upper, as DOS names are
        {"a.b*c?d/", "A_B_C_D_"},             // characters DOS names cannot hold
        {"x+y=z;[]", "X_Y_Z___"},
        {"!#$%&'()", "!#$%&'()"},             // characters they can
        {"-@^_`{}~", "-@^_`{}~"},
        {"\xE9t\xE9", "_T______"},            // bytes past ASCII
        {std::string("A\0B", 3), "A_B_____"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zeth::floppyDosStem(c.name), c.stem);
    }
}

TEST(FloppyWaveform, TakesTheFloppysHeaderWhateverItsSourcesHeader) {
    struct Case {
        std::string name;
        uint32_t sourceHeader;
    };
    const Case cases[] = {{"hard disk", 512}, {"floppy", 204}, {"in between", 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ten bytes of PCM follow the header, so each floppy file comes to 204 + 10 = 214 bytes
        // whatever the source's header length.
        std::vector<uint8_t> source(c.sourceHeader + 10);
        // Neighbouring bytes differ, so a copy from the wrong place shows. With a 512-byte header
        // the PCM starts with 1, while byte 204 holds 205.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i + 1);
        std::memcpy(source.data(), "FSFSDEV3SPLXSMPL", 16);
        source[0x10] = 0;
        source[0x11] = 0;
        // High byte first again: 300 is stored as 0x01 0x2C.
        source[0x12] = uint8_t(c.sourceHeader >> 8);
        source[0x13] = uint8_t(c.sourceHeader);
        zeth::FloppyWaveformContent floppy(std::make_shared<zeth::BytesContent>(source), c.name);
        ASSERT_EQ(floppy.size(), 214u);
        std::vector<uint8_t> whole(214), pieces(214);
        floppy.copy(0, whole.data(), whole.size());
        // The piece at offset 203 takes one header byte and six of PCM, and the last one, at 210,
        // has only four bytes left. Pieces must give the same bytes as one copy of the whole.
        for (size_t offset = 0; offset < pieces.size(); offset += 7)  // pieces across the header's end
            floppy.copy(offset, pieces.data() + offset, std::min<size_t>(7, pieces.size() - offset));
        EXPECT_TRUE(whole == pieces);
        for (size_t i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE(i);
            // The first 204 bytes come from the same place in the source, and the PCM from behind
            // the source's own header: byte 204 of the floppy file is byte 300 of the 'in between'
            // source. The lines below then put in the bytes that the floppy's form fixes.
            uint8_t expected = i < 204 ? source[i] : source[c.sourceHeader + i - 204];
            if (i >= 0x10 && i < 0x13) expected = 0;
            if (i == 0x13) expected = 0xCC;
            if (i == 0x31) expected = 0x40;
            EXPECT_EQ(whole[i], expected);
        }
    }
}

}  // namespace
