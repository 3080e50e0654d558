// SPDX-License-Identifier: MIT
#include "writer/floppy_layout.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "image/size_text.h"
#include "image/unexpected_error.h"
#include "writer/floppy_waveform.h"

namespace zeth {

namespace {

// ---- the floppy's geometry, as in the sampler's boot sector ----
constexpr uint32_t SectorBytes = 512;
constexpr uint32_t ClusterBytes = SectorBytes;  // one sector per cluster
constexpr uint32_t TotalSectors = 2880;
constexpr uint32_t ReservedSectors = 1;
constexpr uint32_t FatCount = 2;
constexpr uint32_t SectorsPerFat = 9;
constexpr uint32_t RootEntries = 224;
constexpr uint32_t DirectoryEntryBytes = 32;
constexpr uint32_t RootSectors = RootEntries * DirectoryEntryBytes / SectorBytes;
constexpr uint32_t FirstFatSector = ReservedSectors;
constexpr uint32_t RootSector = FirstFatSector + FatCount * SectorsPerFat;
constexpr uint32_t DataSector = RootSector + RootSectors;
constexpr uint32_t SystemAreaBytes = DataSector * SectorBytes;  // 0x4200
constexpr uint32_t FirstCluster = 2;
constexpr uint32_t ClusterCount = TotalSectors - DataSector;
constexpr uint16_t EndOfChain = 0xFFF;
constexpr uint8_t MediaByte = 0xF0;
constexpr uint32_t SectorsPerTrack = 18;
constexpr uint32_t Heads = 2;
static_assert(uint64_t(TotalSectors) * SectorBytes == FloppyImageBytes);
static_assert(SectorsPerFat * SectorBytes * 2 / 3 >= FirstCluster + ClusterCount, "FAT12 entries for every cluster");

// ---- the boot sector ----
constexpr uint8_t JumpBytes[] = {0xEB, 0x44, 0x90};
constexpr char OemName[] = "YAMAHA  ";
constexpr size_t OemOffset = 3;
constexpr size_t SectorBytesOffset = 0x0B, SectorsPerClusterOffset = 0x0D, ReservedOffset = 0x0E;
constexpr size_t FatCountOffset = 0x10, RootEntriesOffset = 0x11, TotalSectorsOffset = 0x13;
constexpr size_t MediaOffset = 0x15, SectorsPerFatOffset = 0x16, SectorsPerTrackOffset = 0x18, HeadsOffset = 0x1A;
constexpr size_t BlankLabelOffset = 0x2B;  // eleven spaces where a DOS floppy keeps its label
constexpr size_t BlankLabelBytes = 11;

// ---- the root folder ----
constexpr size_t DosStemBytes = 8;
constexpr size_t DosNameBytes = 11;  // stem and extension, without the dot
constexpr size_t AttributeOffset = 11, ClusterOffset = 26, LengthOffset = 28;
constexpr uint8_t LabelAttribute = 0x28;  // volume label and archive, as the sampler writes it
constexpr uint8_t FileAttribute = 0x20;   // archive
constexpr char CatalogueDosName[] = "YAMAHA  SYM";
constexpr char SystemDosName[] = "A3000_SY002";

// ---- the catalogue YAMAHA.SYM: 38-byte records, record n + 1 for the file numbered n ----
constexpr uint32_t RecordBytes = 38;
constexpr uint32_t RecordCount = 257;
constexpr uint32_t CatalogueBytes = RecordBytes * RecordCount;  // 9766
constexpr uint32_t CatalogueClusters = (CatalogueBytes + ClusterBytes - 1) / ClusterBytes;
constexpr uint32_t FirstFileCluster = FirstCluster + CatalogueClusters;
constexpr uint8_t FreeRecord = 0xFF;
constexpr uint32_t LabelRecord = 0;
constexpr uint32_t SystemFileRecord = 3;  // "A3000_SY.002"
constexpr uint32_t OthersRecord = 225;
constexpr uint32_t SampleFolderRecord = 226;
constexpr uint32_t WaveformFolderRecord = 227;
constexpr size_t SamplerNameBytes = 16;
// The folder records' bytes after their names, as every floppy of the sampler holds them; the
// waveforms' record differs from the samples' in two bytes: 18, which real floppies hold as 0
// or 1 (0 written here, as on most), and 31.
constexpr uint8_t SampleFolderRecordBytes[RecordBytes] = {
    0x00, '\\', 'S', 'B', 'N', 'K', 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0xC2, 0x8C, 0x00, 0x00, 0x01,
    0x01, 0x00, 0x18, 0xC3, 0x80, 0x00, 0x18, 0xC8, 0x54, 0x01, 0x54, 0x58, 0xA4, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
constexpr size_t WaveformFolderVaryingByte = 18;
constexpr size_t WaveformFolderByte31 = 31;
constexpr uint8_t WaveformFolderByte31Value = 0x74;

// The sampler files: numbered from 3 (A3000_SY.002 is 2) up to the last root-folder entry, whose
// catalogue record comes right before \OTHERS.
constexpr unsigned FirstFileNumber = 3;
constexpr unsigned LastFileNumber = RootEntries - 1;
static_assert(LastFileNumber + 1 < OthersRecord);
constexpr size_t SampleWaveformNamesOffset = 120;  // left, then right (first byte 0 when mono)

constexpr size_t CopyChunkBytes = 64 * 1024;

// ---- little-endian fields ----
void putLittle16(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}
void putLittle32(uint8_t* at, uint32_t value) {
    putLittle16(at, value);
    putLittle16(at + 2, value >> 16);
}

uint64_t clustersFor(uint64_t bytes) { return bytes / ClusterBytes + (bytes % ClusterBytes ? 1 : 0); }

std::string withoutTrailingPadding(std::string name) {
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    return name;
}

std::string paddedName(const std::string& name) {
    std::string padded = name.substr(0, SamplerNameBytes);
    padded.resize(SamplerNameBytes, ' ');
    return padded;
}

bool dosAllows(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != '\0' && std::strchr("!#$%&'()-@^_`{}~", c));
}

std::string sizeSentence(uint64_t bytes) { return std::to_string(bytes) + " bytes (" + sizeText(bytes) + ")"; }

// ---- the files in the order the floppy lists them ----

struct PlacedFile {
    const NewFile* file = nullptr;
    std::shared_ptr<const NewFileContent> content;  // in its floppy form
    unsigned number = 0;                            // the DOS extension
    uint32_t firstCluster = 0;                      // 0 for an empty file
};

std::shared_ptr<const NewFileContent> floppyFormOf(const NewFile& file) {
    if (file.kind != SamplerFileKind::Waveform) return file.content;
    return std::make_shared<FloppyWaveformContent>(file.content, file.name);
}

// The names of the waveforms a sample's file names, as stored (padding dropped).
std::vector<std::string> waveformNamesOf(const NewFile& sample) {
    std::vector<std::string> names;
    const uint64_t namesEnd = SampleWaveformNamesOffset + 2 * SamplerNameBytes;
    if (sample.content->size() < namesEnd) return names;
    char stored[2 * SamplerNameBytes];
    sample.content->copy(SampleWaveformNamesOffset, reinterpret_cast<uint8_t*>(stored), sizeof stored);
    for (size_t channel = 0; channel < 2; ++channel) {
        const char* name = stored + channel * SamplerNameBytes;
        if (name[0] != '\0') names.push_back(withoutTrailingPadding(std::string(name, SamplerNameBytes)));
    }
    return names;
}

bool isWaveformCalled(const NewFile& file, const std::string& name) {
    return file.kind == SamplerFileKind::Waveform && withoutTrailingPadding(file.name) == name;
}

// Each sample followed by the waveforms it names; a waveform no sample names keeps its place.
std::vector<const NewFile*> listingOrder(const NewVolume& volume) {
    const std::vector<NewFile>& files = volume.files;
    std::vector<std::vector<std::string>> named(files.size());
    std::vector<bool> followsASample(files.size(), false);
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].kind == SamplerFileKind::Sample) named[i] = waveformNamesOf(files[i]);
        for (const std::string& name : named[i])
            for (size_t w = 0; w < files.size(); ++w)
                followsASample[w] = followsASample[w] || isWaveformCalled(files[w], name);
    }
    std::vector<const NewFile*> order;
    std::vector<bool> listed(files.size(), false);
    const auto list = [&](size_t i) {
        order.push_back(&files[i]);
        listed[i] = true;
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (listed[i] || followsASample[i]) continue;
        list(i);
        for (const std::string& name : named[i]) {
            size_t w = 0;
            while (w < files.size() && (listed[w] || !isWaveformCalled(files[w], name))) ++w;
            if (w < files.size()) list(w);
        }
    }
    // A second waveform of a name its sample names once: at the end.
    for (size_t w = 0; w < files.size(); ++w)
        if (!listed[w]) list(w);
    return order;
}

