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

#include "audio/sample_playing.h"
#include "audio/sf2_writer.h"
#include "audio/sfz_writer.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "content/pcm.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "image/c_format.h"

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
// A SoundFont takes its samples' audio from `audioOf` (by default, read through the waveforms).
bool writeInstrumentInto(const std::string& path, const Instrument& instrument, InstrumentFormat format,
                         const std::function<std::string(YamahaAxkSample*)>& wavPath, std::vector<std::string>& notes,
                         const SoundFontAudio& audioOf = {}) {
    if (format == InstrumentFormat::Sfz) return writeText(path, sfzText(instrument, wavPath, notes));
    return writeSoundFont(instrument, path, notes, audioOf) == 0;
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

// The characters every SFZ player and file system takes in a file name.
bool portableFileCharacter(unsigned char c) {
    return std::isalnum(c) || (c >= 0x20 && c < 0x7f && std::strchr(" !#$%&'()+,-.;=@[]^_`{}~", c));
}

// A WAV file's name for an SFZ: the sample's file name with every other character (a byte of
// 0x80 or more included) as '_'.
std::string wavBaseNameOf(YamahaAxkSample& sample) {
    std::string name = fileNameFor(sample.name());
    for (char& c : name)
        if (!portableFileCharacter(static_cast<unsigned char>(c))) c = '_';
    return name;
}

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
    // Takes back the file staged last: its temporary file is removed.
    void discardLast() {
        std::remove(staged.back().temporary.c_str());
        staged.pop_back();
    }
    // Puts the file staged last at `path` instead.
    void moveLastTo(const std::string& path) { staged.back().path = path; }
    const std::string& lastTemporary() const { return staged.back().temporary; }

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

// Whether the two files hold the same bytes.
bool sameBytes(const std::string& one, const std::string& other) {
    std::unique_ptr<FILE, int (*)(FILE*)> a(std::fopen(one.c_str(), "rb"), std::fclose);
    std::unique_ptr<FILE, int (*)(FILE*)> b(std::fopen(other.c_str(), "rb"), std::fclose);
    if (!a || !b) return false;
    std::vector<char> blockA(64 * 1024), blockB(blockA.size());
    for (;;) {
        const size_t readA = std::fread(blockA.data(), 1, blockA.size(), a.get());
        const size_t readB = std::fread(blockB.data(), 1, blockB.size(), b.get());
        if (readA != readB || !std::equal(blockA.begin(), blockA.begin() + long(readA), blockB.begin())) return false;
        if (readA < blockA.size()) return true;
    }
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// The name the WAV staged last takes in the folder: its own, unless a file of that name holds
// other bytes (another sample of the same name, from an earlier export); then " (2)", " (3)"...
// A file that holds the same bytes is shared: the staged one is dropped. `taken` are the names
// the instrument's other samples have.
std::string settleWavName(YamahaAxkSample& sample, const std::string& folder, const std::set<std::string>& taken,
                          StagedFiles& staged) {
    const std::string base = wavBaseNameOf(sample);
    for (unsigned n = 1;; ++n) {
        const std::string name = n == 1 ? base + ".wav" : base + " (" + std::to_string(n) + ").wav";
        if (taken.count(name)) continue;
        const std::string path = folder + "/" + name;
        if (!fileExists(path)) {
            staged.moveLastTo(path);
            return name;
        }
        if (sameBytes(path, staged.lastTemporary())) {
            staged.discardLast();
            return name;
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
        if (portableFileCharacter(byte) || seen.find(c) != std::string::npos) continue;
        seen += c;
        const bool printable = byte > 0x20 && byte < 0x7f;
        listed += (listed.empty() ? "" : ", ") + (printable ? std::string("'") + c + "'" : formattedC("byte 0x%02X", byte));
    }
    return listed;
}

// What the WAV file of `sample` changes of it: characters of its name, a unity note clamped.
void addWavNameNotes(YamahaAxkSample& sample, std::vector<std::string>& notes) {
    const std::string portable = wavBaseNameOf(sample), replaced = replacedCharacters(sample);
    if (!replaced.empty())
        notes.push_back("Sample '" + portable + "': its WAV file is named '" + portable + ".wav': " + replaced +
                        " became '_', as not every player or file system takes them");
    const RootPitch pitch = rootPitchOf(sample.parameters()->fields());
    if (pitch.clamped)
        notes.push_back("Sample '" + portable + "': the unity note of its WAV file lies outside 0-127; " +
                        std::to_string(pitch.unityNote) + " written");
}

// Where an export's files go, and the media they must not land on.
struct ExportPlace {
    const std::string& mediumPath;
    const std::string& folder;
    const std::vector<std::string>& openMedia;
};

// Each sample's WAV file beside the instrument, read and written one sample at a time into
// `staged`; `wavNames` then holds the name each takes (see settleWavName). Why a loop was left
// out, and a name that changed or a file shared, go to `wavNotes`. Cancelled once stopped; else
// the first failure's sentence.
BrowseResult writeStagedWavs(const std::vector<YamahaAxkSample*>& samples,
                             std::map<YamahaAxkSample*, std::string>& wavNames, const ExportPlace& place,
                             StagedFiles& staged, InstrumentExportProgress& progress,
                             std::vector<std::string>& wavNotes) {
    std::set<std::string> taken;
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
        addWavNameNotes(*sample, wavNotes);
        const std::string planned = wavNames[sample];
        const size_t stagedBefore = staged.paths().size();
        wavNames[sample] = settleWavName(*sample, place.folder, taken, staged);
        taken.insert(wavNames[sample]);
        if (staged.paths().size() < stagedBefore)
            wavNotes.push_back("'" + wavNames[sample] + "' beside it already holds this sample; it is shared");
        if (wavNames[sample] == planned) continue;
        const std::string refusal =
            refuseOutputOntoOpenMedia(place.mediumPath, place.openMedia, place.folder + "/" + wavNames[sample]);
        if (!refusal.empty()) return BrowseResult::failed(refusal);
        wavNotes.push_back("'" + planned + "' beside it holds another sample; this one is '" + wavNames[sample] + "'");
    }
    return BrowseResult::done();
}

}  // namespace

std::string refuseInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                    const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    std::map<YamahaAxkSample*, std::string> wavNames;
    if (format == InstrumentFormat::Sfz) wavNames = wavNamesOf(instrument->samples());
    const std::string refusal = refuseOutputs(wavNames, mediumPath, outPath, openMedia);
    return refusal.empty() ? refuseInstrument(*instrument, format) : refusal;
}

