// SPDX-License-Identifier: MIT
#include "browse/instrument_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "audio/sf2_writer.h"
#include "audio/sfz_writer.h"
#include "browse/output_guard.h"
#include "image/staged_output.h"
#include "browse/sample_export.h"
#include "content/pcm.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"

namespace zeth {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// Writes the instrument file itself into `output`; false when it could not be written (errno says why).
// A SoundFont takes its samples' audio from `audioOf` (by default, read through the waveforms).
bool writeInstrumentInto(StagedOutput& output, const Instrument& instrument, InstrumentFormat format,
                         const std::function<std::string(YamahaAxkSample*)>& wavPath, std::vector<std::string>& notes,
                         const SoundFontAudio& audioOf = {}) {
    if (format == InstrumentFormat::SoundFont) return writeSoundFont(instrument, output, notes, audioOf) == 0;
    const std::string text = sfzText(instrument, wavPath, notes);
    FILE* file = output.stream();
    return file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Why the instrument cannot be written in `format` at all, or empty: a sample rate no player
// takes, or a SoundFont past its 4 GiB.
std::string refuseInstrument(const Instrument& instrument, InstrumentFormat format) {
    return format == InstrumentFormat::SoundFont ? soundFontRefusal(instrument) : unplayableRateOf(instrument);
}

}  // namespace

std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name) {
    const std::string lower = lowerCase(name);
    if (lower == "sfz") return InstrumentFormat::Sfz;
    if (lower == "sf2") return InstrumentFormat::SoundFont;
    return std::nullopt;
}

const char* instrumentExtension(InstrumentFormat format) {
    return format == InstrumentFormat::Sfz ? ".sfz" : ".sf2";
}

std::optional<Instrument> instrumentOf(YamahaAxkFile& file) {
    if (YamahaAxkSample* sample = file.asSample()) return instrumentOfSample(*sample);
    if (YamahaAxkSamplebank* samplebank = file.asSamplebank()) return instrumentOfSamplebank(*samplebank);
    if (YamahaAxkProgram* program = file.asProgram()) return instrumentOfProgram(*program);
    return std::nullopt;
}

Outcome<InstrumentFiles> writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                             const std::string& outPath,
                                             const std::function<std::string(YamahaAxkSample*)>& wavPath) {
    InstrumentFiles written;
    written.notes = instrument.notes;
    const std::string refusal = refuseInstrument(instrument, format);
    if (!refusal.empty()) return Outcome<InstrumentFiles>(written, BrowseResult::failed(refusal));
    StagedOutput output(outPath);
    if (!output.open()) return Outcome<InstrumentFiles>(written, outputFailure(output));
    errno = 0;
    if (!writeInstrumentInto(output, instrument, format, wavPath, written.notes))
        return Outcome<InstrumentFiles>(written, BrowseResult::failed(couldNotWriteMessage(outPath, errno)));
    if (!output.commit()) return Outcome<InstrumentFiles>(written, outputFailure(output));
    written.files.push_back(outPath);
    return Outcome<InstrumentFiles>(written);
}

double InstrumentExportProgress::fractionRead() const {
    const uint64_t total = bytesToRead.load();
    return total == 0 ? 1.0 : std::min(1.0, double(bytesRead.load()) / double(total));
}

const char* const InstrumentExportStopped = "Export cancelled: nothing was written";