std::vector<PlacedFile> placeFiles(const std::vector<const NewFile*>& order) {
    std::vector<PlacedFile> placed;
    uint64_t nextCluster = FirstFileCluster;  // bounded by the check of the space taken
    unsigned number = FirstFileNumber;
    for (const NewFile* file : order) {
        PlacedFile place;
        place.file = file;
        place.content = floppyFormOf(*file);
        place.number = number++;
        const uint64_t clusters = clustersFor(place.content->size());
        place.firstCluster = clusters ? uint32_t(nextCluster) : 0;
        nextCluster += clusters;
        placed.push_back(std::move(place));
    }
    return placed;
}

uint64_t usedBytesOf(const std::vector<std::shared_ptr<const NewFileContent>>& contents) {
    uint64_t clusters = 0;
    for (const auto& content : contents) clusters += clustersFor(content->size());
    return clusters * ClusterBytes;
}

constexpr uint64_t FileSpaceBytes = uint64_t(ClusterCount - CatalogueClusters) * ClusterBytes;

// ---- checks before a byte is written ----

void checkVolumeShape(const NewFloppy& floppy) {
    if (floppy.label.size() > SamplerNameBytes)
        raiseUnexpectedError("The floppy's name '" + floppy.label + "' is longer than the sampler's 16 characters.");
    for (const NewFile& file : floppy.volume.files) {
        if (file.kind != SamplerFileKind::Waveform && file.kind != SamplerFileKind::Sample)
            raiseUnexpectedError("'" + file.name + "' cannot go onto a floppy: a floppy made here holds samples and "
                                 "their waveforms only; make a disk image for samplebanks, sequences and programs.");
        if (file.name.size() > SamplerNameBytes)
            raiseUnexpectedError("The name '" + file.name + "' is longer than the sampler's 16 characters.");
    }
    const size_t most = LastFileNumber - FirstFileNumber + 1;
    if (floppy.volume.files.size() > most)
        raiseUnexpectedError("A floppy holds at most " + std::to_string(most) + " sampler files; these are " +
                             std::to_string(floppy.volume.files.size()) + ".");
}

