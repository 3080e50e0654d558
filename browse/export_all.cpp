// SPDX-License-Identifier: MIT
#include "browse/export_all.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace zeth {

BatchExportTotals runBatchExport(BatchExport& batch,
                                 const std::function<bool(size_t done, const std::string& nextPath)>& keepGoing) {
    BatchExportTotals totals;
    totals.gathered = batch.jobs().size() + batch.unreadableSamples();
    totals.skippedDamaged = batch.unreadableSamples();
    totals.unreadableParts = batch.unreadableParts();
    totals.problems = batch.problems();
    for (size_t i = 0; i < batch.jobs().size(); ++i) {
        if (!keepGoing(i, batch.jobs()[i].path)) {
            totals.cancelled = true;
            break;
        }
        const BatchExport::JobOutcome outcome = batch.writeJob(i);
        if (outcome.ok()) {
            ++totals.written;
            totals.notes.insert(totals.notes.end(), outcome.value.begin(), outcome.value.end());
            continue;
        }
        ++(outcome.kind == BrowseResult::Kind::Damaged ? totals.skippedDamaged : totals.failed);
        totals.problems.push_back(outcome.message);
    }
    totals.instrumentsGathered = batch.instrumentJobs().size();
    for (size_t i = 0; !totals.cancelled && i < batch.instrumentJobs().size(); ++i) {
        if (!keepGoing(batch.jobs().size() + i, batch.instrumentJobs()[i].path)) {
            totals.cancelled = true;
            break;
        }
        const BatchExport::JobOutcome outcome = batch.writeInstrumentJob(i);
        totals.notes.insert(totals.notes.end(), outcome.value.begin(), outcome.value.end());
        if (outcome.ok()) {
            ++totals.instrumentsWritten;
        } else {
            ++(outcome.kind == BrowseResult::Kind::Damaged ? totals.skippedDamaged : totals.failed);
            totals.problems.push_back(outcome.message);
        }
    }
    return totals;
}

std::string batchExportSummary(const BatchExportTotals& totals, const std::string& outDir, size_t maxProblems) {
    std::string text;
    if (totals.cancelled) text += "Cancelled: the files written so far are kept.\n";
    text += "Written: " + std::to_string(totals.written) + " of " + std::to_string(totals.gathered) +
            (totals.gathered == 1 ? " sample" : " samples") + ", to '" + outDir + "'\n";
    if (totals.instrumentsGathered)
        text += "Instruments written: " + std::to_string(totals.instrumentsWritten) + " of " +
                std::to_string(totals.instrumentsGathered) + "\n";
    text += "Skipped as damaged: " + std::to_string(totals.skippedDamaged) + "\n";
    if (totals.unreadableParts)
        text += "Parts that could not be read: " + std::to_string(totals.unreadableParts) + "\n";
    if (totals.failed) text += "Not written: " + std::to_string(totals.failed) + "\n";
    char bytes[32];
    std::snprintf(bytes, sizeof bytes, "%" PRIu64, totals.unreadableBytes);
    text += std::string("Bytes that could not be read (written as zeros): ") + bytes;
    std::vector<std::string> lines = totals.problems;
    lines.insert(lines.end(), totals.notes.begin(), totals.notes.end());
    const size_t shown = std::min(lines.size(), maxProblems);
    if (shown) text += "\n";
    for (size_t i = 0; i < shown; ++i) text += "\n" + lines[i];
    if (lines.size() > shown) text += "\n(and " + std::to_string(lines.size() - shown) + " more)";
    return text;
}

}  // namespace zeth