namespace {

BrowseResult stoppedWrite() { return BrowseResult::cancelled(InstrumentExportStopped); }

// Each sample's WAV file name beside the instrument; two samples of the same name get " (2)".
std::map<YamahaAxkSample*, std::string> wavNamesOf(const std::vector<YamahaAxkSample*>& samples) {
    std::map<YamahaAxkSample*, std::string> names;
    std::set<std::string> used;
    for (YamahaAxkSample* sample : samples) {
        const std::string base = fileNameFor(sample->name());
        std::string name = base + ".wav";
        for (unsigned n = 2; used.count(name); ++n) name = base + " (" + std::to_string(n) + ").wav";
        used.insert(name);
        names[sample] = name;
    }
    return names;
}

// One sample's audio read into memory for the export, counted in `progress`: the sample itself
// keeps it no longer than this (unless it held it before), so the export holds it only while it
// writes it. Null once stopped, or with the damaged-data sentence naming the sample in `problem`.
std::shared_ptr<const Pcm> readSampleAudio(YamahaAxkSample& sample, InstrumentExportProgress& progress,
                                           BrowseResult& problem) {
    const bool heldBefore = sample.isWaveformDataHeld();
    std::shared_ptr<const Pcm> audio;
    const BrowseResult read = guardDamagedData(sample.name(), [&] {
        if (sample.holdWaveformData(progress.bytesRead, progress.stop)) audio = sample.heldPcm();
        return BrowseResult::done();
    });
    if (!heldBefore) sample.releaseWaveformData();
    if (!read.ok()) problem = read;
    if (audio) ++progress.samplesRead;
    return audio;
}

// The audio data of `samples`: what readSampleAudio reads of them all. Loads them.
uint64_t audioBytesOf(const std::vector<YamahaAxkSample*>& samples) {
    uint64_t total = 0;
    for (YamahaAxkSample* sample : samples) {
        guardDamagedData(sample->name(), [&] {
            total += sample->leftWaveform()->dataSize();
            if (YamahaAxkWaveform* right = sample->rightWaveform()) total += right->dataSize();
            return BrowseResult::done();
        });
    }
    return total;
}

// The sample's WAV file from its audio read for the export, written into its output of the group.
BrowseResult writeStagedWav(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio, StagedOutput& output,
                            const std::atomic<bool>& stop, std::string& droppedLoop) {
    Outcome<std::unique_ptr<HeldSampleWav>> wav = HeldSampleWav::prepare(sample, std::move(audio), nullptr);
    if (!wav.ok()) return wav.result();
    wav.value->writeInto(output);
    const BrowseResult result = wav.value->write(stop);
    droppedLoop = wav.value->droppedLoop();
    return result;
}

// Each sample's WAV file beside the instrument, named by `wavNames`, read and written one
// sample at a time into its output of `outputs`; why a loop was left out goes to `wavNotes`.
// Cancelled once stopped; else the first failure's sentence.
BrowseResult writeStagedWavs(const std::vector<YamahaAxkSample*>& samples,
                             std::map<YamahaAxkSample*, std::string>& wavNames, InstrumentOutputs& outputs,
                             InstrumentExportProgress& progress, std::vector<std::string>& wavNotes) {
    for (YamahaAxkSample* sample : samples) {
        const auto output = outputs.wavFiles.find(wavNames[sample]);
        if (output == outputs.wavFiles.end()) return BrowseResult::failed("'" + wavNames[sample] + "' was not prepared");
        BrowseResult problem;
        std::shared_ptr<const Pcm> audio = readSampleAudio(*sample, progress, problem);
        if (!audio) return problem.ok() ? stoppedWrite() : problem;
        std::string droppedLoop;
        const BrowseResult written = writeStagedWav(*sample, std::move(audio), *output->second, progress.stop, droppedLoop);
        if (progress.stop.load()) return stoppedWrite();
        if (!written.ok()) return written;
        if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
    }
    return BrowseResult::done();
}

}  // namespace

Outcome<std::unique_ptr<InstrumentOutputs>> openInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format,
                                                                  const std::string& outPath) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return BrowseResult::failed("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    // Nothing is opened for an instrument that cannot be written at all.
    const std::string refusal = refuseInstrument(*instrument, format);
    if (!refusal.empty()) return BrowseResult::failed(refusal);
    auto outputs = std::make_unique<InstrumentOutputs>();
    if (format == InstrumentFormat::Sfz) {
        for (const auto& [sample, name] : wavNamesOf(instrument->samples())) {
            if (!outputs->group.open(folderOf(outPath) + "/" + name)) return BrowseResult::failed(outputs->group.problem());
            outputs->wavFiles[name] = &outputs->group.last();
        }
    }
    if (!outputs->group.open(outPath)) return BrowseResult::failed(outputs->group.problem());
    outputs->instrument = &outputs->group.last();
    return Outcome<std::unique_ptr<InstrumentOutputs>>(std::move(outputs));
}

