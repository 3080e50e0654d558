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
#include <unistd.h>

#include "audio/dspreset_writer.h"
#include "audio/multisample_writer.h"
#include "audio/sf2_bank.h"
#include "audio/sf2_writer.h"
#include "audio/sfz_writer.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "content/pcm.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/volume.h"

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

// The samples' channels from their audio in memory, for the SoundFont writer.
SoundFontAudio channelsOf(const MultisampleAudio& audioOf) {
    if (!audioOf) return {};
    return [audioOf](YamahaAxkSample& sample) -> std::optional<std::vector<ChannelFrames>> {
        std::shared_ptr<const Pcm> audio = audioOf(sample);
        if (!audio) return std::nullopt;
        return audio->allChannels();
    };
}

// Writes the instrument file itself at `path`; false when it could not be written (errno says why).
// A SoundFont or multisample takes its samples' audio from `audioOf` (by default, read through
// the waveforms).
bool writeInstrumentInto(const std::string& path, const Instrument& instrument, InstrumentFormat format,
                         const std::function<std::string(YamahaAxkSample*)>& wavPath, std::vector<std::string>& notes,
                         const MultisampleAudio& audioOf = {}) {
    switch (format) {
        case InstrumentFormat::Sfz: return writeText(path, sfzText(instrument, wavPath, notes));
        case InstrumentFormat::SoundFont: return writeSoundFont(instrument, path, notes, channelsOf(audioOf)) == 0;
        case InstrumentFormat::DecentSampler: return writeText(path, decentSamplerText(instrument, wavPath, notes));
        case InstrumentFormat::Multisample: return writeMultisample(instrument, path, wavPath, notes, audioOf) == 0;
    }
    return false;
}

// Why the instrument cannot be written in `format` at all, or empty: a sample rate no player
// takes, or a SoundFont past its 4 GiB.
std::string refuseInstrument(const Instrument& instrument, InstrumentFormat format) {
    return format == InstrumentFormat::SoundFont ? soundFontRefusal(instrument) : unplayableRateOf(instrument);
}

// Whether the format's WAV files lie in folders beside the instrument file (not inside it).
bool writesWavFilesBeside(InstrumentFormat format) {
    return format == InstrumentFormat::Sfz || format == InstrumentFormat::DecentSampler;
}

constexpr const char* SampleFolderSuffix = " Samples";

std::string baseNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

const InstrumentFormatInfo FormatTable[] = {
    {InstrumentFormat::Sfz, "sfz", ".sfz", "SFZ instrument"},
    {InstrumentFormat::SoundFont, "sf2", ".sf2", "SoundFont 2"},
    {InstrumentFormat::DecentSampler, "dspreset", ".dspreset", "DecentSampler preset"},
    {InstrumentFormat::Multisample, "multisample", ".multisample", "Bitwig multisample"},
};

}  // namespace

const std::vector<InstrumentFormatInfo>& instrumentFormats() {
    static const std::vector<InstrumentFormatInfo> formats(std::begin(FormatTable), std::end(FormatTable));
    return formats;
}

const InstrumentFormatInfo& instrumentFormatInfo(InstrumentFormat format) {
    for (const InstrumentFormatInfo& info : instrumentFormats())
        if (info.format == format) return info;
    return instrumentFormats().front();
}

std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name) {
    const std::string lower = lowerCase(name);
    for (const InstrumentFormatInfo& info : instrumentFormats())
        if (lower == info.name) return info.format;
    return std::nullopt;
}

std::optional<InstrumentFormat> instrumentFormatOfPath(const std::string& path) {
    const std::string lower = lowerCase(path);
    for (const InstrumentFormatInfo& info : instrumentFormats()) {
        const std::string extension = info.extension;
        if (lower.size() > extension.size() && lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0 &&
            lower[lower.size() - extension.size() - 1] != '/')
            return info.format;
    }
    return std::nullopt;
}

const char* instrumentExtension(InstrumentFormat format) { return instrumentFormatInfo(format).extension; }

std::vector<std::string> instrumentFormatNames() {
    std::vector<std::string> names;
    for (const InstrumentFormatInfo& info : instrumentFormats()) names.push_back(info.name);
    return names;
}

