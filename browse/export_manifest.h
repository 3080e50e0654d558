// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/instrument_export.h"

namespace zeth {

// The record a shelf export keeps in its output folder, OUTDIR/a5k-delvane-manifest.json: per
// medium what it was (path, size, modification time, SHA-256), the options it was exported
// with, how that went, and every file written. A re-run reads it to pass over what is done.
// Its layout is a contract (help/shelf.html), versioned: a reader refuses a version it does not
// know.
constexpr int ExportManifestVersion = 1;
constexpr const char* ExportManifestName = "a5k-delvane-manifest.json";
// Each medium's record is first written on its own into this folder of OUTDIR, as soon as the
// medium is done, and later merged into the manifest (see mergeExportManifest).
constexpr const char* PendingRecordsFolder = "a5k-delvane-manifest.d";
constexpr const char* ManifestLockName = "a5k-delvane-manifest.lock";

enum class ShelfStatus {
    Written,           // every sample and instrument written
    Partly,            // some written, some not (damage, a file that could not be written)
    Failed,            // nothing written: not opened, nothing readable, or no file could be written
    SkippedUnchanged,  // done before with these options, and neither the medium nor its files changed
    NotMedium,         // a file in a folder walked that is no sampler medium
};
const char* shelfStatusName(ShelfStatus status);
std::optional<ShelfStatus> shelfStatusNamed(const std::string& name);

// A file as the record knows it. Modification times are nanoseconds since the epoch.
struct RecordedFile {
    std::string path;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    std::string sha256;
    bool operator==(const RecordedFile& other) const;
};

struct ShelfOptions {
    std::optional<InstrumentFormat> instruments;
    bool banks = false;  // with SoundFont instruments: one bank per volume
    bool operator==(const ShelfOptions& other) const {
        return instruments == other.instruments && banks == other.banks;
    }
};

struct MediumRecord {
    RecordedFile medium;                  // the file given: an image, a CD's sheet, an archive (absolute path)
    std::vector<RecordedFile> dataFiles;  // the files a CD sheet reads
    std::string output;                   // the medium's folder, relative to OUTDIR
    ShelfOptions options;
    ShelfStatus status = ShelfStatus::Failed;
    // What the run that wrote the files gave (written, partly, failed or not a medium): a
    // medium passed over as unchanged keeps it.
    ShelfStatus result = ShelfStatus::Failed;
    std::vector<std::string> reasons;
    size_t samplesFound = 0;
    size_t samplesWritten = 0;
    // Some file could not be written, or the run was stopped: done again next time.
    bool retry = false;
    int64_t finishedNs = 0;
    std::vector<RecordedFile> files;  // paths relative to OUTDIR
};

// The records, by the medium's absolute path.
struct ExportManifest {
    std::map<std::string, MediumRecord> media;
};

std::string exportManifestText(const ExportManifest& manifest);
// Fails with "The manifest '<path>' cannot be read: <reason>" (version included).
Outcome<ExportManifest> parseExportManifest(const std::string& text, const std::string& path);

// The manifest of `outDir`, with the records written since its last merge laid over it (the
// newer record of a medium wins); empty when there is none yet.
Outcome<ExportManifest> readExportManifest(const std::string& outDir);
// Writes one medium's record on its own (staged, renamed when whole), for the next merge.
BrowseResult recordExportedMedium(const std::string& outDir, const MediumRecord& record);
// Under OUTDIR's lock file: reads the manifest again, lays over it every record written on its
// own since (the newer record of a medium wins), writes it through a StagedOutput and then
// removes the records merged. Runs on several machines at once may share OUTDIR this way.
// `held`: records of this run kept in memory rather than written on their own (those of media
// passed over as unchanged, which a stopped run need not know of), laid over with the others.
// `overUnreadable`: a manifest that cannot be read is replaced by the records alone.
BrowseResult mergeExportManifest(const std::string& outDir, const std::vector<MediumRecord>& held = {},
                                 bool overUnreadable = false);

}  // namespace zeth
