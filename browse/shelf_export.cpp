// SPDX-License-Identifier: MIT
#include "browse/shelf_export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "browse/background_digests.h"
#include "browse/export_all.h"
#include "browse/file_digest.h"
#include "browse/media_walk.h"
#include "browse/opened_medium.h"
#include "browse/sample_export.h"
#include "image/file_image_base.h"

namespace zeth {

namespace {

namespace fs = std::filesystem;

// ---- the plan ----

std::string outputFolderOf(const std::string& file, const MediaSourceWalk& walk) {
    const fs::path path(file);
    const std::string stem = path.stem().string();
    if (!walk.folder) return stem;
    const fs::path below = path.parent_path().lexically_relative(walk.root);
    return (below.empty() || below == "." ? fs::path(stem) : below / stem).lexically_normal().string();
}

std::string uniqueFolder(const std::string& folder, std::set<std::string>& used) {
    std::string unique = folder;
    for (unsigned n = 2; used.count(unique); ++n) unique = folder + " (" + std::to_string(n) + ")";
    used.insert(unique);
    return unique;
}

std::vector<FileIdentity> identityOf(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return {};
    return {fileIdentityOf(info)};
}

// ---- files as they are now ----

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The file's size and time, its digest left empty; none when it is not there.
std::optional<RecordedFile> statFile(const std::string& path, const std::string& recordedAs) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return RecordedFile{recordedAs, uint64_t(info.st_size), modifiedNanoseconds(info), {}};
}

// Whether the file at `path` is still `recorded`: by size and time, else (or with `verify`
// always) by SHA-256. `now` is filled with what it is now, digest included where it was taken.
bool stillAsRecorded(const std::string& path, const RecordedFile& recorded, bool verify, RecordedFile& now) {
    const std::optional<RecordedFile> found = statFile(path, recorded.path);
    if (!found || found->size != recorded.size) return false;
    now = *found;
    if (!verify && found->modifiedNs == recorded.modifiedNs) {
        now.sha256 = recorded.sha256;
        return true;
    }
    if (recorded.sha256.empty()) return false;  // a file never hashed (no medium) is judged by time alone
    const Outcome<std::string> digest = fileSha256(path);
    if (!digest.ok()) return false;
    now.sha256 = digest.value;
    return now.sha256 == recorded.sha256;
}

// ---- one medium ----

// Calls the listener one at a time, from any job.
class SerialListener {
public:
    explicit SerialListener(ShelfListener& inner) : listener(inner) {}
    void fileWritten(const std::string& path) { call([&] { listener.fileWritten(path); }); }
    void problem(const std::string& sentence) { call([&] { listener.problem(sentence); }); }
    void mediumStarted(const ShelfMedium& medium) { call([&] { listener.mediumStarted(medium); }); }
    void mediumDone(const ShelfMedium& medium, const MediumRecord& record) {
        call([&] { listener.mediumDone(medium, record); });
    }
    bool keepGoing() {
        if (stopped.load()) return false;
        bool going = true;
        call([&] { going = listener.keepGoing(); });
        if (!going) stopped = true;
        return going;
    }
    bool stop() const { return stopped.load(); }

private:
    template <class Work>
    void call(const Work& work) {
        const std::lock_guard<std::mutex> hold(mutex);
        work();
    }

    ShelfListener& listener;
    std::mutex mutex;
    std::atomic<bool> stopped{false};
};

class MediumExport {
public:
    MediumExport(const ShelfMedium& ofMedium, const std::string& into, const ShelfRun& options,
                 const MediumRecord* recorded, SerialListener& tellTo)
        : medium(ofMedium), outDir(into), run(options), previous(recorded), listener(tellTo) {}

    MediumRecord perform() {
        record.output = medium.output;
        record.options = run.options;
        if (!statInputs()) return finished(ShelfStatus::Failed, true);
        if (previous && !run.force && unchanged()) return skipped();
        return exported();
    }

private:
    // The medium's file and the data files of its sheet, as they are now.
    bool statInputs() {
        const std::optional<RecordedFile> main = statFile(medium.path, medium.path);
        if (!main) {
            record.medium.path = medium.path;
            record.reasons.push_back(couldNotOpenMessage(medium.path));
            return false;
        }
        record.medium = *main;
        for (const std::string& data : filesReadBySheet(medium.path))
            if (std::optional<RecordedFile> found = statFile(data, data)) record.dataFiles.push_back(*found);
        return true;
    }

