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
#include "browse/node_panel.h"
#include "browse/node_path.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/waveform.h"
#include "disk/element.h"
#include "image/cd_sheet.h"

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

int64_t modifiedNanoseconds(const struct stat& info) {
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

std::string absolutePath(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool liesBelow(const std::string& path, const std::string& source) {
    if (path == source) return true;
    const std::string folder = source.back() == '/' ? source : source + "/";
    return path.compare(0, folder.size(), folder) == 0;
}

// A CD sheet is a short text; anything longer is not read as one.
constexpr uintmax_t MaxSheetBytes = 64 * 1024;

std::string smallFileText(const std::string& path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > MaxSheetBytes) return {};
    std::string text(size, '\0');
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file || std::fread(text.data(), 1, text.size(), file.get()) != text.size()) return {};
    return text;
}

// The files the CD sheets among `files` read (their data tracks, the CloneCD sub-channel): the
// disc is one medium, opened through its sheet, and these are not media of their own.
std::set<std::string> filesReadBySheets(const std::vector<std::string>& files) {
    std::set<std::string> read;
    for (const std::string& file : files) {
        const std::string text = smallFileText(file);
        const std::filesystem::path sheet(file);
        switch (cdSheetKindOf(text)) {
        case CdSheetKind::Cue:
            for (const std::string& named : cueSheetFileNames(text))
                read.insert((sheet.parent_path() / named).lexically_normal().string());
            break;
        case CdSheetKind::CloneCd:
            for (const char* extension : {".img", ".sub"})
                read.insert(std::filesystem::path(sheet).replace_extension(extension).string());
            break;
        case CdSheetKind::None: break;
        }
    }
    return read;
}

// One run over the sources.
class LibraryIndexer {
public:
    explicit LibraryIndexer(LibraryDatabase& into) : library(into) {
        const std::string own = absolutePath(library.file());
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ownFiles.insert(own + suffix);
        struct stat info;
        if (stat(own.c_str(), &info) == 0) ownIdentity = fileIdentityOf(info);
    }

    LibraryIndexReport run(const std::vector<std::string>& sources, LibraryIndexProgress& progress) {
        std::vector<std::string> roots, files;
        for (const std::string& source : sources) {
            roots.push_back(absolutePath(source));
            const std::vector<std::string> found = filesOf(roots.back());
            files.insert(files.end(), found.begin(), found.end());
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
    // The source itself when it is no folder; else every file below it, in name order, but
    // the data files its CD sheets read.
    std::vector<std::string> filesOf(const std::string& source) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(source, error);
        if (error) {
            report.problems.push_back("Could not open file '" + source + "': " + error.message());
            return {};
        }
        if (!std::filesystem::is_directory(status)) return {source};
        std::vector<std::string> files;
        const auto options = std::filesystem::directory_options::skip_permission_denied;
        for (auto entry = std::filesystem::recursive_directory_iterator(source, options, error);
             !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
            if (entry->is_regular_file(error)) files.push_back(entry->path().lexically_normal().string());
        }
        if (error) report.problems.push_back("Could not read the folder '" + source + "': " + error.message());
        std::sort(files.begin(), files.end());
        const std::set<std::string> readBySheets = filesReadBySheets(files);
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&](const std::string& file) { return readBySheets.count(file) > 0; }),
                    files.end());
        return files;
    }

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
        if (recorded.value && recorded.value->size == medium.size && recorded.value->modifiedNs == medium.modifiedNs) {
            ++report.unchanged;
            return;
        }
        Outcome<std::string> digest = fileSha256(path);
        if (!digest.ok()) {
            report.problems.push_back(digest.message);
            return;
        }
        medium.sha256 = digest.value;
        if (recorded.value && recorded.value->sha256 == medium.sha256) {
            keepUnchanged(medium);
            return;
        }
        readMedium(medium, recorded.value.has_value());
    }

    // Touched but the same bytes: only its new time is recorded.
    void keepUnchanged(const LibraryMedium& medium) {
        const BrowseResult updated = library.updateModified(medium.path, medium.modifiedNs);
        if (!updated.ok()) report.problems.push_back(updated.message);
        ++report.unchanged;
    }

    void readMedium(const LibraryMedium& medium, bool wasRecorded) {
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
            const bool below = std::any_of(roots.begin(), roots.end(),
                                           [&](const std::string& root) { return liesBelow(medium.path, root); });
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
