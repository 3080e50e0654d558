// SPDX-License-Identifier: MIT
#include "browse/export_manifest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "browse/file_digest.h"
#include "browse/output_guard.h"
#include "browse/text_encoding.h"
#include "image/medium_files.h"

namespace zeth {

namespace {

using Json = nlohmann::ordered_json;

struct StatusName {
    ShelfStatus status;
    const char* name;
};
constexpr StatusName StatusNames[] = {
    {ShelfStatus::Written, "written"},
    {ShelfStatus::Partly, "partly"},
    {ShelfStatus::Failed, "failed"},
    {ShelfStatus::SkippedUnchanged, "skipped-unchanged"},
    {ShelfStatus::NotMedium, "skipped-not-media"},
};

std::string hexOfBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

std::string bytesOfHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// A path is a JSON string when it is UTF-8; else it is shown with each byte as a Latin-1
// character, and its exact bytes are kept in hex beside it.
void putPath(Json& object, const std::string& path) {
    if (isUtf8(path)) {
        object["path"] = path;
        return;
    }
    object["path"] = utf8OrLatin1(path);
    object["path_bytes"] = hexOfBytes(path);
}

std::string pathOf(const Json& object) {
    if (object.contains("path_bytes")) return bytesOfHex(object.at("path_bytes").get<std::string>());
    return object.at("path").get<std::string>();
}

Json jsonOfFile(const RecordedFile& file) {
    Json object = Json::object();
    putPath(object, file.path);
    object["size"] = file.size;
    object["mtime"] = file.modifiedNs;
    object["sha256"] = file.sha256;
    return object;
}

RecordedFile fileOfJson(const Json& object) {
    return {pathOf(object), object.at("size").get<uint64_t>(), object.at("mtime").get<int64_t>(),
            object.at("sha256").get<std::string>()};
}

Json jsonOfFiles(const std::vector<RecordedFile>& files) {
    Json list = Json::array();
    for (const RecordedFile& file : files) list.push_back(jsonOfFile(file));
    return list;
}

std::vector<RecordedFile> filesOfJson(const Json& list) {
    std::vector<RecordedFile> files;
    for (const Json& object : list) files.push_back(fileOfJson(object));
    return files;
}

Json jsonOfOptions(const ShelfOptions& options) {
    const InstrumentFormatInfo* info = nullptr;
    for (const InstrumentFormatInfo& format : instrumentFormats())
        if (options.instruments == format.format) info = &format;
    return {{"instruments", info ? Json(info->name) : Json(nullptr)}, {"bank", options.banks}};
}

ShelfOptions optionsOfJson(const Json& object) {
    ShelfOptions options;
    const Json& instruments = object.at("instruments");
    if (!instruments.is_null()) {
        options.instruments = instrumentFormatNamed(instruments.get<std::string>());
        if (!options.instruments) throw std::runtime_error("unknown instrument format");
    }
    options.banks = object.at("bank").get<bool>();
    return options;
}

ShelfStatus statusOfJson(const Json& value) {
    const std::optional<ShelfStatus> status = shelfStatusNamed(value.get<std::string>());
    if (!status) throw std::runtime_error("unknown status '" + value.get<std::string>() + "'");
    return *status;
}

Json jsonOfRecord(const MediumRecord& record) {
    Json object = jsonOfFile(record.medium);
    object["data_files"] = jsonOfFiles(record.dataFiles);
    Json output = Json::object();
    putPath(output, record.output);
    object["output"] = output;
    object["options"] = jsonOfOptions(record.options);
    object["status"] = shelfStatusName(record.status);
    object["result"] = shelfStatusName(record.result);
    object["reasons"] = record.reasons;
    object["samples"] = {{"found", record.samplesFound}, {"written", record.samplesWritten}};
    object["retry"] = record.retry;
    object["finished"] = record.finishedNs;
    object["files"] = jsonOfFiles(record.files);
    return object;
}

MediumRecord recordOfJson(const Json& object) {
    MediumRecord record;
    record.medium = fileOfJson(object);
    record.dataFiles = filesOfJson(object.at("data_files"));
    record.output = pathOf(object.at("output"));
    record.options = optionsOfJson(object.at("options"));
    record.status = statusOfJson(object.at("status"));
    record.result = statusOfJson(object.at("result"));
    record.reasons = object.at("reasons").get<std::vector<std::string>>();
    record.samplesFound = object.at("samples").at("found").get<size_t>();
    record.samplesWritten = object.at("samples").at("written").get<size_t>();
    record.retry = object.at("retry").get<bool>();
    record.finishedNs = object.at("finished").get<int64_t>();
    record.files = filesOfJson(object.at("files"));
    return record;
}

std::string manifestPath(const std::string& outDir) { return outDir + "/" + ExportManifestName; }
std::string pendingFolder(const std::string& outDir) { return outDir + "/" + PendingRecordsFolder; }

Outcome<std::string> fileText(const std::string& path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return BrowseResult::failed("Could not read file '" + path + "': " + std::strerror(errno));
    std::string text;
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    if (std::ferror(file.get())) return BrowseResult::failed("Could not read file '" + path + "': " + std::strerror(errno));
    return Outcome<std::string>(std::move(text));
}

BrowseResult writeText(const std::string& path, const std::string& text) {
    Outcome<std::unique_ptr<StagedOutput>> output = openOutput(path);
    if (!output.ok()) return output.result();
    const char* bytes = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t wrote = ::write(output.value->descriptor(), bytes, left);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return BrowseResult::failed(couldNotWriteMessage(path, errno));
        bytes += wrote;
        left -= size_t(wrote);
    }
    return commitOutput(*output.value);
}

// Lays `from` over `into`: the newer record of each medium wins.
void layOver(ExportManifest& into, ExportManifest from) {
    for (auto& [path, record] : from.media) {
        auto found = into.media.find(path);
        if (found == into.media.end() || found->second.finishedNs <= record.finishedNs)
            into.media[path] = std::move(record);
    }
}

// A record written on its own, with the identity of its file when read, so that a merge removes
// only the very file it merged.
struct PendingRecord {
    std::string path;
    FileIdentity identity;
};

Outcome<ExportManifest> readPending(const std::string& outDir, std::vector<PendingRecord>* read) {
    ExportManifest pending;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(pendingFolder(outDir), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string path = entry->path().string();
        if (entry->path().extension() != ".json") continue;  // a record being staged
        struct stat info;
        if (stat(path.c_str(), &info) != 0) continue;  // merged meanwhile by another run
        Outcome<std::string> text = fileText(path);
        if (!text.ok()) continue;
        Outcome<ExportManifest> parsed = parseExportManifest(text.value, path);
        if (!parsed.ok()) return parsed.result();
        layOver(pending, std::move(parsed.value));
        if (read) read->push_back({path, fileIdentityOf(info)});
    }
    return Outcome<ExportManifest>(std::move(pending));
}

Outcome<ExportManifest> readMain(const std::string& outDir) {
    const std::string path = manifestPath(outDir);
    std::error_code error;
    if (!std::filesystem::exists(path, error)) return Outcome<ExportManifest>(ExportManifest{});
    Outcome<std::string> text = fileText(path);
    if (!text.ok()) return text.result();
    return parseExportManifest(text.value, path);
}

// An exclusive lock on OUTDIR's lock file for as long as it lives.
class ManifestLock {
public:
    explicit ManifestLock(const std::string& outDir) : path(outDir + "/" + ManifestLockName) {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                ::close(fd);
                fd = -1;
                return;
            }
    }
    ~ManifestLock() {
        if (fd >= 0) ::close(fd);  // closing releases the lock
    }
    ManifestLock(const ManifestLock&) = delete;
    ManifestLock& operator=(const ManifestLock&) = delete;

