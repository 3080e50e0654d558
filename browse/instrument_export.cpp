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

InstrumentWrite writeInstrumentFile(const Instrument& instrument, InstrumentFormat format, const std::string& outPath,
                                    const std::function<std::string(YamahaAxkSample*)>& wavPath) {
    InstrumentWrite result;
    result.notes = instrument.notes;
    result.problem = refuseInstrument(instrument, format);
    if (!result.problem.empty()) return result;
    StagedOutput output(outPath);
    if (!output.open()) {
        result.problem = outputFailure(output).message;
        return result;
    }
    errno = 0;
    if (!writeInstrumentInto(output, instrument, format, wavPath, result.notes)) {
        result.problem = couldNotWriteMessage(outPath, errno);
        return result;
    }
    result.written = output.commit();
    if (result.written) {
        result.files.push_back(outPath);
    } else {
        result.problem = outputFailure(output).message;
    }
    return result;
}

double InstrumentExportProgress::fractionRead() const {
    const uint64_t total = bytesToRead.load();
    return total == 0 ? 1.0 : std::min(1.0, double(bytesRead.load()) / double(total));
}

const char* const InstrumentExportStopped = "Export cancelled: nothing was written";

namespace {

InstrumentWrite notWritten(std::string problem) {
    InstrumentWrite result;
    result.problem = std::move(problem);
    return result;
}

InstrumentWrite stoppedWrite() {
    InstrumentWrite result = notWritten(InstrumentExportStopped);
    result.stopped = true;
    return result;
}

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
                                           std::string& problem) {
    const bool heldBefore = sample.isWaveformDataHeld();
    std::shared_ptr<const Pcm> audio;
    const BrowseResult read = guardDamagedData(sample.name(), [&] {
        if (sample.holdWaveformData(progress.bytesRead, progress.stop)) audio = sample.heldPcm();
        return BrowseResult::done();
    });
    if (!heldBefore) sample.releaseWaveformData();
    if (!read.ok()) problem = read.message;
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
    BrowseResult result;
    std::unique_ptr<HeldSampleWav> wav = HeldSampleWav::prepare(sample, std::move(audio), nullptr, result);
    if (!wav) return result;
    wav->writeInto(output);
    result = wav->write(stop);
    droppedLoop = wav->droppedLoop();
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
        std::string problem;
        std::shared_ptr<const Pcm> audio = readSampleAudio(*sample, progress, problem);
        if (!audio) return problem.empty() ? BrowseResult::cancelled() : BrowseResult::failed(problem);
        std::string droppedLoop;
        const BrowseResult written = writeStagedWav(*sample, std::move(audio), *output->second, progress.stop, droppedLoop);
        if (progress.stop.load()) return BrowseResult::cancelled();
        if (!written.ok()) return written;
        if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
    }
    return BrowseResult::done();
}

}  // namespace

std::unique_ptr<InstrumentOutputs> openInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format,
                                                         const std::string& outPath, std::string& problem) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) {
        problem = "'" + std::string(file.name()) + "' is not a sample, samplebank or program";
        return nullptr;
    }
    // Nothing is opened for an instrument that cannot be written at all.
    problem = refuseInstrument(*instrument, format);
    if (!problem.empty()) return nullptr;
    auto outputs = std::make_unique<InstrumentOutputs>();
    if (format == InstrumentFormat::Sfz) {
        for (const auto& [sample, name] : wavNamesOf(instrument->samples())) {
            if (!outputs->group.open(folderOf(outPath) + "/" + name)) {
                problem = outputs->group.problem();
                return nullptr;
            }
            outputs->wavFiles[name] = &outputs->group.last();
        }
    }
    if (!outputs->group.open(outPath)) {
        problem = outputs->group.problem();
        return nullptr;
    }
    outputs->instrument = &outputs->group.last();
    return outputs;
}

InstrumentWrite exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& outPath,
                                 InstrumentExportProgress* progress) {
    std::string problem;
    std::unique_ptr<InstrumentOutputs> outputs = openInstrumentOutputs(file, format, outPath, problem);
    if (!outputs) return notWritten(problem);
    return exportInstrumentInto(file, format, *outputs, progress);
}

InstrumentWrite exportInstrumentInto(YamahaAxkFile& file, InstrumentFormat format, InstrumentOutputs& outputs,
                                     InstrumentExportProgress* progress) {
    // A stopped or failed export leaves the folder as it was, also when the data raise.
    struct GivenUpUnlessPlaced {
        StagedOutputGroup& group;
        ~GivenUpUnlessPlaced() { group.abandon(); }
    } givenUp{outputs.group};
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return notWritten("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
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
        if (wavs.kind == BrowseResult::Kind::Cancelled) return stoppedWrite();
        if (!wavs.ok()) return notWritten(wavs.message);
    }
    // A SoundFont's samples are read as the file is written, one at a time.
    std::string problem;
    const SoundFontAudio audioOf = [&](YamahaAxkSample& sample) -> std::optional<std::vector<ChannelFrames>> {
        std::shared_ptr<const Pcm> audio = readSampleAudio(sample, watch, problem);
        if (!audio) return std::nullopt;
        return audio->allChannels();
    };
    InstrumentWrite result;
    result.notes = instrument->notes;
    errno = 0;
    if (!writeInstrumentInto(*outputs.instrument, *instrument, format,
                             [&](YamahaAxkSample* sample) { return wavNames[sample]; }, result.notes, audioOf)) {
        if (!problem.empty()) return notWritten(problem);
        return watch.stop.load() ? stoppedWrite()
                                 : notWritten(couldNotWriteMessage(outputs.instrument->path(), errno));
    }
    if (watch.stop.load()) return stoppedWrite();
    if (!outputs.group.commit()) return notWritten(outputs.group.problem());
    result.written = true;
    result.files = outputs.group.paths();
    // The instrument's own notes already name a loop it left out; a WAV's note would repeat it.
    for (const std::string& note : wavNotes)
        if (std::find(result.notes.begin(), result.notes.end(), note) == result.notes.end()) result.notes.push_back(note);
    return result;
}

std::string instrumentExportSummary(const InstrumentWrite& write, const std::vector<std::string>& warnings) {
    std::string text;
    if (!write.written) {
        text = write.problem;
    } else {
        const size_t wavFiles = write.files.size() - 1;  // the instrument is the last
        text = "Written: '" + write.files.back() + "'";
        if (wavFiles) text += " and " + std::to_string(wavFiles) + (wavFiles == 1 ? " WAV file" : " WAV files") + " beside it";
    }
    for (const std::vector<std::string>* lines : {&write.notes, &warnings})
        for (const std::string& line : *lines) text += "\n" + line;
    return text;
}

}  // namespace zeth
