// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "audio/sf2_writer.h"
#include "browse/browse_result.h"
#include "image/staged_output.h"

namespace zeth {

class YamahaAxkFile;
class YamahaAxkVolume;

// The instrument formats a sample, samplebank or program is written in: SFZ (a text file
// naming WAV files beside it), SoundFont 2 (one file holding the samples), DecentSampler (an
// XML file naming WAV files in a folder beside it) and Bitwig's multisample (a ZIP of an XML
// file and its WAV files).
enum class InstrumentFormat { Sfz, SoundFont, DecentSampler, Multisample };

// One row of the table of instrument formats.
struct InstrumentFormatInfo {
    InstrumentFormat format;
    const char* name;         // as the tool's options and the settings give it: "sfz"
    const char* extension;    // with its dot: ".sfz"
    const char* description;  // for a save dialog's filter: "SFZ instrument"
};

// Every instrument format, in the order a save dialog offers them.
const std::vector<InstrumentFormatInfo>& instrumentFormats();
const InstrumentFormatInfo& instrumentFormatInfo(InstrumentFormat format);
// The format's index in the table: its filter's in instrumentFileFilter().
size_t instrumentFormatIndex(InstrumentFormat format);
// The format's name (any case); none for another name.
std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name);
// The format a path's extension (any case) names; none for another extension.
std::optional<InstrumentFormat> instrumentFormatOfPath(const std::string& path);
// ".sfz", ".sf2", ".dspreset" or ".multisample".
const char* instrumentExtension(InstrumentFormat format);
// Whether the format's file names WAV files that lie beside it (SFZ, DecentSampler), rather
// than holding the audio itself.
bool instrumentNamesWavFiles(InstrumentFormat format);
// What naming the WAV file of `sample` `wavName` replaced of its name, in a sentence; empty when
// nothing was.
std::string wavRenameNote(YamahaAxkSample& sample, const std::string& wavName);
// The formats' names, in the table's order: "sfz", "sf2", ...
std::vector<std::string> instrumentFormatNames();
// A save dialog's filter offering every format in the table's order, "<description>
// (*<extension>)|*<extension>" joined by '|': the filter's index is the format's in the table.
std::string instrumentFileFilter();
// The folder beside a DecentSampler file `outPath` that holds its WAV files: "<name> Samples".
std::string decentSamplerSampleFolder(const std::string& outPath);

// The format an instrument export at `outPath` writes: the one `named` (any case; empty for
// none), else the one the path's extension names, else SFZ (a SoundFont for a `bank`). Fails
// with its sentence for an unknown name, a name that contradicts the extension, and a bank in
// another format than SoundFont.
Outcome<InstrumentFormat> chooseInstrumentFormat(const std::string& named, const std::string& outPath, bool bank);

// The instrument of a sample, samplebank or program; none for another file. Loads the file;
// a damaged one raises the unexpected error.
std::optional<Instrument> instrumentOf(YamahaAxkFile& file);

// What writing one instrument gave, the value of its outcome: done when written; failed,
// damaged (a sample's data could not be read) or cancelled (the export was stopped) with the
// sentence saying so, and then nothing written.
struct InstrumentFiles {
    std::vector<std::string> notes;     // values clamped or dropped, what the format cannot hold
    std::vector<std::string> files;     // every file written, the instrument's last
    std::vector<std::string> warnings;  // bytes of samples that could not be read, where gathered
};

// Writes `instrument` at `outPath` through a StagedOutput (a file an open medium reads is
// refused), and refuses an instrument that cannot be written in `format` (a sample rate no
// player takes, a SoundFont past 4 GiB) with its sentence. For SFZ and DecentSampler,
// `wavPath(sample)` gives each sample's WAV file path relative to the instrument's folder; the
// WAV files must already be there (or be written by the caller). A multisample holds its WAV
// files under those names. The instrument's notes are given also when it fails.
Outcome<InstrumentFiles> writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                             const std::string& outPath,
                                             const std::function<std::string(YamahaAxkSample*)>& wavPath);

