// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/export_manifest.h"

namespace zeth {

// A shelf of media exported at once: the media in the files and folders given (folders walked
// recursively, media known by their content), several at a time, each into a folder of its own
// below OUTDIR, with the manifest (browse/export_manifest.h) that lets a re-run pass over what
// is done and unchanged.

struct ShelfMedium {
    std::string path;     // absolute
    std::string output;   // its folder, relative to OUTDIR
    bool inFolder = false;  // found by walking a folder: a file there that is no medium is passed over
};

struct ShelfPlan {
    std::vector<ShelfMedium> media;
    std::vector<std::string> problems;  // sources that are not there, folders that could not be read
};

// The candidate media of `sources`, each given its folder: "<file name without extension>",
// below the folders it lies in relative to the folder given; a second medium of the same folder
// gets " (2)", and so on, in the order found (sources as given, each folder in path order).
// `outDir`, when it lies inside a folder given, is not walked.
ShelfPlan planShelf(const std::vector<std::string>& sources, const std::string& outDir);

struct ShelfRun {
    ShelfOptions options;
    unsigned jobs = 1;    // media at a time
    bool verify = false;  // hash every medium and file again, whatever its size and time say
    bool force = false;   // export every medium again
};

// What a shelf export tells as it goes. Called from the jobs' threads, one call at a time.
class ShelfListener {
public:
    virtual ~ShelfListener() = default;
    virtual void fileWritten(const std::string& /*path*/) {}
    // A sentence about a medium (damage, a file not written) as it is found.
    virtual void problem(const std::string& /*sentence*/) {}
    virtual void mediumStarted(const ShelfMedium& /*medium*/) {}
    virtual void mediumDone(const ShelfMedium& /*medium*/, const MediumRecord& /*record*/) {}
    // Asked before each file: false stops the run; the media begun are recorded for a retry.
    virtual bool keepGoing() { return true; }
};

struct ShelfReport {
    std::vector<ShelfMedium> media;    // those handled, in the plan's order
    std::vector<MediumRecord> records; // theirs, in the same order
    std::vector<std::string> problems; // not of one medium: sources, the manifest
    bool cancelled = false;

    size_t count(ShelfStatus status) const;  // by status
    size_t countResult(ShelfStatus result) const;  // by what the files on disk are of
    // No medium failed or only partly written (now or when last written), no file given that is
    // no medium, no other problem.
    bool whole() const;
};

// Exports the plan's media into `outDir` (made when missing), `run.jobs` at a time, each job
// holding one sample's audio at a time; the files are the same whatever the number of jobs.
// A medium recorded before with the same options, whose medium (and the data files of its CD
// sheet) and files are all as recorded — same size and modification time, else same SHA-256 —
// is passed over; its record then says skipped-unchanged. Each medium's record is written as
// soon as it is done, and the manifest merged at the end.
ShelfReport exportShelf(const ShelfPlan& plan, const std::string& outDir, const ShelfRun& run,
                        ShelfListener& listener);

// The closing summary:
//   Media: 12 (written: 8, partly written: 1, failed: 1, unchanged: 0, not media: 2)
//   Samples: 40 of 42 written, to '/out'
// then the problems not of a medium.
std::string shelfSummary(const ShelfReport& report, const std::string& outDir);

}  // namespace zeth