void checkSpace(uint64_t usedBytes) {
    if (usedBytes > FileSpaceBytes)
        raiseUnexpectedError("These files need " + sizeSentence(usedBytes) + " on a floppy, which holds " +
                             sizeSentence(FileSpaceBytes) + " of sampler files.");
}

// ---- the system area: boot sector, both FATs, the root folder ----

void putBootSector(uint8_t* sector) {
    std::memcpy(sector, JumpBytes, sizeof JumpBytes);
    std::memcpy(sector + OemOffset, OemName, sizeof OemName - 1);
    putLittle16(sector + SectorBytesOffset, SectorBytes);
    sector[SectorsPerClusterOffset] = ClusterBytes / SectorBytes;
    putLittle16(sector + ReservedOffset, ReservedSectors);
    sector[FatCountOffset] = FatCount;
    putLittle16(sector + RootEntriesOffset, RootEntries);
    putLittle16(sector + TotalSectorsOffset, TotalSectors);
    sector[MediaOffset] = MediaByte;
    putLittle16(sector + SectorsPerFatOffset, SectorsPerFat);
    putLittle16(sector + SectorsPerTrackOffset, SectorsPerTrack);
    putLittle16(sector + HeadsOffset, Heads);
    std::memset(sector + BlankLabelOffset, ' ', BlankLabelBytes);
}

