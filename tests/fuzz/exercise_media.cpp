// SPDX-License-Identifier: MIT
#include "tests/fuzz/exercise_media.h"

#include <cstdio>
#include <functional>
#include <memory>

#include "browse/archive_node.h"
#include "archive/tovra_volume.h"
#include "browse/browse_node.h"
#include "content/parameter_rows.h"
#include "audio/wav_exporter.h"
#include "content/sample.h"
#include "disk/disk.h"
#include "disk/floppy.h"
#include "image/cd_sheet.h"
#include "image/unexpected_error.h"

namespace fuzzing {

using namespace zeth;

namespace {

// Runs one step; the unexpected error ends only that step.
void step(const std::function<void()>& work) {
    try {
        work();
    } catch (const UnexpectedError&) {
    }
}

class NullStream {
public:
    NullStream() : stream(std::fopen("/dev/null", "w")) {}
    ~NullStream() {
        if (stream) std::fclose(stream);
    }
    FILE* stream;
};

void exerciseSample(YamahaAxkSample& sample) {
    step([&] { sample.holdWaveformData(); });
    step([&] { exportWav(sample, "/dev/null"); });
    step([&] { sample.releaseWaveformData(); });
    step([&] { exportWav(sample, "/dev/null"); });  // again, reading through the medium
}

void exerciseNode(BrowseNode& node, unsigned depth) {
    step([&] { prepareNode(node); });
    step([&] { nodeSizeText(node); });
    if (node.nodeKind == NodeElement && node.element) {
        for (SamplerModel model : {ModelA3000, ModelA4000, ModelA5000})
            step([&] { elementRows(node.element, model, [] {}); });
        if (YamahaAxkSample* sample = node.element->asSample()) exerciseSample(*sample);
    }
    // The tree is finite (disk, partition, volume, folder, program, samplebank, sample,
    // waveform); the bound only protects the harness itself.
    if (depth > 12) return;
    for (auto& child : node.childNodes) exerciseNode(*child, depth + 1);
}

void printOutlines(YamahaAxkElement& element) {
    NullStream out;
    step([&] { element.print(out.stream, false, 0); });
    step([&] { element.print(out.stream, true, 0); });
}

// A partitioned sampler disk, else a DOS floppy, as opening a medium tries them; an image
// file of CD sectors, or a sheet, is opened through its sectors' data.
std::unique_ptr<YamahaAxkDisk> openSamplerDisk(const std::string& path) {
    auto disk = std::make_unique<YamahaAxkDisk>();
    if (disk->openImage(path.c_str()) != 0) return nullptr;
    if (disk->isValid()) return disk;
    disk = std::make_unique<YamahaAxkFloppyDisk>(path);
    if (disk->openImage(path.c_str()) != 0 || !disk->isValid()) return nullptr;
    return disk;
}

}  // namespace

void exerciseDiskImage(const std::string& path) {
    std::unique_ptr<YamahaAxkDisk> opened = openSamplerDisk(path);
    if (!opened) return;
    YamahaAxkDisk& disk = *opened;
    printOutlines(disk);
    step([&] { disk.saveBinary("/dev/null", nullptr, nullptr, false); });
    std::unique_ptr<BrowseNode> node = BrowseNode::makeElement(&disk);
    exerciseNode(*node, 0);
}

void exerciseCdSheets(const std::string& text) {
    CdDataTrack track;
    std::string problem;
    cdSheetKindOf(text);
    parseCueSheet(text, track, problem);
    parseCloneCdSheet(text, "image.img", track, problem);
}

void exerciseArchive(const std::string& path) {
    YamahaAxkTovraVolume volume;
    if (volume.open(path.c_str()) != 0 || !volume.isValid()) return;
    std::unique_ptr<BrowseNode> node;
    step([&] { node = makeArchiveNode(volume, path); });
    printOutlines(volume);
    if (node) exerciseNode(*node, 0);
}

}  // namespace fuzzing