    bool inputsUnchanged() {
        if (isBlockDevice(medium.path)) return false;  // a drive's disk may be swapped at any time
        if (record.dataFiles.size() != previous->dataFiles.size()) return false;
        RecordedFile now;
        if (!stillAsRecorded(medium.path, previous->medium, run.verify, now)) return false;
        record.medium = now;
        for (size_t i = 0; i < record.dataFiles.size(); ++i) {
            const RecordedFile& before = previous->dataFiles[i];
            if (before.path != record.dataFiles[i].path || !stillAsRecorded(before.path, before, run.verify, now))
                return false;
            record.dataFiles[i] = now;
        }
        return true;
    }

    bool unchanged() {
        if (previous->retry || !(previous->options == run.options) || previous->output != medium.output) return false;
        if (!inputsUnchanged()) return false;
        std::vector<RecordedFile> files;
        for (const RecordedFile& file : previous->files) {
            RecordedFile now;
            if (!stillAsRecorded(outDir + "/" + file.path, file, run.verify, now)) return false;
            files.push_back(now);
        }
        record.files = std::move(files);
        return true;
    }

    MediumRecord skipped() {
        record.reasons = previous->reasons;
        record.samplesFound = previous->samplesFound;
        record.samplesWritten = previous->samplesWritten;
        record.result = previous->result;
        record.status = ShelfStatus::SkippedUnchanged;
        record.finishedNs = nowNanoseconds();
        return record;
    }

    MediumRecord exported() {
        // A file that cannot be opened is a failure; one that opens but holds no medium is no medium.
        if (::access(medium.path.c_str(), R_OK) != 0) {
            record.reasons.push_back(couldNotOpenMessage(medium.path));
            return finished(ShelfStatus::Failed, true);
        }
        MediumOutcome opened = openMedium(medium.path);
        if (!opened.value) {
            const bool noMedium = opened.kind == BrowseResult::Kind::Failed;
            record.reasons.push_back(opened.message);
            listener.problem(opened.message + (noMedium ? "; skipped" : ""));
            return finished(noMedium ? ShelfStatus::NotMedium : ShelfStatus::Failed, false);
        }
        // Digests are taken beside the writing: the medium's while its samples are written, each
        // file's while the next is.
        BackgroundDigests digests;
        if (!isBlockDevice(record.medium.path)) digests.add(record.medium.path);  // a drive is judged afresh anyway
        for (const RecordedFile& data : record.dataFiles) digests.add(data.path);
        const BatchExportTotals totals = writeFiles(*opened.value, digests);
        const bool hashed = takeDigests(digests.results());
        return finished(statusOf(totals), totals.failed > 0 || totals.cancelled || !hashed);
    }

    BatchExportTotals writeFiles(OpenedMedium& opened, BackgroundDigests& digests) {
        BatchExport batch(medium.path, outDir + "/" + medium.output, run.options.instruments);
        if (run.options.banks) batch.writeInstrumentsAsBanks();
        batch.gatherMedium(opened);
        for (const std::string& problem : batch.problems()) listener.problem(problem);
        BatchExportTotals totals = runBatchExport(batch, [&](size_t, const std::string&) {
            tellNewFiles(batch, digests);
            return listener.keepGoing();
        });
        tellNewFiles(batch, digests);
        for (size_t i = batch.problems().size(); i < totals.problems.size(); ++i) listener.problem(totals.problems[i]);
        for (const std::string& note : totals.notes) listener.problem(note);
        if (FileImageBase* source = opened.source()) totals.unreadableBytes = source->unreadableBytes();
        collectReasons(totals);
        return totals;
    }

    void tellNewFiles(const BatchExport& batch, BackgroundDigests& digests) {
        for (; written.size() < batch.filesWritten().size();) {
            written.push_back(batch.filesWritten()[written.size()]);
            digests.add(written.back());
            listener.fileWritten(written.back());
        }
    }

    void collectReasons(const BatchExportTotals& totals) {
        record.samplesFound = totals.gathered;
        record.samplesWritten = totals.written;
        record.reasons.insert(record.reasons.end(), totals.problems.begin(), totals.problems.end());
        record.reasons.insert(record.reasons.end(), totals.notes.begin(), totals.notes.end());
        if (totals.unreadableBytes) {
            char bytes[32];
            std::snprintf(bytes, sizeof bytes, "%" PRIu64, totals.unreadableBytes);
            const std::string sentence = std::string(bytes) + " byte(s) of '" + medium.path +
                                         "' could not be read and were written as zeros";
            record.reasons.push_back(sentence);
            listener.problem(sentence);
        }
        if (totals.cancelled) record.reasons.push_back("Stopped before every file was written");
    }

