// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "tests/media/testmedia.h"
#include "tests/test_support.h"

namespace testsupport {

// One volume written on a one-partition disk image ("PART"), opened and catalogued; read
// through `image` when one is given (a medium with bad sectors, for example).
class OpenedVolume {
public:
    explicit OpenedVolume(const testmedia::Volume& description, std::unique_ptr<zeth::DiskImage> image = nullptr) {
        testmedia::Disk layout;
        layout.partitions.resize(1);
        layout.partitions[0].name = "PART";
        testmedia::addVolumes(layout.partitions[0], {description});
        path = makeTempDir() + "/disk.bin";
        report = testmedia::writeDisk(layout, path);
        disk = std::make_unique<zeth::YamahaAxkDisk>();
        const bool opened = image ? image->openFile(path.c_str()) == 0 && disk->openSource(std::move(image)) == 0
                                  : disk->openImage(path.c_str()) == 0;
        if (!opened) throw std::runtime_error("cannot open " + path);
        volume = disk->partition(0)->volume(0);
        volume->load();
        volumeName = description.name;
    }

    zeth::YamahaAxkWaveform* waveform(const std::string& name) { return volume->waveformsByName.at(name); }
    zeth::YamahaAxkSample* sample(const std::string& name) { return volume->samplesByName.at(name); }
    zeth::YamahaAxkSamplebank* samplebank(const std::string& name) { return volume->samplebanksByName.at(name); }
    zeth::YamahaAxkProgram* program(size_t i) { return volume->programs.at(i); }
    zeth::YamahaAxkSequence* sequence(size_t i) { return volume->sequences.at(i); }
    // The table index the builder gave a file of the volume.
    uint32_t indexOf(const std::string& category, const std::string& name) {
        return uint32_t(report.partitions[0].entry(volumeName + "/" + category + "/" + name).index);
    }

    std::string path;  // the disk image file

    // Where byte `fileOffset` of a file of the volume lies on the disk image.
    uint64_t mediumOffset(const std::string& category, const std::string& name, uint64_t fileOffset) {
        const testmedia::EntryReport& entry = report.partitions[0].entry(volumeName + "/" + category + "/" + name);
        for (const testmedia::ExtentReport& extent : entry.extents) {
            if (fileOffset < extent.length) return extent.offset + fileOffset;
            fileOffset -= extent.length;
        }
        throw std::out_of_range("beyond the end of " + name);
    }

    testmedia::DiskReport report;
    std::unique_ptr<zeth::YamahaAxkDisk> disk;
    zeth::YamahaAxkVolume* volume = nullptr;
    std::string volumeName;
};

}  // namespace testsupport
