// SPDX-License-Identifier: MIT
#include "disk/floppy.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "disk/data.h"
#include "disk/file_typing.h"
#include "image/size_text.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr char SamplerFileMagic[] = "FSFSDEV3SPLX";
constexpr size_t SamplerFileMagicBytes = sizeof SamplerFileMagic - 1;

// "YAMAHA.SYM" is a row of 38-byte slots. The first holds the floppy's name at 1-16; slot
// n + 1 describes the file whose DOS extension is the number n: a byte that is 0xFF while the
// slot is free, then the file's full sampler path, NUL-terminated ("\SMPL\SMP 255582    -L").
constexpr uint64_t CatalogueSlotBytes = 38;
constexpr uint64_t CatalogueNameOffset = 1;
constexpr size_t CatalogueNameBytes = 16;
constexpr uint8_t FreeSlot = 0xFF;
constexpr size_t SamplerNameBytes = 16;

// The number a DOS name's extension spells ("SINE____.003" is 3), or -1.
long catalogueNumber(const std::string& dosName) {
    const size_t dot = dosName.rfind('.');
    if (dot == std::string::npos || dot + 1 == dosName.size() || dosName.size() - dot - 1 > 3) return -1;
    long number = 0;
    for (size_t i = dot + 1; i < dosName.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(dosName[i]))) return -1;
        number = number * 10 + (dosName[i] - '0');
    }
    return number;
}

bool isBlank(const char* text, size_t bytes) {
    for (size_t i = 0; i < bytes && text[i] != '\0'; ++i)
        if (text[i] != ' ') return false;
    return true;
}