    // The medium's digests and those of the files written; false when one could not be taken
    // (its sentence among the reasons).
    bool takeDigests(const std::map<std::string, Outcome<std::string>>& taken) {
        const auto own = taken.find(record.medium.path);  // none for a drive
        bool whole = own == taken.end() || takeDigest(record.medium, own->second);
        for (RecordedFile& data : record.dataFiles) whole = takeDigest(data, taken.at(data.path)) && whole;
        const size_t prefix = outDir.size() + 1;
        for (const std::string& path : written) {
            std::optional<RecordedFile> file = statFile(path, path.substr(prefix));
            if (!file) continue;
            if (takeDigest(*file, taken.at(path))) record.files.push_back(std::move(*file));
        }
        return whole;
    }

    bool takeDigest(RecordedFile& file, const Outcome<std::string>& digest) {
        if (!digest.ok()) {
            record.reasons.push_back(digest.message);
            return false;
        }
        file.sha256 = digest.value;
        return true;
    }

    ShelfStatus statusOf(const BatchExportTotals& totals) const {
        const bool whole = totals.written == totals.gathered && totals.instrumentsWritten == totals.instrumentsGathered &&
                           totals.problems.empty() && totals.unreadableBytes == 0 && !totals.cancelled;
        if (whole) return ShelfStatus::Written;
        return record.files.empty() ? ShelfStatus::Failed : ShelfStatus::Partly;
    }

    MediumRecord finished(ShelfStatus status, bool retry) {
        record.status = status;
        record.result = status;
        record.retry = retry;
        record.finishedNs = nowNanoseconds();
        settleEarlierFiles();
        return record;
    }

    // The files of the last export that this one did not write again: a whole export removes
    // them, as no longer the medium's; any other keeps them and goes on listing them, so that a
    // later whole export still finds them. A file written now is never one of them, recorded or
    // not (its digest may have failed).
    void settleEarlierFiles() {
        if (!previous) return;
        const size_t prefix = outDir.size() + 1;
        std::set<std::string> writtenNow;
        for (const std::string& path : written) writtenNow.insert(path.substr(prefix));
        for (const RecordedFile& file : previous->files) {
            if (writtenNow.count(file.path)) continue;
            if (record.status == ShelfStatus::Written) ::unlink((outDir + "/" + file.path).c_str());
            else record.files.push_back(file);
        }
    }

    const ShelfMedium& medium;
    const std::string& outDir;
    const ShelfRun& run;
    const MediumRecord* previous;
    SerialListener& listener;
    MediumRecord record;
    std::vector<std::string> written;  // the files written, in order
};

// ---- the run ----

class ShelfJobs {
public:
    ShelfJobs(const ShelfPlan& ofPlan, const std::string& into, const ShelfRun& options, const ExportManifest& recorded,
              ShelfListener& tellTo)
        : plan(ofPlan), outDir(into), run(options), manifest(recorded), listener(tellTo),
          records(ofPlan.media.size()), done(ofPlan.media.size(), false) {}

    void runAll() {
        const unsigned count = std::max(1u, std::min<unsigned>(run.jobs, unsigned(plan.media.size())));
        std::vector<std::thread> threads;
        for (unsigned i = 1; i < count; ++i) threads.emplace_back([this] { work(); });
        work();
        for (std::thread& thread : threads) thread.join();
    }

    void fillReport(ShelfReport& report) {
        report.cancelled = listener.stop();
        for (size_t i = 0; i < plan.media.size(); ++i) {
            if (!done[i]) continue;
            report.media.push_back(plan.media[i]);
            report.records.push_back(std::move(records[i]));
        }
    }

private:
    void work() {
        for (size_t i = next++; i < plan.media.size() && !listener.stop(); i = next++) {
            const ShelfMedium& medium = plan.media[i];
            listener.mediumStarted(medium);
            const auto found = manifest.media.find(medium.path);
            const MediumRecord* previous = found == manifest.media.end() ? nullptr : &found->second;
            records[i] = MediumExport(medium, outDir, run, previous, listener).perform();
            // What was written is recorded at once, for a run stopped before its merge; a medium
            // passed over is recorded by the merge alone.
            if (records[i].status != ShelfStatus::SkippedUnchanged) record(records[i]);
            done[i] = true;
            listener.mediumDone(medium, records[i]);
        }
    }

    void record(MediumRecord& finished) {
        const BrowseResult recorded = recordExportedMedium(outDir, finished);
        if (recorded.ok()) return;
        finished.reasons.push_back(recorded.message);
        listener.problem(recorded.message);
    }