    bool held() const { return fd >= 0; }
    std::string problem() const { return "Could not lock '" + path + "': " + std::strerror(errno); }

private:
    std::string path;
    int fd = -1;
};

}  // namespace

const char* shelfStatusName(ShelfStatus status) {
    for (const StatusName& entry : StatusNames)
        if (entry.status == status) return entry.name;
    return "failed";
}

std::optional<ShelfStatus> shelfStatusNamed(const std::string& name) {
    for (const StatusName& entry : StatusNames)
        if (name == entry.name) return entry.status;
    return std::nullopt;
}

bool RecordedFile::operator==(const RecordedFile& other) const {
    return path == other.path && size == other.size && modifiedNs == other.modifiedNs && sha256 == other.sha256;
}

std::string exportManifestText(const ExportManifest& manifest) {
    Json media = Json::array();
    for (const auto& entry : manifest.media) media.push_back(jsonOfRecord(entry.second));
    const Json document = {{"version", ExportManifestVersion}, {"media", media}};
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Outcome<ExportManifest> parseExportManifest(const std::string& text, const std::string& path) {
    const std::string failure = "The manifest '" + path + "' cannot be read: ";
    try {
        const Json document = Json::parse(text);
        const int version = document.at("version").get<int>();
        if (version != ExportManifestVersion)
            return BrowseResult::failed(failure + "it is of version " + std::to_string(version) +
                                        ", and this program reads version " + std::to_string(ExportManifestVersion));
        ExportManifest manifest;
        for (const Json& object : document.at("media")) {
            MediumRecord record = recordOfJson(object);
            manifest.media[record.medium.path] = std::move(record);
        }
        return Outcome<ExportManifest>(std::move(manifest));
    } catch (const std::exception& error) {
        return BrowseResult::failed(failure + error.what());
    }
}

Outcome<ExportManifest> readExportManifest(const std::string& outDir) {
    Outcome<ExportManifest> manifest = readMain(outDir);
    if (!manifest.ok()) return manifest;
    Outcome<ExportManifest> pending = readPending(outDir, nullptr);
    if (!pending.ok()) return pending;
    layOver(manifest.value, std::move(pending.value));
    return manifest;
}

BrowseResult recordExportedMedium(const std::string& outDir, const MediumRecord& record) {
    // Under the lock: a merge removes the records it has read, and the folder once empty.
    const ManifestLock lock(outDir);
    if (!lock.held()) return BrowseResult::failed(lock.problem());
    const std::string folder = pendingFolder(outDir);
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return BrowseResult::failed("Could not create '" + folder + "': " + std::strerror(errno));
    ExportManifest one;
    one.media[record.medium.path] = record;
    return writeText(folder + "/" + textSha256(record.medium.path) + ".json", exportManifestText(one));
}

BrowseResult mergeExportManifest(const std::string& outDir, const std::vector<MediumRecord>& held,
                                 bool overUnreadable) {
    const ManifestLock lock(outDir);
    if (!lock.held()) return BrowseResult::failed(lock.problem());
    Outcome<ExportManifest> manifest = readMain(outDir);
    if (!manifest.ok() && !overUnreadable) return manifest.result();
    ExportManifest kept;
    for (const MediumRecord& record : held) kept.media[record.medium.path] = record;
    layOver(manifest.value, std::move(kept));
    std::vector<PendingRecord> merged;
    Outcome<ExportManifest> pending = readPending(outDir, &merged);
    if (!pending.ok()) return pending.result();
    layOver(manifest.value, std::move(pending.value));
    const BrowseResult written = writeText(manifestPath(outDir), exportManifestText(manifest.value));
    if (!written.ok()) return written;
    for (const PendingRecord& record : merged) {
        struct stat info;
        if (stat(record.path.c_str(), &info) == 0 && fileIdentityOf(info) == record.identity)
            ::unlink(record.path.c_str());
    }
    ::rmdir(pendingFolder(outDir).c_str());  // when empty
    return BrowseResult::done();
}

}  // namespace zeth