Outcome<InstrumentFiles> exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& outPath,
                                          InstrumentExportProgress* progress) {
    Outcome<std::unique_ptr<InstrumentOutputs>> outputs = openInstrumentOutputs(file, format, outPath);
    if (!outputs.ok()) return outputs.result();
    return exportInstrumentInto(file, format, *outputs.value, progress);
}

Outcome<InstrumentFiles> exportInstrumentInto(YamahaAxkFile& file, InstrumentFormat format, InstrumentOutputs& outputs,
                                              InstrumentExportProgress* progress) {
    // A stopped or failed export leaves the folder as it was, also when the data raise.
    struct GivenUpUnlessPlaced {
        StagedOutputGroup& group;
        ~GivenUpUnlessPlaced() { group.abandon(); }
    } givenUp{outputs.group};
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return BrowseResult::failed("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    const std::vector<YamahaAxkSample*> samples = instrument->samples();
    std::map<YamahaAxkSample*, std::string> wavNames;
    if (format == InstrumentFormat::Sfz) wavNames = wavNamesOf(samples);

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    watch.bytesToRead = audioBytesOf(samples);
    watch.sampleCount = uint32_t(samples.size());

    std::vector<std::string> wavNotes;
    if (format == InstrumentFormat::Sfz) {
        const BrowseResult wavs = writeStagedWavs(samples, wavNames, outputs, watch, wavNotes);
        if (!wavs.ok()) return wavs;
    }
    // A SoundFont's samples are read as the file is written, one at a time.
    BrowseResult problem;
    const SoundFontAudio audioOf = [&](YamahaAxkSample& sample) -> std::optional<std::vector<ChannelFrames>> {
        std::shared_ptr<const Pcm> audio = readSampleAudio(sample, watch, problem);
        if (!audio) return std::nullopt;
        return audio->allChannels();
    };
    InstrumentFiles written;
    written.notes = instrument->notes;
    errno = 0;
    if (!writeInstrumentInto(*outputs.instrument, *instrument, format,
                             [&](YamahaAxkSample* sample) { return wavNames[sample]; }, written.notes, audioOf)) {
        if (!problem.ok()) return problem;
        return watch.stop.load() ? stoppedWrite()
                                 : BrowseResult::failed(couldNotWriteMessage(outputs.instrument->path(), errno));
    }
    if (watch.stop.load()) return stoppedWrite();
    if (!outputs.group.commit()) return Outcome<InstrumentFiles>(written, BrowseResult::failed(outputs.group.problem()));
    written.files = outputs.group.paths();
    // The instrument's own notes already name a loop it left out; a WAV's note would repeat it.
    for (const std::string& note : wavNotes)
        if (std::find(written.notes.begin(), written.notes.end(), note) == written.notes.end()) written.notes.push_back(note);
    return Outcome<InstrumentFiles>(written);
}

std::string instrumentExportSummary(const Outcome<InstrumentFiles>& written) {
    std::string text;
    if (!written.ok()) {
        text = written.message;
    } else {
        const size_t wavFiles = written.value.files.size() - 1;  // the instrument is the last
        text = "Written: '" + written.value.files.back() + "'";
        if (wavFiles) text += " and " + std::to_string(wavFiles) + (wavFiles == 1 ? " WAV file" : " WAV files") + " beside it";
    }
    for (const std::vector<std::string>* lines : {&written.value.notes, &written.value.warnings})
        for (const std::string& line : *lines) text += "\n" + line;
    return text;
}

}  // namespace zeth
