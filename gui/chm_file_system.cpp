#include "gui/chm_file_system.h"

#include <chm_lib.h>
#include <wx/filename.h>
#include <wx/mstream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zeth {

namespace {

const char* const protocol = "chm";
const char* const systemRecordPath = "/#SYSTEM";
constexpr std::uint64_t maxObjectBytes = 64u << 20;  // far above any help page or picture

// The codes of the system record's entries that a help book needs.
enum class SystemCode : std::uint16_t { ContentsFile = 0, IndexFile = 1, DefaultTopic = 2, Title = 3 };

// One opened .chm file; closed when it goes out of scope.
class ChmArchive {
public:
    explicit ChmArchive(const std::string& path) : file(chm_open(path.c_str())) {}
    ~ChmArchive() {
        if (file != nullptr) chm_close(file);
    }
    ChmArchive(const ChmArchive&) = delete;
    ChmArchive& operator=(const ChmArchive&) = delete;

    bool isOpen() const { return file != nullptr; }

    // The bytes of the object at `path` ("/page.html"); false when there is no such object
    // or it cannot be read whole.
    bool read(const std::string& path, std::vector<unsigned char>& bytes) {
        chmUnitInfo unit{};
        if (chm_resolve_object(file, path.c_str(), &unit) != CHM_RESOLVE_SUCCESS) return false;
        if (unit.length > maxObjectBytes) return false;
        bytes.resize(unit.length);
        if (unit.length == 0) return true;
        const auto length = static_cast<LONGINT64>(unit.length);
        return chm_retrieve_object(file, &unit, bytes.data(), 0, length) == length;
    }

private:
    chmFile* file;
};

struct SystemRecord {
    std::string contentsFile, indexFile, defaultTopic, title;
};

// The system record: a 32-bit version, then entries of a 16-bit code, a 16-bit length and
// that many bytes (a text ending in a zero byte), all little-endian.
SystemRecord parseSystemRecord(const std::vector<unsigned char>& bytes) {
    SystemRecord record;
    std::size_t offset = 4;
    while (offset + 4 <= bytes.size()) {
        const unsigned code = bytes[offset] | (bytes[offset + 1] << 8);
        const std::size_t length = bytes[offset + 2] | (bytes[offset + 3] << 8);
        offset += 4;
        if (offset + length > bytes.size()) break;
        const char* text = reinterpret_cast<const char*>(bytes.data() + offset);
        std::string value(text, length);
        value = value.substr(0, value.find('\0'));
        switch (static_cast<SystemCode>(code)) {
            case SystemCode::ContentsFile: record.contentsFile = value; break;
            case SystemCode::IndexFile: record.indexFile = value; break;
            case SystemCode::DefaultTopic: record.defaultTopic = value; break;
            case SystemCode::Title: record.title = value; break;
        }
        offset += length;
    }
    return record;
}

// The project text wx's help data reads, for a file without a project of its own.
std::string projectText(const SystemRecord& record) {
    return "[OPTIONS]\n"
           "Contents file=" + record.contentsFile + "\n"
           "Index file=" + record.indexFile + "\n"
           "Default topic=" + record.defaultTopic + "\n"
           "Title=" + record.title + "\n";
}

bool endsWith(const wxString& text, const wxString& end) {
    return text.length() >= end.length() && text.Right(end.length()).Lower() == end;
}

// The local file behind the left-hand part of a location ("file:///…/x.chm" or a path).
wxString localPath(const wxString& left) {
    if (left.StartsWith("file:")) return wxFileSystem::URLToFileName(left).GetFullPath();
    return left;
}

wxFSFile* memoryFile(const std::vector<unsigned char>& bytes, const wxString& location,
                     const wxString& mimeType, const wxString& anchor, const wxDateTime& modified) {
    wxMemoryOutputStream out;
    out.Write(bytes.data(), bytes.size());
    return new wxFSFile(new wxMemoryInputStream(out), location, mimeType, anchor, modified);
}

}  // namespace

bool ChmFileSystemHandler::CanOpen(const wxString& location) {
    return GetProtocol(location) == protocol;
}

wxFSFile* ChmFileSystemHandler::OpenFile(wxFileSystem&, const wxString& location) {
    const wxString left = GetLeftLocation(location);
    const wxString right = GetRightLocation(location);
    // wx's help data asks for a cache beside the project, and sometimes for a page joined
    // onto a location that already names the .chm; neither exists.
    if (left.Contains("#") || right.Contains(".chm") || endsWith(right, ".cached")) return nullptr;

    const wxString path = localPath(left);
    if (!wxFileName::FileExists(path)) return nullptr;
    ChmArchive archive(std::string(path.fn_str()));
    if (!archive.isOpen()) return nullptr;

    std::vector<unsigned char> bytes;
    const wxDateTime modified = wxFileName(path).GetModificationTime();
    if (endsWith(right, ".hhp")) {
        if (!archive.read(systemRecordPath, bytes)) return nullptr;
        const std::string project = projectText(parseSystemRecord(bytes));
        bytes.assign(project.begin(), project.end());
        return memoryFile(bytes, location, "text/plain", GetAnchor(location), modified);
    }
    std::string objectPath(right.utf8_str());
    if (objectPath.empty() || objectPath.front() != '/') objectPath.insert(0, "/");
    if (!archive.read(objectPath, bytes)) return nullptr;
    return memoryFile(bytes, location, GetMimeTypeFromExt(right), GetAnchor(location), modified);
}

void registerChmFileSystem() {
    static bool registered = false;
    if (registered) return;
    wxFileSystem::AddHandler(new ChmFileSystemHandler);  // wx owns and deletes its handlers
    registered = true;
}

wxString chmBookLocation(const wxString& chmPath) {
    // A file: URL keeps '#' and ':' in folder names from being read as location separators.
    wxFileName file(chmPath);
    file.MakeAbsolute();
    return wxFileSystem::FileNameToURL(file) + "#" + protocol + ":/" + file.GetName() + ".hhp";
}

}  // namespace zeth