void putFatEntry(uint8_t* fat, uint32_t cluster, uint16_t value) {
    uint8_t* at = fat + cluster * 3 / 2;
    if (cluster % 2 == 0) {
        at[0] = uint8_t(value);
        at[1] = uint8_t((at[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        at[0] = uint8_t((at[0] & 0x0F) | ((value << 4) & 0xF0));
        at[1] = uint8_t(value >> 4);
    }
}

void putChain(uint8_t* fat, uint32_t first, uint32_t clusters) {
    for (uint32_t i = 0; i < clusters; ++i)
        putFatEntry(fat, first + i, i + 1 == clusters ? EndOfChain : uint16_t(first + i + 1));
}

void putFat(uint8_t* fat, const std::vector<PlacedFile>& files) {
    putFatEntry(fat, 0, 0xF00 | MediaByte);
    putFatEntry(fat, 1, EndOfChain);
    putChain(fat, FirstCluster, CatalogueClusters);
    for (const PlacedFile& file : files)
        if (file.firstCluster) putChain(fat, file.firstCluster, uint32_t(clustersFor(file.content->size())));
}

void putEntry(uint8_t* entry, const std::string& dosName, uint8_t attribute, uint32_t cluster, uint64_t length) {
    std::memcpy(entry, dosName.data(), DosNameBytes);
    entry[AttributeOffset] = attribute;
    putLittle16(entry + ClusterOffset, cluster);
    putLittle32(entry + LengthOffset, uint32_t(length));
}

std::string dosNameOf(const PlacedFile& file) {
    std::string number = std::to_string(file.number);
    number.insert(0, 3 - number.size(), '0');
    return floppyDosStem(file.file->name) + number;
}

// The label entry stays blank whatever the floppy's name, which only the catalogue holds: the
// real floppies, all unnamed, have it blank; where a named one has its name is not known.
void putRootFolder(uint8_t* root, const std::vector<PlacedFile>& files) {
    putEntry(root, std::string(DosNameBytes, ' '), LabelAttribute, 0, 0);
    putEntry(root + DirectoryEntryBytes, CatalogueDosName, FileAttribute, FirstCluster, CatalogueBytes);
    putEntry(root + 2 * DirectoryEntryBytes, SystemDosName, 0, 0, 0);
    for (const PlacedFile& file : files)
        putEntry(root + file.number * DirectoryEntryBytes, dosNameOf(file), FileAttribute, file.firstCluster,
                 file.content->size());
}

std::vector<uint8_t> systemArea(const std::vector<PlacedFile>& files) {
    std::vector<uint8_t> area(SystemAreaBytes, 0);
    putBootSector(area.data());
    putFat(area.data() + FirstFatSector * SectorBytes, files);
    const uint8_t* firstFat = area.data() + FirstFatSector * SectorBytes;
    std::memcpy(area.data() + (FirstFatSector + SectorsPerFat) * SectorBytes, firstFat, SectorsPerFat * SectorBytes);
    putRootFolder(area.data() + RootSector * SectorBytes, files);
    return area;
}

// ---- the catalogue ----

void putText(uint8_t* record, const std::string& text) {
    record[0] = 0;
    std::memcpy(record + 1, text.data(), text.size());  // the rest stays zero: the text's NUL
}

std::vector<uint8_t> catalogue(const NewFloppy& floppy, const std::vector<PlacedFile>& files) {
    std::vector<uint8_t> bytes(uint64_t(CatalogueClusters) * ClusterBytes, 0);
    for (uint32_t record = 0; record < RecordCount; ++record) bytes[record * RecordBytes] = FreeRecord;
    auto record = [&](uint32_t index) { return bytes.data() + index * RecordBytes; };
    putText(record(LabelRecord), paddedName(floppy.label));
    putText(record(SystemFileRecord), "\\A3000.SYM");
    for (const PlacedFile& file : files)
        putText(record(file.number + 1),
                std::string("\\") + categoryFolderOf(file.file->kind) + "\\" + paddedName(file.file->name));
    putText(record(OthersRecord), "\\OTHERS");
    std::memcpy(record(SampleFolderRecord), SampleFolderRecordBytes, RecordBytes);
    uint8_t* waveforms = record(WaveformFolderRecord);
    std::memcpy(waveforms, SampleFolderRecordBytes, RecordBytes);
    std::memcpy(waveforms + 1, "\\SMPL", 5);
    waveforms[WaveformFolderVaryingByte] = 0;
    waveforms[WaveformFolderByte31] = WaveformFolderByte31Value;
    return bytes;
}

// ---- writing the image in order, from byte 0 ----

[[noreturn]] void failed(int error) {
    raiseUnexpectedError(std::string("Could not write the floppy image: ") + std::strerror(error) + ".");
}

// The image's bytes in order, from byte 0 (a pipe from where it stands).
class ImageOutput {
public:
    ImageOutput(int descriptor, std::atomic<double>& progress, const std::atomic<bool>& stopFlag)
        : fd(descriptor), fraction(progress), stop(stopFlag) {}

    bool stopped() const { return stop.load(); }
    void write(const uint8_t* bytes, size_t count);
    // The content's bytes, then zeros to the end of its last cluster; false when stopped.
    bool writeContent(const NewFileContent& content);
    // Zeros up to the end of the image; false when stopped.
    bool writeZerosToEnd();

private:
    int fd;
    std::atomic<double>& fraction;
    const std::atomic<bool>& stop;
    uint64_t position = 0;
    std::vector<uint8_t> chunk = std::vector<uint8_t>(CopyChunkBytes);
};

void ImageOutput::write(const uint8_t* bytes, size_t count) {
    if (position == 0 && ::lseek(fd, 0, SEEK_SET) < 0 && errno != ESPIPE) failed(errno);
    while (count > 0) {
        const ssize_t done = ::write(fd, bytes, count);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) failed(done < 0 ? errno : ENOSPC);
        bytes += done;
        count -= size_t(done);
        position += uint64_t(done);
    }
    fraction.store(double(position) / double(FloppyImageBytes));
}

bool ImageOutput::writeContent(const NewFileContent& content) {
    const uint64_t length = content.size();
    for (uint64_t offset = 0; offset < length;) {
        if (stopped()) return false;
        const size_t count = size_t(std::min<uint64_t>(CopyChunkBytes, length - offset));
        content.copy(offset, chunk.data(), count);
        write(chunk.data(), count);
        offset += count;
    }
    const size_t slack = size_t(clustersFor(length) * ClusterBytes - length);
    std::fill(chunk.begin(), chunk.end(), 0);
    write(chunk.data(), slack);
    return true;
}

bool ImageOutput::writeZerosToEnd() {
    std::fill(chunk.begin(), chunk.end(), 0);
    while (position < FloppyImageBytes) {
        if (stopped()) return false;
        write(chunk.data(), size_t(std::min<uint64_t>(CopyChunkBytes, FloppyImageBytes - position)));
    }
    return true;
}

std::vector<std::shared_ptr<const NewFileContent>> floppyForms(const NewVolume& volume) {
    std::vector<std::shared_ptr<const NewFileContent>> forms;
    for (const NewFile& file : volume.files) forms.push_back(floppyFormOf(file));
    return forms;
}

}  // namespace

// Real floppies show upper-case letters, digits and '_' only: making lower case upper and every
// character DOS names cannot hold '_' is a guess at what the sampler does.
std::string floppyDosStem(const std::string& name) {
    std::string stem = name.substr(0, DosStemBytes);
    stem.resize(DosStemBytes, ' ');
    for (char& c : stem) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (!dosAllows(c)) c = '_';
    }
    return stem;
}

