// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browse/browse_result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zeth {

// The library: an SQLite database of every node of the media indexed, to search by name.
//
// Layout (PRAGMA user_version = LibraryLayoutVersion), made in one transaction:
//   media(id INTEGER PRIMARY KEY, path TEXT UNIQUE, size, mtime_ns, sha256 TEXT)
//   nodes(id INTEGER PRIMARY KEY, medium_id -> media.id, path, kind, name, size, size_text,
//         rate, channels, frames, key_low, key_high)   -- absent values are NULL
//   node_words: FTS5 (trigram tokenizer) of each node's name and path, folded to lower case,
//         rowid = nodes.id, so that a word inside a name is found without reading every row.
//   node_pieces: FTS5 (contentless, no positions) of every piece of one and of two characters
//         of the same folded text, each spelt as the hex digits of its bytes: the words too
//         short for trigrams are found there.
// Every change of one medium (its nodes replaced, dropped) is one transaction: an index cut
// short leaves each medium as it was before or as it is now, never half of it. A library of
// layout 1 (without node_pieces) is brought up to this layout when opened.
constexpr int LibraryLayoutVersion = 2;

// A medium as the library knows it.
struct LibraryMedium {
    std::string path;  // absolute
    uint64_t size = 0;
    int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
    std::string sha256;      // lower-case hex
};

// One node of a medium. Names are as read from the medium (8-bit).
struct LibraryNode {
    std::string path;  // as `ls` and `export` take it; empty for the medium's own node
    std::string kind;  // disk, archive, partition, volume, folder, program, samplebank, sample, ...
    std::string name;
    std::optional<uint64_t> size;  // bytes
    std::string sizeText;          // as the file list's Size column shows it
    std::optional<uint32_t> rate, channels, frames;
    std::optional<int> keyLow, keyHigh;
};

// A node found, with the path of its medium.
struct LibraryHit {
    std::string mediumPath;
    LibraryNode node;
};

// What a search asks for: every word somewhere in the name or path, case-insensitively, and
// the kind when one is given.
struct LibraryQuery {
    std::vector<std::string> words;
    std::string kind;  // empty: any
    size_t limit = 0;  // at most this many hits, the first recorded; 0: every one
};

// How much the library holds.
struct LibraryTotals {
    uint64_t media = 0;
    uint64_t nodes = 0;
};

// The statement and connection handles, each owned once and finished on every exit path.
class SqliteStatement {
public:
    SqliteStatement() = default;
    explicit SqliteStatement(sqlite3_stmt* statement) : handle(statement) {}
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    sqlite3_stmt* get() const { return handle; }

private:
    sqlite3_stmt* handle = nullptr;
};

class SqliteConnection {
public:
    SqliteConnection() = default;
    explicit SqliteConnection(sqlite3* connection) : handle(connection) {}
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    sqlite3* get() const { return handle; }

private:
    sqlite3* handle = nullptr;
};

class LibraryDatabase {
public:
    enum class Access { ReadWrite, ReadOnly };
    // Opens the library at `file`; to write, it is made (with the folders above it) when
    // missing, while a library to read must be there. A file that is not a library, or one of
    // a later layout version, is refused and left as it is.
    // A library of the older layout is brought up to date when opened, which takes a while for a
    // large one; `Upgrade::Never` refuses it instead, saying that the next search or index will.
    enum class Upgrade { WhenOlder, Never };
    static Outcome<std::unique_ptr<LibraryDatabase>> open(const std::string& file, Access access,
                                                         Upgrade upgrade = Upgrade::WhenOlder);

    const std::string& file() const { return filePath; }
    // What opening did to the library besides opening it (bringing an older layout up to
    // date), in a sentence; empty when nothing.
    const std::string& openingNote() const { return upgradeNote; }
    // The medium recorded under `path`, if any.
    Outcome<std::optional<LibraryMedium>> medium(const std::string& path);
    // Every medium recorded, by path.
    Outcome<std::vector<LibraryMedium>> media();
    Outcome<LibraryTotals> totals();
    // Records the medium with exactly these nodes, in place of what was recorded of it.
    BrowseResult replaceMedium(const LibraryMedium& medium, const std::vector<LibraryNode>& nodes);
    // Records a new modification time for a medium whose contents are unchanged.
    BrowseResult updateModified(const std::string& path, int64_t modifiedNs);
    // Forgets the medium and its nodes.
    BrowseResult dropMedium(const std::string& path);
    // The nodes the query finds, by medium path and then in the order they were recorded (with a
    // limit, those recorded first, in that order).
    // Setting `stop` (from any thread) ends a search under way as cancelled.
    Outcome<std::vector<LibraryHit>> search(const LibraryQuery& query, const std::atomic<bool>* stop = nullptr);

private:
    LibraryDatabase(SqliteConnection opened, std::string path);
    BrowseResult execute(const char* sql);
    Outcome<SqliteStatement> prepare(const std::string& sql);
    BrowseResult fail(const std::string& doing);
    BrowseResult makeLayout();
    // The layout version the file has (user_version), or -1 for a database with nothing in it.
    Outcome<int> layoutVersion();
    BrowseResult checkLayout(Upgrade upgrade);
    BrowseResult upgradeFromFirstLayout();
    BrowseResult addPieces(sqlite3_stmt* insert, int64_t nodeId, const std::string& name, const std::string& path);
    BrowseResult forgetPiecesOf(int64_t mediumId);
    BrowseResult insertNodes(int64_t mediumId, const std::vector<LibraryNode>& nodes);
    BrowseResult deleteNodesOf(int64_t mediumId);
    Outcome<std::optional<int64_t>> mediumId(const std::string& path);
    BrowseResult inTransaction(const std::function<BrowseResult()>& work);

    SqliteConnection connection;
    std::string filePath;
    std::string upgradeNote;
};

// The text a node is searched in and a word searched for, folded alike: A-Z to a-z, and each
// byte from 0x80 on as the UTF-8 of the Latin-1 character it stands for.
std::string foldedSearchText(const std::string& bytes);

// $XDG_DATA_HOME/a5k-delvane/library.sqlite, or ~/.local/share/... when that is not set.
std::string defaultLibraryFile();

}  // namespace zeth