InstrumentWrite exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                 const std::string& outPath, const std::vector<std::string>& openMedia,
                                 InstrumentExportProgress* progress) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return notWritten("'" + std::string(file.name()) + "' is not a sample, samplebank or program");
    const std::vector<YamahaAxkSample*> samples = instrument->samples();
    std::map<YamahaAxkSample*, std::string> wavNames;
    if (format == InstrumentFormat::Sfz) wavNames = wavNamesOf(samples);
    const std::string folder = folderOf(outPath);
    // No file is written when any of them would land on a medium being read, nor when the
    // instrument cannot be written at all.
    std::string refusal = refuseOutputs(wavNames, mediumPath, outPath, openMedia);
    if (refusal.empty()) refusal = refuseInstrument(*instrument, format);
    if (!refusal.empty()) return notWritten(refusal);

    InstrumentExportProgress unwatched;
    InstrumentExportProgress& watch = progress ? *progress : unwatched;
    watch.bytesToRead = audioBytesOf(samples);
    watch.sampleCount = uint32_t(samples.size());

    StagedFiles staged;
    std::vector<std::string> wavNotes;
    if (format == InstrumentFormat::Sfz) {
        const BrowseResult wavs =
            writeStagedWavs(samples, wavNames, {mediumPath, folder, openMedia}, staged, watch, wavNotes);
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
    if (!writeInstrumentInto(staged.stage(outPath), *instrument, format,
                             [&](YamahaAxkSample* sample) { return wavNames[sample]; }, result.notes, audioOf)) {
        if (!problem.empty()) return notWritten(problem);
        return watch.stop.load() ? stoppedWrite() : notWritten(writeProblem(outPath));
    }
    if (watch.stop.load()) return stoppedWrite();
    result.problem = staged.place();
    if (!result.problem.empty()) return result;
    result.written = true;
    result.files = staged.paths();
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
