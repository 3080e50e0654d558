// SPDX-License-Identifier: MIT
#include "browse/library_index.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <set>
#include <system_error>

#include "browse/file_digest.h"
#include "browse/media_walk.h"
#include "browse/node_panel.h"
#include "browse/node_path.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/element.h"

namespace zeth {

namespace {

std::string kindOfElement(YamahaAxkElement& element) {
    if (element.asDisk()) return "disk";
    if (element.asPartition()) return "partition";
    if (element.asVolume()) return "volume";
    if (element.asProgram()) return "program";
    if (element.asSamplebank()) return "samplebank";
    if (element.asSample()) return "sample";
    if (element.asSequence()) return "sequence";
    if (element.asWaveform()) return "waveform";
    if (element.asDirectory()) return "folder";
    if (element.asFile()) return "file";
    return "data";
}

// Headings are the volume's category folders, or an archive file's own node.
std::string kindOfNode(BrowseNode& node, bool mediumNode) {
    if (node.nodeKind == NodeText) return "text";
    if (node.element) return kindOfElement(*node.element);
    return mediumNode ? "archive" : "folder";
}

void addKeyRange(YamahaAxkSampleBase& sound, LibraryNode& entry) {
    const SampleParameterFields& fields = sound.parameters()->fields();
    entry.keyLow = fields.keyRangeLow;
    entry.keyHigh = fields.keyRangeHigh;
}

// Rate, channels, length and key range where the node's element has them.
void addSound(YamahaAxkElement& element, LibraryNode& entry) {
    if (YamahaAxkSample* sample = element.asSample()) {
        sample->load();
        entry.rate = sample->sampleRate();
        entry.channels = sample->channelCount();
        entry.frames = sample->frameCount();
        addKeyRange(*sample, entry);
    } else if (YamahaAxkSamplebank* bank = element.asSamplebank()) {
        bank->load();
        addKeyRange(*bank, entry);
    } else if (YamahaAxkWaveform* waveform = element.asWaveform()) {
        waveform->load();
        entry.rate = waveform->sampleRate();
        entry.channels = 1;
        entry.frames = waveform->frameCount();
    }
}

class NodeCollector {
public:
    explicit NodeCollector(const std::string& ofMedium) : mediumPath(ofMedium) {}

    void collect(BrowseNode& node, const std::string& path, bool mediumNode) {
        LibraryNode entry;
        entry.path = path;
        entry.kind = kindOfNode(node, mediumNode);
        // The medium's own node is named as the tree shows it, by its file.
        entry.name = node.element && !mediumNode ? node.element->name() : node.label;
        const std::string what = path.empty() ? fileNamePart(mediumPath) : path;
        note(guardDamagedData(what, [&] {
            entry.sizeText = nodeSizeText(node);
            entry.size = nodeSizeBytes(node);
            if (node.element) addSound(*node.element, entry);
            return BrowseResult::done();
        }));
        collected.push_back(std::move(entry));
        // As `ls` lists them: what a child holds that cannot be read is said with the rest.
        const Outcome<std::vector<BrowseNode*>> children = listChildren(node);
        note(children.result());
        for (BrowseNode* child : children.value) {
            const std::string label = escapeNodeLabel(child->label);
            collect(*child, path.empty() ? label : path + "/" + label, false);
        }
    }

    Outcome<std::vector<LibraryNode>> outcome() {
        if (damage.empty()) return Outcome<std::vector<LibraryNode>>(std::move(collected));
        std::string sentences;
        for (const std::string& sentence : damage) sentences += (sentences.empty() ? "" : "\n") + sentence;
        return Outcome<std::vector<LibraryNode>>(std::move(collected), BrowseResult::damaged(sentences));
    }

private:
    // Each sentence once, however many nodes it spoils.
    void note(const BrowseResult& result) {
        if (result.ok()) return;
        size_t start = 0;
        while (start < result.message.size()) {
            const size_t end = std::min(result.message.find('\n', start), result.message.size());
            const std::string sentence = result.message.substr(start, end - start);
            if (!sentence.empty() && std::find(damage.begin(), damage.end(), sentence) == damage.end())
                damage.push_back(sentence);
            start = end + 1;
        }
    }

    const std::string& mediumPath;
    std::vector<LibraryNode> collected;
    std::vector<std::string> damage;
};

// One run over the sources.
class LibraryIndexer {
public:
    explicit LibraryIndexer(LibraryDatabase& into) : library(into) {
        const std::string own = normalAbsolutePath(library.file());
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ownFiles.insert(own + suffix);
        struct stat info;
        if (stat(own.c_str(), &info) == 0) ownIdentity = fileIdentityOf(info);
    }

    LibraryIndexReport run(const std::vector<std::string>& sources, LibraryIndexProgress& progress) {
        std::vector<std::string> roots, files;
        for (const std::string& source : sources) {
            roots.push_back(normalAbsolutePath(source));
            MediaSourceWalk walked = walkMediaSource(roots.back());
            if (!walked.problems.empty()) incompleteRoots.insert(roots.back());
            for (std::string& problem : walked.problems) report.problems.push_back(std::move(problem));
            files.insert(files.end(), walked.files.begin(), walked.files.end());
        }
        progress.files = files.size();
        for (const std::string& file : files) {
            if (progress.stop) {
                report.stopped = true;
                return report;
            }
            indexFile(file);
            ++progress.looked;
        }
        dropGone(roots);
        return report;
    }

private:
    bool isOwnFile(const std::string& path, const struct stat& info) {
        return ownFiles.count(path) || (ownIdentity && fileIdentityOf(info) == *ownIdentity);
    }

