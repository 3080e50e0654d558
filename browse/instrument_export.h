// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "audio/sf2_writer.h"
#include "browse/browse_result.h"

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
// The format's name (any case); none for another name.
std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name);
// The format a path's extension (any case) names; none for another extension.
std::optional<InstrumentFormat> instrumentFormatOfPath(const std::string& path);
// ".sfz", ".sf2", ".dspreset" or ".multisample".
const char* instrumentExtension(InstrumentFormat format);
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

// What writing one instrument did.
struct InstrumentWrite {
    bool written = false;
    bool stopped = false;            // not written because the export was stopped
    std::string problem;             // why not, when not
    std::vector<std::string> notes;  // values clamped or dropped, what the format cannot hold
    std::vector<std::string> files;  // every file written, the instrument's last
};

// Writes `instrument` at `outPath`. For SFZ and DecentSampler, `wavPath(sample)` gives each
// sample's WAV file path relative to the instrument's folder; the WAV files must already be
// there (or be written by the caller). A multisample holds its WAV files under those names. Refuses an output that is the medium itself or one of `openMedia`
// (the other media a front end has open), and an instrument that cannot be written in `format`
// (a sample rate no player takes, a SoundFont past 4 GiB), with its sentence.
InstrumentWrite writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                    const std::string& mediumPath, const std::string& outPath,
                                    const std::function<std::string(YamahaAxkSample*)>& wavPath,
                                    const std::vector<std::string>& openMedia = {});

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

// One sample, samplebank or program as an instrument at `outPath`; for SFZ with its samples'
// WAV files written beside it, named as the batch export names them, for DecentSampler in the
// folder decentSamplerSampleFolder names beside it (made when it is not there). Every output is checked
// against the medium and `openMedia` before the first file is written, and an instrument that
// cannot be written at all (a sample rate no player takes, a SoundFont past 4 GiB) is refused
// then with its sentence. The samples' audio is read one sample at a time (counted in `progress`)
// as its WAV file, or its part of the SoundFont, is written, and let go before the next: the
// export never holds more than one sample's audio. The files are written under temporary names
// and put in place together, so that an export that fails, or is stopped through `progress`,
// leaves the folder as it was (nothing written, nothing replaced).
InstrumentWrite exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                 const std::string& outPath, const std::vector<std::string>& openMedia = {},
                                 InstrumentExportProgress* progress = nullptr);
// Why exporting `file` at `outPath` would write onto the medium or one of `openMedia` (the
// instrument, or a WAV file beside it), or why the instrument cannot be written in `format`, or
// empty: what exportInstrument refuses before it reads anything. Loads the file; a damaged one
// raises the unexpected error.
std::string refuseInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                    const std::string& outPath, const std::vector<std::string>& openMedia);
// A volume's programs and samplebanks as one SoundFont (see soundFontBankOf): a program or
// samplebank that cannot be read is left out, said in the bank's notes. Loads the volume.
SoundFontBank soundFontBankOfVolume(YamahaAxkVolume& volume);
// The volume as one SoundFont at `outPath`, its samples' audio read one at a time, staged and
// put in place as exportInstrument does.
InstrumentWrite exportSoundFontBank(YamahaAxkVolume& volume, const std::string& mediumPath, const std::string& outPath,
                                    const std::vector<std::string>& openMedia = {},
                                    InstrumentExportProgress* progress = nullptr);
// What a stopped export gives: not written, the problem saying nothing was.
extern const char* const InstrumentExportStopped;

// What a front end says after an export: "Written: '<path>'" with "and N WAV file(s) beside
// it", then the notes (values clamped or dropped) one a line, then `warnings` (bytes that could
// not be read). For a failed export, the problem.
std::string instrumentExportSummary(const InstrumentWrite& write, const std::vector<std::string>& warnings = {});

}  // namespace zeth