FloppySpace floppySpaceOf(const NewFloppy& floppy) {
    FloppySpace space;
    space.usedBytes = usedBytesOf(floppyForms(floppy.volume));
    space.totalBytes = FileSpaceBytes;
    return space;
}

void checkFitsOnFloppy(const NewFloppy& floppy) {
    checkVolumeShape(floppy);
    checkSpace(floppySpaceOf(floppy).usedBytes);
}

bool writeFloppyImage(const NewFloppy& floppy, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop) {
    fraction.store(0.0);
    checkVolumeShape(floppy);
    const std::vector<PlacedFile> files = placeFiles(listingOrder(floppy.volume));
    uint64_t usedClusters = 0;
    for (const PlacedFile& file : files) usedClusters += clustersFor(file.content->size());
    checkSpace(usedClusters * ClusterBytes);

    ImageOutput output(fd, fraction, stop);
    if (output.stopped()) return false;
    const std::vector<uint8_t> system = systemArea(files);
    output.write(system.data(), system.size());
    const std::vector<uint8_t> records = catalogue(floppy, files);
    output.write(records.data(), records.size());
    for (const PlacedFile& file : files)
        if (!output.writeContent(*file.content)) return false;
    if (!output.writeZerosToEnd()) return false;
    fraction.store(1.0);
    return true;
}

}  // namespace zeth
