// SPDX-License-Identifier: MIT
// make-help-book: packs the help pages into the help book the window reads, a zip file holding
// the project (.hhp), its contents (.hhc) and index (.hhk) and every file they name.
//
//   make-help-book PROJECT.hhp OUT.htb
//
// The book is reproducible: the same pages give the same bytes, whoever builds them and when.
// Entries are stored uncompressed, in the project's order, with one fixed date and no owner or
// permission fields. A file the project names that is missing ends the build with its name.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Zip layout (stored entries, no extra fields).
constexpr std::uint32_t LocalHeaderSignature = 0x04034b50;
constexpr std::uint32_t CentralHeaderSignature = 0x02014b50;
constexpr std::uint32_t EndOfDirectorySignature = 0x06054b50;
constexpr std::uint16_t VersionNeeded = 10;           // 1.0: stored entries
constexpr std::uint16_t Utf8NamesFlag = 0x0800;
constexpr std::uint16_t StoredMethod = 0;
constexpr std::uint16_t FixedDosTime = 0;             // 00:00:00
constexpr std::uint16_t FixedDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01, the first zip date

struct Entry {
    std::string name;
    std::string data;
    std::uint32_t crc = 0;
    std::uint32_t offset = 0;
};

std::uint32_t crc32(const std::string& data) {
    static const std::vector<std::uint32_t> table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

void put16(std::string& out, std::uint16_t value) {
    out += char(value & 0xff);
    out += char(value >> 8);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, std::uint16_t(value & 0xffff));
    put16(out, std::uint16_t(value >> 16));
}

bool readFile(const std::string& path, std::string& data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The value of `key=` in the project's [OPTIONS], or "".
std::string projectOption(const std::string& project, const std::string& key) {
    std::istringstream lines(project);
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (line.compare(0, key.size() + 1, key + "=") == 0) return trimmed(line.substr(key.size() + 1));
    }
    return "";
}

// The lines of the project's [FILES] section.
std::vector<std::string> projectFiles(const std::string& project) {
    std::vector<std::string> files;
    std::istringstream lines(project);
    bool inFiles = false;
    for (std::string line; std::getline(lines, line);) {
        line = trimmed(line);
        if (!line.empty() && line[0] == '[') {
            inFiles = line == "[FILES]";
        } else if (inFiles && !line.empty()) {
            files.push_back(line);
        }
    }
    return files;
}

// Every page a contents or index file points at: the values of its "Local" parameters,
// without the anchor.
std::vector<std::string> sitemapPages(const std::string& sitemap) {
    std::vector<std::string> pages;
    const std::string marker = "name=\"Local\" value=\"";
    for (size_t at = sitemap.find(marker); at != std::string::npos; at = sitemap.find(marker, at)) {
        at += marker.size();
        const size_t end = sitemap.find('"', at);
        if (end == std::string::npos) break;
        const std::string page = sitemap.substr(at, end - at);
        pages.push_back(page.substr(0, page.find('#')));
    }
    return pages;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The fields a local header and its central directory record have in common, in their order.
void putSharedHeaderFields(std::string& zip, const Entry& entry) {
    put16(zip, VersionNeeded);
    put16(zip, Utf8NamesFlag);
    put16(zip, StoredMethod);
    put16(zip, FixedDosTime);
    put16(zip, FixedDosDate);
    put32(zip, entry.crc);
    put32(zip, std::uint32_t(entry.data.size()));
    put32(zip, std::uint32_t(entry.data.size()));
    put16(zip, std::uint16_t(entry.name.size()));
    put16(zip, 0);  // extra field length
}

std::string zipOf(std::vector<Entry>& entries) {
    std::string zip;
    for (Entry& entry : entries) {
        entry.crc = crc32(entry.data);
        entry.offset = std::uint32_t(zip.size());
        put32(zip, LocalHeaderSignature);
        putSharedHeaderFields(zip, entry);
        zip += entry.name;
        zip += entry.data;
    }
    const std::uint32_t directoryStart = std::uint32_t(zip.size());
    for (const Entry& entry : entries) {
        put32(zip, CentralHeaderSignature);
        put16(zip, VersionNeeded);  // made by: MS-DOS host, so no Unix permissions are implied
        putSharedHeaderFields(zip, entry);
        put16(zip, 0);  // comment length
        put16(zip, 0);  // disk number
        put16(zip, 0);  // internal attributes
        put32(zip, 0);  // external attributes
        put32(zip, entry.offset);
        zip += entry.name;
    }
    const std::uint32_t directorySize = std::uint32_t(zip.size()) - directoryStart;
    put32(zip, EndOfDirectorySignature);
    put16(zip, 0);
    put16(zip, 0);
    put16(zip, std::uint16_t(entries.size()));
    put16(zip, std::uint16_t(entries.size()));
    put32(zip, directorySize);
    put32(zip, directoryStart);
    put16(zip, 0);  // comment length
    return zip;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-help-book PROJECT.hhp OUT.htb\n");
        return 2;
    }
    const std::string projectPath = argv[1], outPath = argv[2];
    const std::string folder = folderOf(projectPath);

    std::vector<Entry> entries;
    std::set<std::string> named;
    auto add = [&](const std::string& name) {
        if (name.empty() || !named.insert(name).second) return true;
        Entry entry{name, {}};
        if (!readFile(folder + "/" + name, entry.data)) {
            std::fprintf(stderr, "make-help-book: could not read '%s/%s', named by the help project\n",
                         folder.c_str(), name.c_str());
            return false;
        }
        entries.push_back(std::move(entry));
        return true;
    };

    if (!add(fileNameOf(projectPath))) return 1;
    const std::string project = entries.front().data;
    std::vector<std::string> names;
    for (const char* key : {"Contents file", "Index file", "Default topic"}) names.push_back(projectOption(project, key));
    for (const std::string& file : projectFiles(project)) names.push_back(file);
    for (const std::string& name : names)
        if (!add(name)) return 1;
    // Pages reached only through the contents or the index go in too.
    for (const char* key : {"Contents file", "Index file"}) {
        const std::string sitemapName = projectOption(project, key);
        std::string sitemap;
        for (const Entry& entry : entries)
            if (entry.name == sitemapName) sitemap = entry.data;
        for (const std::string& page : sitemapPages(sitemap))
            if (!add(page)) return 1;
    }

    const std::string zip = zipOf(entries);
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(zip.data(), std::streamsize(zip.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make-help-book: could not write '%s'\n", outPath.c_str());
        std::remove(outPath.c_str());
        return 1;
    }
    return 0;
}
