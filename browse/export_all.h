// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browse/sample_export.h"

namespace zeth {

// What one run of a batch export did, for the closing summary.
struct BatchExportTotals {
    size_t gathered = 0;          // samples found, those that could not be read included
    size_t written = 0;
    size_t skippedDamaged = 0;    // samples that could not be read
    size_t unreadableParts = 0;   // parts of the medium that could not be walked
    size_t instrumentsGathered = 0;
    size_t instrumentsWritten = 0;
    size_t failed = 0;            // samples whose file could not be written
    uint64_t unreadableBytes = 0; // of the medium's source, written as zeros
    bool cancelled = false;
    std::vector<std::string> problems;  // what was skipped or failed, and why
    std::vector<std::string> notes;     // written, but not whole: loops left out, values clamped
};

// Writes the gathered jobs in order, the samples' then the instruments'. `keepGoing(done, path)`
// is asked before each file, with the number of files handled so far and the path of the next;
// answering false stops the run there: the files written so far stay, and no file is left
// half-written (the writers remove one they could not finish).
BatchExportTotals runBatchExport(BatchExport& batch,
                                 const std::function<bool(size_t done, const std::string& nextPath)>& keepGoing);

// The closing summary, one fact a line:
//   Written: 3 of 4 samples, to '/out'
//   Skipped as damaged: 1
//   Bytes that could not be read (written as zeros): 0
// with "Parts that could not be read: N" when parts of the medium (whose samples are not
// known) could not be walked, "Not written: N" when files could not be written, "Cancelled: the files written so far
// are kept." first after a cancel, and then the problems and notes, at most `maxProblems` of them.
std::string batchExportSummary(const BatchExportTotals& totals, const std::string& outDir, size_t maxProblems = 10);

}  // namespace zeth
