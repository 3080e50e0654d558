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
#include "browse/browse_result.h"
#include "image/staged_output.h"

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

// Writes `instrument` at `outPath` through a StagedOutput (a file an open medium reads is
// refused), and refuses an instrument that cannot be written in `format` (a sample rate no
// player takes, a SoundFont past 4 GiB) with its sentence. For SFZ, `wavPath(sample)` gives each
// sample's WAV file path relative to the instrument's folder; the WAV files must already be
// there (or be written by the caller). The instrument's notes are given also when it fails.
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

// The files of one instrument export, opened together before anything is read or written: for
// SFZ its samples' WAV files beside it (named as the batch export names them, with characters
// every player and file system takes), then the instrument itself. They are put in place together.
struct InstrumentOutputs {
    StagedOutputGroup group;
    // By the names they were opened under, until each is written: its sample's WAV file then
    // takes another name when a different file has that one, or is left out of the group when
    // an identical file is there already, and so shared.
    std::map<std::string, StagedOutput*> wavFiles;
    StagedOutput* instrument = nullptr;
};

// Opens the outputs of exporting `file` at `outPath`; fails with the sentence when one is
// refused (a file an open medium reads) or cannot be created, or when the instrument cannot be
// written in `format` at all. Loads the file; a damaged one raises the unexpected error.
Outcome<std::unique_ptr<InstrumentOutputs>> openInstrumentOutputs(YamahaAxkFile& file, InstrumentFormat format,
                                                                  const std::string& outPath);
// One sample, samplebank or program as an instrument at `outPath`; for SFZ with its samples'
// WAV files written beside it. Every output is opened (and so checked) before anything is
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
// What a stopped export says: cancelled, and nothing was written.
extern const char* const InstrumentExportStopped;

// What a front end says after an export: "Written: '<path>'" with "and N WAV file(s) beside
// it", then the notes (values clamped or dropped) one a line, then `warnings` (bytes that could
// not be read). For a failed export, its sentence.
std::string instrumentExportSummary(const Outcome<InstrumentFiles>& written);

}  // namespace zeth
