// SPDX-License-Identifier: MIT
// The exports a medium offers, written into the pass's private folder: samples as WAV files,
// their waveform outlines, instruments in every format, and the batch export of it all.

#include <atomic>

#include "browse/export_all.h"
#include "browse/instrument_export.h"
#include "browse/node_commands.h"
#include "browse/output_guard.h"
#include "browse/private_instrument_export.h"
#include "browse/sample_export.h"
#include "browse/waveform_peaks.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "disk/element.h"
#include "tests/fuzz/exercise_steps.h"

namespace fuzzing {

using namespace zeth;

namespace {

constexpr InstrumentFormat InstrumentFormats[] = {InstrumentFormat::Sfz, InstrumentFormat::SoundFont};

// Few columns: the outline is asked for its reads, not its picture.
constexpr unsigned OutlineColumns = 64;

const std::atomic<bool> neverStopped{false};

YamahaAxkElement* elementOf(BrowseNode& node) { return node.nodeKind == NodeElement ? node.element : nullptr; }

// The tool's export: the sample read at once and written.
void exportSampleDirectly(ExerciseScope& scope, YamahaAxkSample& sample) {
    bool written = false;
    step([&] { written = writeSampleWav(sample, scope.outputs.file("sample.wav")).ok(); });
    // Once written, the front ends say what could not be read without guarding the question.
    if (written) unreadableSampleWarning(sample);
}

// The window's: the outline read on a second opening of the medium, and the audio it held
// written as the WAV file.
void exportSampleAsWindow(ExerciseScope& scope, YamahaAxkElement& element) {
    Outcome<std::unique_ptr<PrivatePeaksReader>> prepared = PrivatePeaksReader::prepare(element, scope.medium.path);
    if (!prepared.ok()) return;
    std::unique_ptr<PrivatePeaksReader> reader = std::move(prepared.value);
    const WaveformPeaks peaks = reader->read(OutlineColumns, neverStopped);
    for (unsigned channel = 0; channel < peaks.channels.size(); ++channel) peaks.merged(channel, 300);
    YamahaAxkSample* sample = element.asSample();
    if (!sample || !reader->heldAudio()) return;
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(scope.outputs.file("held.wav"));
    if (!output.ok()) return;
    Outcome<std::unique_ptr<HeldSampleWav>> wav =
        HeldSampleWav::prepare(*sample, reader->heldAudio(), std::move(output.value));
    if (!wav.ok()) return;
    unreadableSampleWarning(*sample);
    wav.value->write(neverStopped);
}

void exerciseAudio(ExerciseScope& scope, YamahaAxkElement& element) {
    if (YamahaAxkSample* sample = element.asSample()) {
        step([&] { computePeaks(*sample, OutlineColumns); });
        exportSampleDirectly(scope, *sample);
        exportSampleAsWindow(scope, element);
    } else if (YamahaAxkWaveform* waveform = element.asWaveform()) {
        step([&] { computePeaks(*waveform, OutlineColumns); });
        exportSampleAsWindow(scope, element);
    }
}

// The tool's export-instrument, then the window's on a second opening of the medium.
void exerciseInstruments(ExerciseScope& scope, BrowseNode& node, YamahaAxkFile& file) {
    for (InstrumentFormat format : InstrumentFormats) {
        const std::string out = scope.outputs.file(std::string("instrument") + instrumentExtension(format));
        step([&] {
            instrumentExportSummary(exportInstrument(file, format, out));
        });
        Outcome<std::unique_ptr<PrivateInstrumentExport>> job;
        step([&] { job = PrivateInstrumentExport::prepare(scope.medium, node, format, out); });
        if (job.ok()) instrumentExportSummary(job.value->run());
    }
}

}  // namespace

void exerciseNodeExports(ExerciseScope& scope, BrowseNode& node) {
    YamahaAxkElement* element = elementOf(node);
    if (!element) return;
    exerciseAudio(scope, *element);
    YamahaAxkFile* file = element->asFile();
    if (file && canExportInstrument(node)) exerciseInstruments(scope, node, *file);
    // Export All Samples on a part of the medium gathers a part of what the whole gives; the
    // writing is the same as the whole medium's (exerciseBatchExports).
    if (canExportAllSamples(node) && &node != &scope.mediumNode) {
        BatchExport batch(scope.medium.path, scope.outputs.path(), InstrumentFormat::Sfz);
        batch.gatherNode(node);
    }
}

void exerciseBatchExports(ExerciseScope& scope) {
    // The tool's export-all, with SoundFonts.
    {
        const PrivateFolder out;
        BatchExport batch(scope.medium.path, out.path(), InstrumentFormat::SoundFont);
        batch.gatherMedium(scope.medium);
        for (size_t i = 0; i < batch.jobs().size(); ++i) step([&] { batch.writeJob(i); });
        for (size_t i = 0; i < batch.instrumentJobs().size(); ++i) step([&] { batch.writeInstrumentJob(i); });
    }
    // The window's Export All Samples on the medium's node, with SFZ instruments.
    {
        const PrivateFolder out;
        BatchExport batch(scope.medium.path, out.path(), InstrumentFormat::Sfz);
        batch.gatherNode(scope.mediumNode);
        const BatchExportTotals totals = runBatchExport(batch, [](size_t, const std::string&) { return true; });
        batchExportSummary(totals, out.path());
    }
}

}  // namespace fuzzing