// How far an export is, read on any thread while it runs, and the stop asked of it.
struct InstrumentExportProgress {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sampleCount{0};  // the instrument's samples, once known
    std::atomic<uint32_t> samplesRead{0};  // those whose audio has been read
    std::atomic<uint64_t> bytesToRead{0};  // their audio data, once known
    std::atomic<uint64_t> bytesRead{0};

    // The share of the audio read, 0 to 1 (1 for an instrument without audio).
    double fractionRead() const;
};

// A folder made for an export's files: removed again (once its staged files are given up)
// unless kept; a folder that was there already stays.
class MadeFolder {
public:
    MadeFolder() = default;
    ~MadeFolder() { remove(); }
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    // Makes the folder unless it is there; the problem when it cannot be, else empty.
    std::string make(const std::string& path);
    void keep() { made.clear(); }
    // Removes the folder made, when it is empty.
    void remove();

private:
    std::string made;
};

// The files of one instrument export, opened together before anything is read or written: for
// SFZ its samples' WAV files beside it (named as the batch export names them, with characters
// every player and file system takes), for DecentSampler in the folder made for them, then the
// instrument itself. They are put in place together.
struct InstrumentOutputs {
    MadeFolder sampleFolder;  // before the group: removed after its files are given up
    StagedOutputGroup group;
    // By the paths (relative to the instrument) they were opened under, until each is written:
    // its sample's WAV file then takes another name when a different file has that one, or is
    // left out of the group when an identical file is there already, and so shared.
    std::map<std::string, StagedOutput*> wavFiles;
    StagedOutput* instrument = nullptr;
};

// Opens the outputs of exporting `file` at `outPath`; fails with the sentence when one is
// refused (a file an open medium reads) or cannot be created, or when the instrument cannot be
// written in `format` at all. Loads the file; a damaged one raises the unexpected error.
Outcome<std::unique_ptr<InstrumentOutputs>> openInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format,
                                                                  const std::string& outPath);
// One sample, samplebank or program as an instrument at `outPath`; for SFZ with its samples'
// WAV files written beside it, for DecentSampler in the folder decentSamplerSampleFolder names
// beside it (made when it is not there, and removed again when the export fails or is stopped),
// for a multisample inside it. Every output is opened (and so checked) before anything is
// read, and an instrument that cannot be written at all (a sample rate no player takes, a
// SoundFont past 4 GiB) is refused then with its sentence. The samples' audio is read one sample
// at a time (counted in `progress`) as its WAV file, or its part of the SoundFont, is written,
// and let go before the next: the export never holds more than one sample's audio. The files are
// put in place together, so that an export that fails, or is stopped through `progress`, leaves
// the folder as it was (nothing written, nothing replaced): failed, damaged (a sample's data
// could not be read) or cancelled, with its sentence.
Outcome<InstrumentFiles> exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& outPath,
                                          InstrumentExportProgress* progress = nullptr);
// The same into `outputs`, opened for `file` (or for the same file of a second opening of its
// medium); they are committed, or given up.
Outcome<InstrumentFiles> exportInstrumentInto(YamahaAxkFile& file, InstrumentFormat format, InstrumentOutputs& outputs,
                                              InstrumentExportProgress* progress = nullptr);
// A volume's programs and samplebanks as one SoundFont (see soundFontBankOf): a program or
// samplebank that cannot be read is left out, said in the bank's notes. Loads the volume; a
// damaged one raises the unexpected error.
SoundFontBank soundFontBankOfVolume(YamahaAxkVolume& volume);
// The volume as one SoundFont at `outPath` through a StagedOutput, refused before it is opened
// when it cannot be written (see soundFontBankRefusal), its samples' audio read one at a time
// (counted in `progress`): done, or failed, damaged or cancelled with its sentence and nothing
// written.
Outcome<InstrumentFiles> exportSoundFontBank(YamahaAxkVolume& volume, const std::string& outPath,
                                             InstrumentExportProgress* progress = nullptr);
// What a stopped export says: cancelled, and nothing was written.
extern const char* const InstrumentExportStopped;

// What a front end says after an export: "Written: '<path>'" with "and N WAV file(s) beside
// it", then the notes (values clamped or dropped) one a line, then `warnings` (bytes that could
// not be read). For a failed export, its sentence.
std::string instrumentExportSummary(const Outcome<InstrumentFiles>& written);

}  // namespace zeth