// The file name without its extension names a volume whose catalogue gives no name.
std::string withoutExtension(const std::string& fileName) {
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace

// ---- the floppy ----

YamahaAxkFloppyDisk::YamahaAxkFloppyDisk(std::string mediumName) : fallbackName(withoutExtension(mediumName)) {}

YamahaAxkFloppyDisk::~YamahaAxkFloppyDisk() { YamahaAxkFloppyDisk::clear(); }

void YamahaAxkFloppyDisk::clear() {
    floppyVolume.reset();  // its files read through the image
    folder.reset();
    folderRead = false;
    YamahaAxkDisk::clear();
}

bool YamahaAxkFloppyDisk::isValid() {
    if (headerValid) return true;
    if (!isOpen) return false;
    if (!folderRead) {
        folder = readFatRootFolder(*image);
        folderRead = true;
    }
    if (!folder || (!catalogueFile() && !holdsSamplerFile())) return false;
    headerValid = true;
    return true;
}

const FatFile* YamahaAxkFloppyDisk::catalogueFile() {
    if (!folder) return nullptr;
    for (const FatFile& file : folder->files)
        if (strcasecmp(file.name.c_str(), CatalogueFileName) == 0) return &file;
    return nullptr;
}

bool YamahaAxkFloppyDisk::holdsSamplerFile() {
    for (const FatFile& file : folder->files) {
        if (!file.damage.empty() || file.length < SamplerFileMagicBytes) continue;
        char magic[SamplerFileMagicBytes];
        try {
            openFile(file)->copyBytes(0, reinterpret_cast<uint8_t*>(magic), sizeof magic);
        } catch (const UnexpectedError&) {
            continue;  // recognising a medium never fails; reading the file later says why
        }
        if (std::memcmp(magic, SamplerFileMagic, sizeof magic) == 0) return true;
    }
    return false;
}

const FatRootFolder& YamahaAxkFloppyDisk::rootFolder() {
    if (!isValid()) raiseUnexpectedError();
    return *folder;
}

YamahaAxkFloppyVolume& YamahaAxkFloppyDisk::volume() {
    if (!isValid()) raiseUnexpectedError();
    if (!floppyVolume) floppyVolume = std::make_unique<YamahaAxkFloppyVolume>(*this);
    return *floppyVolume;
}

std::unique_ptr<YamahaAxkDataImage> YamahaAxkFloppyDisk::openFile(const FatFile& file) {
    if (!file.damage.empty()) raiseUnexpectedError();
    std::vector<Extent> extents;
    for (const ByteRun& run : file.runs) {
        Extent extent;
        extent.offset = run.offset;
        extent.length = uint32_t(run.length);  // FAT sizes are 32-bit
        extents.push_back(extent);
    }
    auto stream = std::make_unique<YamahaAxkDataImage>(image.get(), 0);
    stream->useKnownExtents(std::move(extents), uint32_t(file.length));
    return stream;
}

void YamahaAxkFloppyDisk::print(FILE* stream, bool detailed, unsigned indent) {
    char size[32];
    formatSize(dataLength(), size);
    printIndent(stream, indent);
    fprintf(stream, "--> Yamaha Ax000 Floppy Disk (%s, %s)\n\n", size, rootFolder().fileSystem.c_str());
    volume().print(stream, detailed, indent + 5);
}

// ---- its volume ----

YamahaAxkFloppyVolume::YamahaAxkFloppyVolume(YamahaAxkFloppyDisk& floppy)
    : YamahaAxkVolume(nullptr), disk(floppy) {}

YamahaAxkFloppyVolume::~YamahaAxkFloppyVolume() { YamahaAxkFloppyVolume::clear(); }

void YamahaAxkFloppyVolume::clear() {
    YamahaAxkVolume::clear();  // the lists and maps point into ownedFiles
    ownedFiles.clear();
}

FileImageBase* YamahaAxkFloppyVolume::source() { return disk.source(); }

const char* YamahaAxkFloppyVolume::name() {
    if (nameRead) return volumeName.c_str();
    volumeName = disk.mediumName();
    if (const FatFile* catalogue = disk.catalogueFile()) {
        char name[CatalogueNameBytes + 1] = {};
        if (catalogue->length >= CatalogueNameOffset + CatalogueNameBytes) {
            disk.openFile(*catalogue)->copyBytes(CatalogueNameOffset, reinterpret_cast<uint8_t*>(name),
                                                 CatalogueNameBytes);
        }
        if (!isBlank(name, CatalogueNameBytes)) volumeName = name;
    }
    nameRead = true;
    return volumeName.c_str();
}

void YamahaAxkFloppyVolume::print(FILE* stream, bool detailed, unsigned indent) {
    printCatalogue(stream, detailed, indent);  // a floppy volume has no directory to show
}

std::string YamahaAxkFloppyVolume::describe() { return "The floppy's volume"; }

int YamahaAxkFloppyVolume::load() {
    loadState.run([&] { buildCatalogue(); }, [&] { return describe(); });
    return 0;
}

// Built apart and taken whole: a raise leaves the lists as they were.
void YamahaAxkFloppyVolume::buildCatalogue() {
    VolumeCatalogue built;
    std::vector<std::unique_ptr<YamahaAxkFile>> files;
    const FatFile* catalogueFile = disk.catalogueFile();
    std::unique_ptr<YamahaAxkDataImage> catalogue = catalogueFile ? disk.openFile(*catalogueFile) : nullptr;
    for (const FatFile& file : disk.rootFolder().files) {
        if (&file == catalogueFile) continue;
        // A file whose chain or header is damaged costs only itself; a catalogue too short for
        // its slots costs the volume.
        std::unique_ptr<YamahaAxkFile> typed;
        if (!readsIntact([&] { typed = typedFile(file); })) built.unreadableFiles.push_back({"", file.name});
        if (!typed) continue;
        if (catalogue) nameFromCatalogue(*typed, file, *catalogue);
        files.push_back(std::move(typed));
        built.addTypedFile(files.back().get());
    }
    publish(std::move(built));
    ownedFiles = std::move(files);
}

// The sampler file stored in `file`, typed and named by its header; null for any other DOS
// file (the sampler's own empty "A3000_SY.002", say). A damaged chain or header raises.
std::unique_ptr<YamahaAxkFile> YamahaAxkFloppyVolume::typedFile(const FatFile& file) {
    if (file.damage.empty() && file.length < SamplerFileMagicBytes) return nullptr;
    std::unique_ptr<YamahaAxkDataImage> stream = disk.openFile(file);
    char magic[SamplerFileMagicBytes];
    stream->copyBytes(0, reinterpret_cast<uint8_t*>(magic), sizeof magic);
    if (std::memcmp(magic, SamplerFileMagic, sizeof magic) != 0) return nullptr;

    auto plain = std::make_unique<YamahaAxkFile>(disk.source(), 0);
    plain->image = std::move(stream);
    plain->entryClass = EntryFile;
    plain->inTable = true;
    plain->volume = this;
    const long number = catalogueNumber(file.name);
    plain->index = number >= 0 ? uint32_t(number) : ~uint32_t(0);
    plain->readFileHeader();
    return createTypedFile(*plain);
}

// Names `typed` after its slot of the catalogue, which must lie inside the catalogue; a file
// without a number, a free slot or an empty path keeps the name its header gives.
void YamahaAxkFloppyVolume::nameFromCatalogue(YamahaAxkFile& typed, const FatFile& file, YamahaAxkDataImage& catalogue) {
    const long number = catalogueNumber(file.name);
    if (number < 0) return;
    const uint64_t slot = CatalogueSlotBytes * uint64_t(number + 1);
    if (slot + CatalogueSlotBytes > catalogue.length) raiseUnexpectedError();
    char record[CatalogueSlotBytes + 1] = {};
    catalogue.copyBytes(slot, reinterpret_cast<uint8_t*>(record), CatalogueSlotBytes);
    if (static_cast<uint8_t>(record[0]) == FreeSlot) return;
    const char* path = record + 1;
    const char* lastSeparator = std::strrchr(path, '\\');
    const char* name = lastSeparator ? lastSeparator + 1 : path;
    if (*name != '\0') copyName(typed.nameBuffer, name, SamplerNameBytes);
}

}  // namespace zeth