std::string instrumentFileFilter() {
    std::string filter;
    for (const InstrumentFormatInfo& info : instrumentFormats()) {
        if (!filter.empty()) filter += "|";
        filter += std::string(info.description) + " (*" + info.extension + ")|*" + info.extension;
    }
    return filter;
}

Outcome<InstrumentFormat> chooseInstrumentFormat(const std::string& named, const std::string& outPath, bool bank) {
    const std::optional<InstrumentFormat> byName = instrumentFormatNamed(named);
    const std::optional<InstrumentFormat> byExtension = instrumentFormatOfPath(outPath);
    if (!named.empty() && !byName) return BrowseResult::failed("'" + named + "' is no instrument format");
    if (byName && byExtension && *byName != *byExtension)
        return BrowseResult::failed("The format " + std::string(instrumentFormatInfo(*byName).name) + " contradicts the " +
                                    instrumentExtension(*byExtension) + " extension of '" + outPath + "'");
    const InstrumentFormat chosen =
        byName.value_or(byExtension.value_or(bank ? InstrumentFormat::SoundFont : InstrumentFormat::Sfz));
    if (bank && chosen != InstrumentFormat::SoundFont)
        return BrowseResult::failed("A bank is written as a SoundFont (sf2), not as " +
                                    std::string(instrumentFormatInfo(chosen).name));
    return chosen;
}

std::string decentSamplerSampleFolder(const std::string& outPath) { return baseNameOf(outPath) + SampleFolderSuffix; }

std::optional<Instrument> instrumentOf(YamahaAxkFile& file) {
    if (YamahaAxkSample* sample = file.asSample()) return instrumentOfSample(*sample);
    if (YamahaAxkSamplebank* samplebank = file.asSamplebank()) return instrumentOfSamplebank(*samplebank);
    if (YamahaAxkProgram* program = file.asProgram()) return instrumentOfProgram(*program);
    return std::nullopt;
}

