// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "disk/volume.h"
#include "image/data_image.h"
#include "image/fat_file_system.h"

namespace zeth {

class YamahaAxkFloppyDisk;

// The one volume of a sampler floppy: the sampler files of the DOS root folder, each typed by
// its header and named by its record in the "YAMAHA.SYM" catalogue (else by its header). It
// owns the typed files.
class YamahaAxkFloppyVolume : public YamahaAxkVolume {
public:
    explicit YamahaAxkFloppyVolume(YamahaAxkFloppyDisk& disk);
    ~YamahaAxkFloppyVolume() override;
    YamahaAxkFloppyVolume(const YamahaAxkFloppyVolume&) = delete;
    YamahaAxkFloppyVolume& operator=(const YamahaAxkFloppyVolume&) = delete;

    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    FileImageBase* source() override;
    VolumeOrigin volumeOrigin() override { return VolumeOnFloppy; }
    const char* name() override;
    int load() override;
    std::string describe() override;

private:
    void buildCatalogue();
    std::unique_ptr<YamahaAxkFile> typedFile(const FatFile& file);
    void nameFromCatalogue(YamahaAxkFile& typed, const FatFile& file, YamahaAxkDataImage& catalogue);

    YamahaAxkFloppyDisk& disk;
    std::string volumeName;
    bool nameRead = false;
    std::vector<std::unique_ptr<YamahaAxkFile>> ownedFiles;
};

// A sampler floppy, or its image: an ordinary DOS (FAT12) disk whose root folder holds the
// sampler files and their catalogue "YAMAHA.SYM". It has no partitions; its one volume is
// named after the catalogue's name, or when that is blank after `mediumName`.
class YamahaAxkFloppyDisk : public YamahaAxkDisk {
public:
    static constexpr const char* CatalogueFileName = "YAMAHA.SYM";

    explicit YamahaAxkFloppyDisk(std::string mediumName);
    ~YamahaAxkFloppyDisk() override;

    // A FAT file system holding the catalogue or at least one sampler file.
    bool isValid() override;
    void loadPartitions() override {}  // a floppy has none
    void clear() override;
    void print(FILE* stream, bool detailed, unsigned indent) override;
    uint64_t dataLength() override { return image->size(); }
    YamahaAxkFloppyDisk* asFloppy() override { return this; }

    // The root folder as read when the disk was recognised; raises unless it is valid.
    const FatRootFolder& rootFolder();
    YamahaAxkFloppyVolume& volume();
    const std::string& mediumName() const { return fallbackName; }

    // A file of the root folder as a stream, or raises when its clusters cannot be trusted.
    std::unique_ptr<YamahaAxkDataImage> openFile(const FatFile& file);
    // The catalogue's entry of the root folder, or null.
    const FatFile* catalogueFile();

private:
    bool holdsSamplerFile();

    std::string fallbackName;
    std::optional<FatRootFolder> folder;
    bool folderRead = false;
    std::unique_ptr<YamahaAxkFloppyVolume> floppyVolume;
};

}  // namespace zeth