    const ShelfPlan& plan;
    const std::string& outDir;
    const ShelfRun& run;
    const ExportManifest& manifest;
    SerialListener listener;
    std::vector<MediumRecord> records;
    std::vector<char> done;  // one element per medium, each written by one job only
    std::atomic<size_t> next{0};
};

bool statusIsTrouble(ShelfStatus status) { return status == ShelfStatus::Failed || status == ShelfStatus::Partly; }

}  // namespace

ShelfPlan planShelf(const std::vector<std::string>& sources, const std::string& outDir) {
    ShelfPlan plan;
    const std::vector<FileIdentity> passOver = identityOf(outDir);
    std::set<std::string> used = {ExportManifestName, PendingRecordsFolder, ManifestLockName};
    std::set<std::string> planned;
    for (const std::string& source : sources) {
        if (!passOver.empty() && identityOf(source) == passOver) {
            plan.problems.push_back("'" + source + "' is the output folder; it is not searched for media");
            continue;
        }
        MediaSourceWalk walk = walkMediaSource(source, passOver);
        plan.problems.insert(plan.problems.end(), walk.problems.begin(), walk.problems.end());
        for (const std::string& file : walk.files) {
            if (!planned.insert(file).second) continue;  // given twice
            plan.media.push_back({file, uniqueFolder(outputFolderOf(file, walk), used), walk.folder});
        }
    }
    return plan;
}

size_t ShelfReport::count(ShelfStatus status) const {
    return size_t(std::count_if(records.begin(), records.end(),
                                [&](const MediumRecord& record) { return record.status == status; }));
}

size_t ShelfReport::countResult(ShelfStatus result) const {
    return size_t(std::count_if(records.begin(), records.end(),
                                [&](const MediumRecord& record) { return record.result == result; }));
}

bool ShelfReport::whole() const {
    if (!problems.empty() || cancelled) return false;
    for (size_t i = 0; i < records.size(); ++i) {
        if (statusIsTrouble(records[i].result)) return false;
        if (records[i].result == ShelfStatus::NotMedium && !media[i].inFolder) return false;
    }
    return true;
}

ShelfReport exportShelf(const ShelfPlan& plan, const std::string& outDir, const ShelfRun& run,
                        ShelfListener& listener) {
    ShelfReport report;
    report.problems = plan.problems;
    std::error_code error;
    fs::create_directories(outDir, error);
    if (error) {
        report.problems.push_back("Could not create '" + outDir + "': " + error.message());
        return report;
    }
    Outcome<ExportManifest> manifest = readExportManifest(outDir);
    if (!manifest.ok() && !run.force) {
        report.problems.push_back(manifest.message + "; nothing was exported (--force starts it afresh)");
        return report;
    }
    ShelfJobs jobs(plan, outDir, run, manifest.value, listener);
    jobs.runAll();
    jobs.fillReport(report);
    std::vector<MediumRecord> passedOver;
    for (const MediumRecord& record : report.records)
        if (record.status == ShelfStatus::SkippedUnchanged) passedOver.push_back(record);
    const BrowseResult merged = mergeExportManifest(outDir, passedOver, run.force);
    if (!merged.ok()) report.problems.push_back(merged.message);
    return report;
}

std::string shelfSummary(const ShelfReport& report, const std::string& outDir) {
    size_t found = 0, written = 0, before = 0;
    for (const MediumRecord& record : report.records) {
        found += record.samplesFound;
        written += record.samplesWritten;
        if (record.status == ShelfStatus::SkippedUnchanged) before += record.samplesWritten;
    }
    std::string text;
    if (report.cancelled) text += "Cancelled: the files written so far are kept, and a re-run goes on from there.\n";
    text += "Media: " + std::to_string(report.records.size()) +
            " (written: " + std::to_string(report.count(ShelfStatus::Written)) +
            ", partly written: " + std::to_string(report.count(ShelfStatus::Partly)) +
            ", failed: " + std::to_string(report.count(ShelfStatus::Failed)) +
            ", unchanged: " + std::to_string(report.count(ShelfStatus::SkippedUnchanged)) +
            ", not media: " + std::to_string(report.count(ShelfStatus::NotMedium)) + ")\n";
    text += "Samples: " + std::to_string(written) + " of " + std::to_string(found) + " written";
    if (before) text += " (" + std::to_string(before) + " of them by an earlier run)";
    text += ", to '" + outDir + "'";
    for (const std::string& problem : report.problems) text += "\n" + problem;
    return text;
}

}  // namespace zeth