InstrumentWrite writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                    const std::string& mediumPath, const std::string& outPath,
                                    const std::function<std::string(YamahaAxkSample*)>& wavPath,
                                    const std::vector<std::string>& openMedia) {
    InstrumentWrite result;
    result.notes = instrument.notes;
    result.problem = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    if (result.problem.empty()) result.problem = refuseInstrument(instrument, format);
    if (!result.problem.empty()) return result;
    errno = 0;
    result.written = writeInstrumentInto(outPath, instrument, format, wavPath, result.notes);
    if (result.written) {
        result.files.push_back(outPath);
    } else {
        result.problem = writeProblem(outPath);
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

// Why the instrument at `outPath` or one of the WAV files `wavNames` beside it would land on the
// medium or one of `openMedia`; empty when none would.
std::string refuseOutputs(const std::map<YamahaAxkSample*, std::string>& wavNames, const std::string& mediumPath,
                          const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::string refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    for (auto it = wavNames.begin(); refusal.empty() && it != wavNames.end(); ++it)
        refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, folderOf(outPath) + "/" + it->second);
    return refusal;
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

// The sample's WAV file from its audio read for the export, put together in `staged`.
BrowseResult writeStagedWav(YamahaAxkSample& sample, std::shared_ptr<const Pcm> audio, const std::string& mediumPath,
                            const std::string& outPath, const std::vector<std::string>& openMedia,
                            StagedFiles& staged, const std::atomic<bool>& stop, std::string& droppedLoop) {
    BrowseResult result;
    std::unique_ptr<HeldSampleWav> wav =
        HeldSampleWav::prepare(sample, std::move(audio), mediumPath, outPath, openMedia, result);
    if (!wav) return result;
    wav->writeInto(staged.stage(outPath));
    result = wav->write(stop);
    droppedLoop = wav->droppedLoop();
    return result;
}

// Where an export's files go, and the media they must not land on.
struct ExportPlace {
    const std::string& mediumPath;
    const std::string& folder;
    const std::vector<std::string>& openMedia;
};

// Each sample's WAV file beside the instrument, named by `wavNames`, read and written one
// sample at a time into `staged`; why a loop was left out goes to `wavNotes`. Cancelled once
// stopped; else the first failure's sentence.
BrowseResult writeStagedWavs(const std::vector<YamahaAxkSample*>& samples,
                             std::map<YamahaAxkSample*, std::string>& wavNames, const ExportPlace& place,
                             StagedFiles& staged, InstrumentExportProgress& progress,
                             std::vector<std::string>& wavNotes) {
    for (YamahaAxkSample* sample : samples) {
        std::string problem;
        std::shared_ptr<const Pcm> audio = readSampleAudio(*sample, progress, problem);
        if (!audio) return problem.empty() ? BrowseResult::cancelled() : BrowseResult::failed(problem);
        std::string droppedLoop;
        const BrowseResult written = writeStagedWav(*sample, std::move(audio), place.mediumPath,
                                                    place.folder + "/" + wavNames[sample], place.openMedia, staged,
                                                    progress.stop, droppedLoop);
        if (progress.stop.load()) return BrowseResult::cancelled();
        if (!written.ok()) return written;
        if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
    }
    return BrowseResult::done();
}

}  // namespace

namespace {

// Each sample's WAV file path relative to the instrument: beside it for SFZ, in "<name>
// Samples/" for DecentSampler, inside the archive for a multisample; none for a SoundFont.
std::map<YamahaAxkSample*, std::string> wavPathsFor(const std::vector<YamahaAxkSample*>& samples,
                                                    InstrumentFormat format, const std::string& outPath) {
    if (format == InstrumentFormat::SoundFont) return {};
    std::map<YamahaAxkSample*, std::string> paths = wavNamesOf(samples);
    if (format == InstrumentFormat::DecentSampler)
        for (auto& entry : paths) entry.second = decentSamplerSampleFolder(outPath) + "/" + entry.second;
    return paths;
}

// The WAV files of `paths` that are files of their own beside the instrument (not inside it).
std::map<YamahaAxkSample*, std::string> filesBeside(const std::map<YamahaAxkSample*, std::string>& paths,
                                                    InstrumentFormat format) {
    return writesWavFilesBeside(format) ? paths : std::map<YamahaAxkSample*, std::string>{};
}

// A folder made for an export's files: removed again (once its staged files are) unless kept.
class MadeFolder {
public:
    MadeFolder() = default;
    ~MadeFolder() {
        if (!made.empty()) ::rmdir(made.c_str());
    }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    // Makes the folder unless it is there; the problem when it cannot be.
    std::string make(const std::string& path) {
        if (::mkdir(path.c_str(), 0777) == 0) {
            made = path;
            return "";
        }
        struct stat info {};
        if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
        return "Could not create '" + path + "': " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
    }
    void keep() { made.clear(); }

private:
    std::string made;
};

// How a staged instrument file is written: at `path`, its samples' audio from `audioOf`.
using StagedWriter =
    std::function<bool(const std::string& path, const MultisampleAudio& audioOf, std::vector<std::string>& notes)>;

// The instrument file written by `write` under a temporary name beside `outPath`, its samples'
// audio read one at a time as it is written, then every staged file put in place together.
InstrumentWrite writeStagedInstrument(const std::string& outPath, std::vector<std::string> notes, StagedFiles& staged,
                                      InstrumentExportProgress& watch, const StagedWriter& write) {
    std::string problem;
    const MultisampleAudio audioOf = [&](YamahaAxkSample& sample) { return readSampleAudio(sample, watch, problem); };
    InstrumentWrite result;
    result.notes = std::move(notes);
    errno = 0;
    if (!write(staged.stage(outPath), audioOf, result.notes)) {
        if (!problem.empty()) return notWritten(problem);
        return watch.stop.load() ? stoppedWrite() : notWritten(writeProblem(outPath));
    }
    if (watch.stop.load()) return stoppedWrite();
    result.problem = staged.place();
    if (!result.problem.empty()) return result;
    result.written = true;
    result.files = staged.paths();
    return result;
}

void startWatching(InstrumentExportProgress& watch, const std::vector<YamahaAxkSample*>& samples) {
    watch.bytesToRead = audioBytesOf(samples);
    watch.sampleCount = uint32_t(samples.size());
}

}  // namespace

std::string refuseInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                    const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    const auto beside = filesBeside(wavPathsFor(instrument->samples(), format, outPath), format);
    const std::string refusal = refuseOutputs(beside, mediumPath, outPath, openMedia);
    return refusal.empty() ? refuseInstrument(*instrument, format) : refusal;
}