    void indexFile(const std::string& path) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            report.problems.push_back(couldNotOpenMessage(path));
            return;
        }
        if (isOwnFile(path, info) || !seen.insert(path).second) return;
        LibraryMedium medium{path, uint64_t(info.st_size), modifiedNanoseconds(info), {}};
        Outcome<std::optional<LibraryMedium>> recorded = library.medium(path);
        if (!recorded.ok()) {
            report.problems.push_back(recorded.message);
            return;
        }
        if (recorded.value) {
            // A drive's size and time are its device node's, whatever disk is in it now.
            if (!S_ISBLK(info.st_mode) && recorded.value->size == medium.size &&
                recorded.value->modifiedNs == medium.modifiedNs) {
                ++report.unchanged;
                return;
            }
            if (!takeDigest(medium)) return;
            if (recorded.value->sha256 == medium.sha256) {
                keepUnchanged(medium);
                return;
            }
        }
        readMedium(medium, recorded.value.has_value());
    }

    // False, with the sentence among the problems, when the file cannot be read whole.
    bool takeDigest(LibraryMedium& medium) {
        Outcome<std::string> digest = fileSha256(medium.path);
        if (!digest.ok()) {
            report.problems.push_back(digest.message);
            return false;
        }
        medium.sha256 = digest.value;
        return true;
    }

    // Touched but the same bytes: only its new time is recorded.
    void keepUnchanged(const LibraryMedium& medium) {
        const BrowseResult updated = library.updateModified(medium.path, medium.modifiedNs);
        if (!updated.ok()) report.problems.push_back(updated.message);
        ++report.unchanged;
    }

    // A file not recorded before is hashed only once it opens as a medium: the files of a
    // folder that are none are looked at, not read whole, on every run.
    void readMedium(LibraryMedium medium, bool wasRecorded) {
        MediumOutcome opened = openMedium(medium.path);
        if (!opened.value) {
            if (wasRecorded) {
                report.problems.push_back(opened.message + "; it is no longer in the library");
                drop(medium.path);
            } else if (opened.kind == BrowseResult::Kind::Failed) {
                report.notes.push_back(opened.message + "; skipped");
                ++report.notMedia;
            } else {
                report.problems.push_back(opened.message);
            }
            return;
        }
        if (medium.sha256.empty() && !takeDigest(medium)) return;
        Outcome<std::vector<LibraryNode>> nodes = libraryNodesOf(*opened.value);
        if (!nodes.ok()) tellDamage(medium.path, nodes.message);
        const BrowseResult written = library.replaceMedium(medium, nodes.value);
        if (!written.ok()) {
            report.problems.push_back(written.message);
            return;
        }
        ++report.indexed;
    }

    void tellDamage(const std::string& path, const std::string& sentences) {
        size_t start = 0;
        while (start < sentences.size()) {
            const size_t end = std::min(sentences.find('\n', start), sentences.size());
            report.problems.push_back("'" + path + "': " + sentences.substr(start, end - start));
            start = end + 1;
        }
        report.problems.push_back("'" + path + "': what could be read is indexed");
    }

    void drop(const std::string& path) {
        const BrowseResult dropped = library.dropMedium(path);
        if (!dropped.ok()) {
            report.problems.push_back(dropped.message);
            return;
        }
        ++report.dropped;
    }

    // Media below the sources that this run did not find, and media whose file is gone.
    void dropGone(const std::vector<std::string>& roots) {
        Outcome<std::vector<LibraryMedium>> recorded = library.media();
        if (!recorded.ok()) {
            report.problems.push_back(recorded.message);
            return;
        }
        for (const LibraryMedium& medium : recorded.value) {
            if (seen.count(medium.path)) continue;
            // Below a folder walked whole, a medium not found is no longer there as one; below a
            // folder that could not be walked whole it may only not have been reached.
            const bool below = std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
                return !incompleteRoots.count(root) && liesBelow(medium.path, root);
            });
            std::error_code error;
            if (!below && std::filesystem::exists(medium.path, error)) continue;
            report.notes.push_back("'" + medium.path + "' " +
                                   (std::filesystem::exists(medium.path, error) ? "is no longer a medium of its own"
                                                                                : "is gone") +
                                   "; it is no longer in the library");
            drop(medium.path);
        }
    }

    LibraryDatabase& library;
    LibraryIndexReport report;
    std::set<std::string> seen;
    std::set<std::string> incompleteRoots;  // sources whose walk met a folder it could not read
    std::set<std::string> ownFiles;
    std::optional<FileIdentity> ownIdentity;
};

}  // namespace

const std::vector<std::string>& libraryNodeKinds() {
    static const std::vector<std::string> kinds = {"disk",   "archive",    "partition", "volume",   "folder",
                                                   "program", "samplebank", "sample",    "sequence", "waveform",
                                                   "text",   "file",       "data"};
    return kinds;
}

Outcome<std::vector<LibraryNode>> libraryNodesOf(OpenedMedium& medium) {
    NodeCollector collector(medium.path);
    collector.collect(*medium.node, "", true);
    return collector.outcome();
}

LibraryIndexReport indexLibrarySources(LibraryDatabase& library, const std::vector<std::string>& sources,
                                       LibraryIndexProgress* progress) {
    LibraryIndexProgress unwatched;
    return LibraryIndexer(library).run(sources, progress ? *progress : unwatched);
}

std::string libraryIndexSummary(const LibraryIndexReport& report) {
    return "Indexed: " + std::to_string(report.indexed) + ", unchanged: " + std::to_string(report.unchanged) +
           ", dropped: " + std::to_string(report.dropped) + ", not media: " + std::to_string(report.notMedia) +
           (report.stopped ? "; stopped before the end" : "");
}

}  // namespace zeth
