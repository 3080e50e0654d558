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

#include <sys/stat.h>

#include "audio/sf2_writer.h"
#include "audio/sfz_writer.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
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

std::string writeProblem(const std::string& path) {
    std::string problem = "Could not write '" + path + "'";
    if (errno != 0) problem += std::string(": ") + std::strerror(errno);
    return problem;
}

bool writeText(const std::string& path, const std::string& text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (!(written && closed)) std::remove(path.c_str());
    return written && closed;
}

// Writes the instrument file itself at `path`; false when it could not be written (errno says why).
bool writeInstrumentInto(const std::string& path, const Instrument& instrument, InstrumentFormat format,
                         const std::function<std::string(YamahaAxkSample*)>& wavPath, std::vector<std::string>& notes) {
    if (format == InstrumentFormat::Sfz) return writeText(path, sfzText(instrument, wavPath));
    return writeSoundFont(instrument, path, notes) == 0;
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
                                             const std::string& mediumPath, const std::string& outPath,
                                             const std::function<std::string(YamahaAxkSample*)>& wavPath,
                                             const std::vector<std::string>& openMedia) {
    InstrumentFiles written;
    written.notes = instrument.notes;
    const std::string refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    if (!refusal.empty()) return Outcome<InstrumentFiles>(written, BrowseResult::failed(refusal));
    errno = 0;
    if (!writeInstrumentInto(outPath, instrument, format, wavPath, written.notes))
        return Outcome<InstrumentFiles>(written, BrowseResult::failed(writeProblem(outPath)));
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

// Why the instrument at `outPath` or one of the WAV files `wavNames` beside it would land on the
// medium or one of `openMedia`; empty when none would.
std::string refuseOutputs(const std::map<YamahaAxkSample*, std::string>& wavNames, const std::string& mediumPath,
                          const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::string refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    for (auto it = wavNames.begin(); refusal.empty() && it != wavNames.end(); ++it)
        refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, folderOf(outPath) + "/" + it->second);
    return refusal;
}

// Holds every sample's audio in memory, counted in `progress`; a damaged sample gives the
// damaged-data sentence naming it, a stop through `progress` the cancelled export.
BrowseResult holdSamples(const std::vector<YamahaAxkSample*>& samples, InstrumentExportProgress& progress) {
    for (YamahaAxkSample* sample : samples) {
        bool held = false;
        const BrowseResult read = guardDamagedData(sample->name(), [&] {
            held = sample->holdWaveformData(progress.bytesRead, progress.stop);
            return BrowseResult::done();
        });
        if (!read.ok()) return read;
        if (!held) return stoppedWrite();
        ++progress.samplesRead;
    }
    return BrowseResult::done();
}

// The audio data `samples` hold: what holdSamples reads. Loads them.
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

// Files written under a temporary name beside their own and put in place together once all are
// written; a file not put in place is removed. A file already there under the temporary name
// is never written over.
class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles() {
        for (const Staged& file : staged)
            if (!file.placed) std::remove(file.temporary.c_str());
    }
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // The temporary name to write `path` under.
    std::string stage(const std::string& path) {
        std::string temporary = path + ".partial";
        struct stat info {};
        for (unsigned n = 2; ::lstat(temporary.c_str(), &info) == 0; ++n) temporary = path + ".partial" + std::to_string(n);
        staged.push_back({path, temporary, false});
        return temporary;
    }
    // Renames each file into place; the problem when one could not be.
    std::string place() {
        for (Staged& file : staged) {
            if (std::rename(file.temporary.c_str(), file.path.c_str()) != 0)
                return "Could not write '" + file.path + "': " + std::strerror(errno);
            file.placed = true;
        }
        return "";
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> paths;
        for (const Staged& file : staged) paths.push_back(file.path);
        return paths;
    }

private:
    struct Staged {
        std::string path;
        std::string temporary;
        bool placed;
    };
    std::vector<Staged> staged;
};

// The sample's WAV file from its held audio, put together in `staged`.
BrowseResult writeStagedWav(YamahaAxkSample& sample, const std::string& mediumPath, const std::string& outPath,
                            const std::vector<std::string>& openMedia, StagedFiles& staged,
                            const std::atomic<bool>& stop, std::string& droppedLoop) {
    Outcome<std::unique_ptr<HeldSampleWav>> wav =
        HeldSampleWav::prepare(sample, sample.heldPcm(), mediumPath, outPath, openMedia);
    if (!wav.ok()) return wav.result();
    wav.value->writeInto(staged.stage(outPath));
    const BrowseResult result = wav.value->write(stop);
    droppedLoop = wav.value->droppedLoop();
    return result;
}

}  // namespace

std::string refuseInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                    const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument || format != InstrumentFormat::Sfz) return refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    return refuseOutputs(wavNamesOf(instrument->samples()), mediumPath, outPath, openMedia);
}

Outcome<InstrumentFiles> exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                          const std::string& outPath, const std::vector<std::string>& openMedia,
                                          InstrumentExportProgress* progress) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return BrowseResult::failed("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    const std::vector<YamahaAxkSample*> samples = instrument->samples();
    std::map<YamahaAxkSample*, std::string> wavNames;
    if (format == InstrumentFormat::Sfz) wavNames = wavNamesOf(samples);
    const std::string folder = folderOf(outPath);
    // No file is written when any of them would land on a medium being read.
    const std::string refusal = refuseOutputs(wavNames, mediumPath, outPath, openMedia);
    if (!refusal.empty()) return BrowseResult::failed(refusal);

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    watch.bytesToRead = audioBytesOf(samples);
    watch.sampleCount = uint32_t(samples.size());
    const BrowseResult held = holdSamples(samples, watch);
    if (!held.ok()) return held;

    StagedFiles staged;
    std::vector<std::string> wavNotes;
    for (YamahaAxkSample* sample : format == InstrumentFormat::Sfz ? samples : std::vector<YamahaAxkSample*>{}) {
        std::string droppedLoop;
        const BrowseResult written = writeStagedWav(*sample, mediumPath, folder + "/" + wavNames[sample], openMedia,
                                                    staged, watch.stop, droppedLoop);
        if (watch.stop.load()) return stoppedWrite();
        if (!written.ok()) return written;
        if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
    }
    InstrumentFiles written;
    written.notes = instrument->notes;
    errno = 0;
    if (!writeInstrumentInto(staged.stage(outPath), *instrument, format,
                             [&](YamahaAxkSample* sample) { return wavNames[sample]; }, written.notes))
        return BrowseResult::failed(writeProblem(outPath));
    if (watch.stop.load()) return stoppedWrite();
    const std::string notPlaced = staged.place();
    if (!notPlaced.empty()) return Outcome<InstrumentFiles>(written, BrowseResult::failed(notPlaced));
    written.files = staged.paths();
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