InstrumentWrite exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                 const std::string& outPath, const std::vector<std::string>& openMedia,
                                 InstrumentExportProgress* progress) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return notWritten("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    const std::vector<YamahaAxkSample*> samples = instrument->samples();
    std::map<YamahaAxkSample*, std::string> wavPaths = wavPathsFor(samples, format, outPath);
    std::map<YamahaAxkSample*, std::string> beside = filesBeside(wavPaths, format);
    const std::string folder = folderOf(outPath);
    // No file is written when any of them would land on a medium being read, nor when the
    // instrument cannot be written at all.
    std::string refusal = refuseOutputs(beside, mediumPath, outPath, openMedia);
    if (refusal.empty()) refusal = refuseInstrument(*instrument, format);
    if (!refusal.empty()) return notWritten(refusal);

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    startWatching(watch, samples);

    MadeFolder sampleFolder;  // before the staged files: it goes once they have
    StagedFiles staged;
    std::vector<std::string> wavNotes;
    if (format == InstrumentFormat::DecentSampler) {
        const std::string problem = sampleFolder.make(folder + "/" + decentSamplerSampleFolder(outPath));
        if (!problem.empty()) return notWritten(problem);
    }
    if (!beside.empty()) {
        const BrowseResult wavs = writeStagedWavs(samples, beside, {mediumPath, folder, openMedia}, staged, watch, wavNotes);
        if (wavs.kind == BrowseResult::Kind::Cancelled) return stoppedWrite();
        if (!wavs.ok()) return notWritten(wavs.message);
    }
    InstrumentWrite result = writeStagedInstrument(
        outPath, instrument->notes, staged, watch,
        [&](const std::string& path, const MultisampleAudio& audioOf, std::vector<std::string>& notes) {
            return writeInstrumentInto(path, *instrument, format, [&](YamahaAxkSample* sample) { return wavPaths[sample]; },
                                       notes, audioOf);
        });
    if (!result.written) return result;
    sampleFolder.keep();
    // The instrument's own notes already name a loop it left out; a WAV's note would repeat it.
    for (const std::string& note : wavNotes)
        if (std::find(result.notes.begin(), result.notes.end(), note) == result.notes.end()) result.notes.push_back(note);
    return result;
}

namespace {

// The instruments of `files`, each built under its own guard: a damaged one is left out, said in `notes`.
template <class File>
std::vector<Instrument> instrumentsOf(const std::vector<File*>& files, std::vector<std::string>& notes) {
    std::vector<Instrument> instruments;
    for (File* file : files) {
        std::optional<Instrument> instrument;
        const BrowseResult built = guardDamagedData(file->name(), [&] {
            instrument = instrumentOf(*file);
            return BrowseResult::done();
        });
        if (instrument) {
            instruments.push_back(std::move(*instrument));
        } else {
            notes.push_back(built.message + "; left out of the bank");
        }
    }
    return instruments;
}

}  // namespace

SoundFontBank soundFontBankOfVolume(YamahaAxkVolume& volume) {
    volume.load();
    std::vector<std::string> damaged;
    std::vector<Instrument> programs = instrumentsOf(volume.programs, damaged);
    std::vector<Instrument> samplebanks = instrumentsOf(volume.samplebanks, damaged);
    std::string name = volume.name();
    name.erase(name.find_last_not_of(' ') + 1);  // names on real media are padded with spaces
    SoundFontBank bank = soundFontBankOf(name, std::move(programs), std::move(samplebanks));
    bank.notes.insert(bank.notes.begin(), damaged.begin(), damaged.end());
    return bank;
}

InstrumentWrite exportSoundFontBank(YamahaAxkVolume& volume, const std::string& mediumPath, const std::string& outPath,
                                    const std::vector<std::string>& openMedia, InstrumentExportProgress* progress) {
    const SoundFontBank bank = soundFontBankOfVolume(volume);
    std::string refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    if (refusal.empty()) refusal = soundFontBankRefusal(bank);
    if (!refusal.empty()) return notWritten(refusal);
    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    startWatching(watch, bank.samples());
    StagedFiles staged;
    return writeStagedInstrument(
        outPath, bank.notes, staged, watch,
        [&](const std::string& path, const MultisampleAudio& audioOf, std::vector<std::string>& notes) {
            return writeSoundFontBank(bank, path, notes, channelsOf(audioOf)) == 0;
        });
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
