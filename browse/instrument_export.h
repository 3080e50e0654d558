// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/instrument.h"
#include "browse/browse_result.h"

namespace zeth {

class YamahaAxkFile;

// The instrument formats a sample, samplebank or program is written in: SFZ (a text file
// naming WAV files beside it) or SoundFont 2 (one file holding the samples).
enum class InstrumentFormat { Sfz, SoundFont };

// "sfz" or "sf2" (any case); none for another name.
std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name);
// ".sfz" or ".sf2".
const char* instrumentExtension(InstrumentFormat format);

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

// Writes `instrument` at `outPath`. For SFZ, `wavPath(sample)` gives each sample's WAV file
// path relative to the instrument's folder; the WAV files must already be there (or be
// written by the caller). Refuses an output that is the medium itself or one of `openMedia`
// (the other media a front end has open).
Outcome<InstrumentFiles> writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                    const std::string& mediumPath, const std::string& outPath,
                                    const std::function<std::string(YamahaAxkSample*)>& wavPath,
                                    const std::vector<std::string>& openMedia = {});

// How far an export is, read on any thread while it runs, and the stop asked of it.
struct InstrumentExportProgress {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sampleCount{0};  // the instrument's samples, once known
    std::atomic<uint32_t> samplesRead{0};  // those whose audio is in memory
    std::atomic<uint64_t> bytesToRead{0};  // their audio data, once known
    std::atomic<uint64_t> bytesRead{0};

    // The share of the audio read, 0 to 1 (1 for an instrument without audio).
    double fractionRead() const;
};

// One sample, samplebank or program as an instrument at `outPath`; for SFZ with its samples'
// WAV files written beside it, named as the batch export names them. Every output is checked
// against the medium and `openMedia` before the first file is written. The samples' audio is
// read first (counted in `progress`); the files are then written under temporary names and put
// in place together, so that an export that fails, or is stopped through `progress`, leaves the
// folder as it was (nothing written, nothing replaced).
Outcome<InstrumentFiles> exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                 const std::string& outPath, const std::vector<std::string>& openMedia = {},
                                 InstrumentExportProgress* progress = nullptr);
// Why exporting `file` at `outPath` would write onto the medium or one of `openMedia` (the
// instrument, or a WAV file beside it), or empty: what exportInstrument refuses before it reads
// anything. Loads the file; a damaged one raises the unexpected error.
std::string refuseInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                    const std::string& outPath, const std::vector<std::string>& openMedia);
// What a stopped export says: cancelled, and nothing was written.
extern const char* const InstrumentExportStopped;

// What a front end says after an export: "Written: '<path>'" with "and N WAV file(s) beside
// it", then the notes (values clamped or dropped) one a line, then `warnings` (bytes that could
// not be read). For a failed export, its sentence.
std::string instrumentExportSummary(const Outcome<InstrumentFiles>& written);

}  // namespace zeth
