// SPDX-License-Identifier: MIT
// disk-writer-bench SOURCE OUTPUT: makes a new disk of the partitions and volumes of the sampler
// disk SOURCE, just large enough, every file copied from it as it is written, into OUTPUT (staged and
// committed as the program writes every file). bench/run-benchmarks times it against cp of SOURCE.

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/disk.h"
#include "disk/partition.h"
#include "disk/volume.h"
#include "image/staged_output.h"
#include "image/unexpected_error.h"
#include "writer/disk_image_writer.h"
#include "writer/disk_layout.h"

using namespace zeth;

namespace {

// A file of the source disk, read through its extents when the writer asks for its bytes.
class SourceFileContent : public NewFileContent {
public:
    explicit SourceFileContent(YamahaAxkFile& source) : file(source) {}
    uint64_t size() const override { return file.image->length; }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override { file.image->copyBytes(offset, out, count); }

private:
    YamahaAxkFile& file;
};

template <class Files>
void addFiles(NewVolume& volume, SamplerFileKind kind, const Files& files) {
    for (auto* file : files) volume.files.push_back({kind, file->recordName(), std::make_shared<SourceFileContent>(*file)});
}

NewDisk copyOf(YamahaAxkDisk& disk) {
    // Just large enough: the sampler's runs of 200 clusters may need a little more than the source.
    NewDisk made;
    for (size_t p = 0; p < disk.partitionCount(); ++p) {
        YamahaAxkPartition& partition = *disk.partition(p);
        NewPartition newPartition{partition.name(), std::nullopt, {}};
        for (size_t v = 0; v < partition.volumeCount(); ++v) {
            YamahaAxkVolume& volume = *partition.volume(v);
            volume.load();
            NewVolume newVolume{volume.name(), {}};
            addFiles(newVolume, SamplerFileKind::Waveform, volume.waveforms);
            addFiles(newVolume, SamplerFileKind::Sample, volume.samples);
            addFiles(newVolume, SamplerFileKind::Samplebank, volume.samplebanks);
            addFiles(newVolume, SamplerFileKind::Sequence, volume.sequences);
            addFiles(newVolume, SamplerFileKind::Program, volume.programs);
            newPartition.volumes.push_back(std::move(newVolume));
        }
        made.partitions.push_back(std::move(newPartition));
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: disk-writer-bench SOURCE OUTPUT\n");
        return 2;
    }
    try {
        YamahaAxkDisk source;
        if (source.openImage(argv[1]) != 0 || !source.isValid()) {
            std::fprintf(stderr, "disk-writer-bench: '%s' is not a sampler disk\n", argv[1]);
            return 1;
        }
        const DiskLayout layout = layOutDisk(copyOf(source));
        StagedOutput output(argv[2]);
        std::atomic<double> fraction{0.0};
        std::atomic<bool> stop{false};
        if (!output.open() || !writeDiskImage(layout, output.descriptor(), fraction, stop) || !output.commit()) {
            std::fprintf(stderr, "disk-writer-bench: %s\n", output.problem().c_str());
            return 1;
        }
    } catch (const UnexpectedError& error) {
        std::fprintf(stderr, "disk-writer-bench: %s\n", error.sentence.c_str());
        return 1;
    }
    return 0;
}
