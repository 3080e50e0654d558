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
#include "audio/sample_playing.h"
#include "audio/sf2_bank.h"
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
#include "disk/volume.h"
#include "image/c_format.h"

namespace zeth {

namespace {

// Writes a sample, samplebank or program as an instrument file: SFZ with WAV files beside it, or a
// single SoundFont. exportInstrument builds the instrument, refuses outputs that would land on an
// open medium, reads all the audio into memory, writes each file under a temporary name and
// renames them at the end. A failure or stop before the renames therefore leaves no output behind.
// The caller's progress object carries the counts out and the stop request in. writeInstrumentFile
// is the short way: it writes the instrument file alone, directly at its path.
std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// "out.sfz" gives ".", "/out.sfz" gives "/" and "/a/out.sfz" gives "/a"; the root keeps its slash,
// as an empty folder name would not name it.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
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

bool writeText(StagedOutput& output, const std::string& text) {
    FILE* file = output.stream();
    return file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// Writes the instrument file itself into `output`; false when it could not be written (errno says why).
// A SoundFont or multisample takes its samples' audio from `audioOf` (by default, read through
// the waveforms).
bool writeInstrumentInto(StagedOutput& output, const Instrument& instrument, InstrumentFormat format,
                         const std::function<std::string(YamahaAxkSample*)>& wavPath, std::vector<std::string>& notes,
                         const MultisampleAudio& audioOf = {}) {
    switch (format) {
        case InstrumentFormat::Sfz: return writeText(output, sfzText(instrument, wavPath, notes));
        case InstrumentFormat::SoundFont: return writeSoundFont(instrument, output, notes, channelsOf(audioOf)) == 0;
        case InstrumentFormat::DecentSampler: return writeText(output, decentSamplerText(instrument, wavPath, notes));
        case InstrumentFormat::Multisample: return writeMultisample(instrument, output, wavPath, notes, audioOf) == 0;
    }
    return false;
}

// Why the instrument cannot be written in `format` at all, or empty: a sample rate no player
// takes, or a SoundFont past its 4 GiB.
std::string refuseInstrument(const Instrument& instrument, InstrumentFormat format) {
    return format == InstrumentFormat::SoundFont ? soundFontRefusal(instrument) : unplayableRateOf(instrument);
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

size_t instrumentFormatIndex(InstrumentFormat format) {
    const std::vector<InstrumentFormatInfo>& formats = instrumentFormats();
    for (size_t i = 0; i < formats.size(); ++i)
        if (formats[i].format == format) return i;
    return 0;
}

const InstrumentFormatInfo& instrumentFormatInfo(InstrumentFormat format) {
    return instrumentFormats()[instrumentFormatIndex(format)];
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

bool instrumentNamesWavFiles(InstrumentFormat format) {
    return format == InstrumentFormat::Sfz || format == InstrumentFormat::DecentSampler;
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
    // Nothing to read counts as finished, which also avoids dividing by zero; 300 of 1200 bytes
    // give 0.25. The cap holds the result at 1.0 if more is read than was announced.
    return total == 0 ? 1.0 : std::min(1.0, double(bytesRead.load()) / double(total));
}

const char* const InstrumentExportStopped = "Export cancelled: nothing was written";

namespace {

BrowseResult stoppedWrite() { return BrowseResult::cancelled(InstrumentExportStopped); }

// A WAV file's name for an SFZ: the sample's file name with every other character (a byte of
// 0x80 or more included) as '_'.
std::string wavBaseNameOf(YamahaAxkSample& sample) { return portableFileNameFor(sample.name()); }

// Each sample's WAV file name beside the instrument; two samples of the same name get " (2)".
std::map<YamahaAxkSample*, std::string> wavNamesOf(const std::vector<YamahaAxkSample*>& samples) {
    std::map<YamahaAxkSample*, std::string> names;
    std::set<std::string> used;
    for (YamahaAxkSample* sample : samples) {
        const std::string base = wavBaseNameOf(*sample);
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
        // The guard's result is dropped on purpose: damage here only makes the total smaller, and
        // holdSamples, which goes through the same samples next, reports it. A stereo sample
        // counts both waveforms, so two of 4000 bytes add 8000.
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

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Where a sample's WAV file, written into `output` under the path `planned` (relative to the
// instrument's `folder`), goes: its own name, unless a file of that name holds other bytes
// (another sample of the same name, from an earlier export); then " (2)", " (3)"... A file that
// holds the same bytes is shared: the output is dropped from the group. `taken` are the paths
// the instrument's other samples have.
struct SettledWav {
    std::string path;  // relative to the instrument
    bool shared = false;
};

Outcome<SettledWav> settleWavPath(YamahaAxkSample& sample, const std::string& folder, const std::string& planned,
                                  const std::set<std::string>& taken, StagedOutput& output, StagedOutputGroup& group) {
    // A file written in place (a device or pipe of that name) is its own target.
    if (!output.staged()) return SettledWav{planned, false};
    const size_t slash = planned.rfind('/');
    const std::string subfolder = slash == std::string::npos ? "" : planned.substr(0, slash + 1);
    const std::string base = subfolder + wavBaseNameOf(sample);
    for (unsigned n = 1;; ++n) {
        const std::string relative = n == 1 ? base + ".wav" : base + " (" + std::to_string(n) + ").wav";
        if (taken.count(relative)) continue;
        const std::string path = folder + "/" + relative;
        if (!fileExists(path)) {
            if (path != output.path() && !output.moveTo(path)) return BrowseResult::failed(output.problem());
            return SettledWav{relative, false};
        }
        if (output.sameBytesAs(path)) {
            group.drop(output);
            return SettledWav{relative, true};
        }
    }
}

// The characters of the sample's name (its padding aside) that a WAV name beside an SFZ does not
// keep, each once: a printable one between quotes, any other by its value.
std::string replacedCharacters(YamahaAxkSample& sample) {
    std::string name = sample.name();
    name.erase(name.find_last_not_of(' ') + 1);
    std::string listed, seen;
    for (const char c : name) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (isPortableFileCharacter(byte) || seen.find(c) != std::string::npos) continue;
        seen += c;
        const bool printable = byte > 0x20 && byte < 0x7f;
        listed += (listed.empty() ? "" : ", ") + (printable ? std::string("'") + c + "'" : formattedC("byte 0x%02X", byte));
    }
    return listed;
}

}  // namespace

std::string wavRenameNote(YamahaAxkSample& sample, const std::string& wavName) {
    const std::string replaced = replacedCharacters(sample);
    if (replaced.empty()) return "";
    return "Sample '" + wavBaseNameOf(sample) + "': its WAV file is named '" + wavName + "': " + replaced +
           " became '_', as not every player or file system takes them";
}

namespace {

// What the WAV file of `sample` changes of it: characters of its name, a unity note clamped.
void addWavNameNotes(YamahaAxkSample& sample, std::vector<std::string>& notes) {
    const std::string portable = wavBaseNameOf(sample);
    const std::string renamed = wavRenameNote(sample, portable + ".wav");
    if (!renamed.empty()) notes.push_back(renamed);
    const RootPitch pitch = rootPitchOf(sample.parameters()->fields());
    if (pitch.clamped)
        notes.push_back("Sample '" + portable + "': the unity note of its WAV file lies outside 0-127; " +
                        std::to_string(pitch.unityNote) + " written");
}

// Each sample's WAV file beside the instrument, read and written one sample at a time into its
// output of `outputs` (opened under the path `wavPaths` gives, relative to `folder`, the
// instrument's); `wavPaths` then holds the path each takes (see settleWavPath). Why a loop was
// left out, and a name that changed or a file shared, go to `wavNotes`. Cancelled once
// stopped; else the first failure's sentence.
BrowseResult writeStagedWavs(const std::vector<YamahaAxkSample*>& samples,
                             std::map<YamahaAxkSample*, std::string>& wavPaths, const std::string& folder,
                             InstrumentOutputs& outputs, InstrumentExportProgress& progress,
                             std::vector<std::string>& wavNotes) {
    std::set<std::string> taken;
    for (YamahaAxkSample* sample : samples) {
        const std::string planned = wavPaths[sample];
        const auto output = outputs.wavFiles.find(planned);
        if (output == outputs.wavFiles.end()) return BrowseResult::failed("'" + planned + "' was not prepared");
        BrowseResult problem;
        std::shared_ptr<const Pcm> audio = readSampleAudio(*sample, progress, problem);
        if (!audio) return problem.ok() ? stoppedWrite() : problem;
        std::string droppedLoop;
        const BrowseResult written = writeStagedWav(*sample, std::move(audio), *output->second, progress.stop, droppedLoop);
        if (progress.stop.load()) return stoppedWrite();
        if (!written.ok()) return written;
        if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
        addWavNameNotes(*sample, wavNotes);
        const Outcome<SettledWav> settled = settleWavPath(*sample, folder, planned, taken, *output->second, outputs.group);
        if (!settled.ok()) return settled.result();
        outputs.wavFiles.erase(output);  // its path may now be another's, or it left the group
        wavPaths[sample] = settled.value.path;
        taken.insert(settled.value.path);
        if (settled.value.shared)
            wavNotes.push_back("'" + settled.value.path + "' beside it already holds this sample; it is shared");
        if (settled.value.path != planned)
            wavNotes.push_back("'" + planned + "' beside it holds another sample; this one is '" + settled.value.path + "'");
    }
    return BrowseResult::done();
}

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

void startWatching(InstrumentExportProgress& watch, const std::vector<YamahaAxkSample*>& samples) {
    watch.bytesToRead = audioBytesOf(samples);
    watch.sampleCount = uint32_t(samples.size());
}

// Why writing the instrument file into `output` failed: the sample that could not be read, the
// stop, or the system's reason.
BrowseResult writeFailure(const BrowseResult& readProblem, const InstrumentExportProgress& watch,
                          const StagedOutput& output) {
    if (!readProblem.ok()) return readProblem;
    return watch.stop.load() ? stoppedWrite() : BrowseResult::failed(couldNotWriteMessage(output.path(), errno));
}

}  // namespace

std::string MadeFolder::make(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        made = path;
        return "";
    }
    struct stat info {};
    if (errno == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
    return "Could not create '" + path + "': " + std::strerror(errno == EEXIST ? ENOTDIR : errno);
}

void MadeFolder::remove() {
    if (!made.empty()) ::rmdir(made.c_str());
    made.clear();
}

Outcome<std::unique_ptr<InstrumentOutputs>> openInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format,
                                                                  const std::string& outPath) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return BrowseResult::failed("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    // Nothing is opened for an instrument that cannot be written at all.
    const std::string refusal = refuseInstrument(*instrument, format);
    if (!refusal.empty()) return BrowseResult::failed(refusal);
    auto outputs = std::make_unique<InstrumentOutputs>();
    const std::string folder = folderOf(outPath);
    if (format == InstrumentFormat::DecentSampler) {
        const std::string problem = outputs->sampleFolder.make(folder + "/" + decentSamplerSampleFolder(outPath));
        if (!problem.empty()) return BrowseResult::failed(problem);
    }
    if (instrumentNamesWavFiles(format)) {
        for (const auto& [sample, name] : wavPathsFor(instrument->samples(), format, outPath)) {
            if (!outputs->group.open(folder + "/" + name)) return BrowseResult::failed(outputs->group.problem());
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
    // A stopped or failed export leaves the folder as it was, also when the data raise: its
    // files given up, then the folder made for its samples removed.
    struct GivenUpUnlessPlaced {
        InstrumentOutputs& outputs;
        ~GivenUpUnlessPlaced() {
            outputs.group.abandon();
            outputs.sampleFolder.remove();
        }
    } givenUp{outputs};
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return BrowseResult::failed("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    const std::vector<YamahaAxkSample*> samples = instrument->samples();
    std::map<YamahaAxkSample*, std::string> wavPaths = wavPathsFor(samples, format, outputs.instrument->path());

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    startWatching(watch, samples);

    std::vector<std::string> wavNotes;
    if (instrumentNamesWavFiles(format)) {
        const BrowseResult wavs = writeStagedWavs(samples, wavPaths, folderOf(outputs.instrument->path()), outputs, watch, wavNotes);
        if (!wavs.ok()) return wavs;
    }
    // A SoundFont's or multisample's samples are read as the file is written, one at a time.
    BrowseResult problem;
    const MultisampleAudio audioOf = [&](YamahaAxkSample& sample) { return readSampleAudio(sample, watch, problem); };
    InstrumentFiles written;
    written.notes = instrument->notes;
    errno = 0;
    if (!writeInstrumentInto(*outputs.instrument, *instrument, format,
                             [&](YamahaAxkSample* sample) { return wavPaths[sample]; }, written.notes, audioOf))
        return writeFailure(problem, watch, *outputs.instrument);
    if (watch.stop.load()) return stoppedWrite();
    if (!outputs.group.commit()) return Outcome<InstrumentFiles>(written, BrowseResult::failed(outputs.group.problem()));
    outputs.sampleFolder.keep();
    written.files = outputs.group.paths();
    // The instrument's own notes already name a loop it left out; a WAV's note would repeat it.
    for (const std::string& note : wavNotes)
        if (std::find(written.notes.begin(), written.notes.end(), note) == written.notes.end()) written.notes.push_back(note);
    return Outcome<InstrumentFiles>(written);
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

Outcome<InstrumentFiles> exportSoundFontBank(YamahaAxkVolume& volume, const std::string& outPath,
                                             InstrumentExportProgress* progress) {
    SoundFontBank bank;
    const BrowseResult built = guardDamagedData(volume.name(), [&] {
        bank = soundFontBankOfVolume(volume);
        return BrowseResult::done();
    });
    if (!built.ok()) return built;
    // Refused before the output is opened: nothing of a bank that cannot be written appears.
    const std::string refusal = soundFontBankRefusal(bank);
    if (!refusal.empty()) return BrowseResult::failed(refusal);
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(outPath);
    if (!output.ok()) return output.result();

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    startWatching(watch, bank.samples());
    BrowseResult problem;
    const MultisampleAudio audioOf = [&](YamahaAxkSample& sample) { return readSampleAudio(sample, watch, problem); };
    InstrumentFiles written;
    written.notes = bank.notes;
    errno = 0;
    if (writeSoundFontBank(bank, *output.value, written.notes, channelsOf(audioOf)) != 0)
        return writeFailure(problem, watch, *output.value);
    if (watch.stop.load()) return stoppedWrite();
    const BrowseResult committed = commitOutput(*output.value);
    if (!committed.ok()) return Outcome<InstrumentFiles>(written, committed);
    written.files.push_back(outPath);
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
