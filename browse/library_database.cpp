// SPDX-License-Identifier: MIT
#include "browse/library_database.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

namespace zeth {

namespace {

// How long a reader or writer waits for another's lock before it gives up.
constexpr int LockWaitMilliseconds = 5000;

}  // namespace

// Finalizing a null handle does nothing, so an empty or moved-from statement can be destroyed like
// a full one.
SqliteStatement::~SqliteStatement() { sqlite3_finalize(handle); }
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
// The statement held so far is finalized before the other's is taken over; the self check keeps `a
// = std::move(a)` from finalizing the very handle it is about to keep.
SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(handle);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

// sqlite3_close() refuses to close while a statement of the connection is still unfinalized, so
// each SqliteStatement has to be gone before its connection. Here the statements are locals of the
// methods that prepare them, which keeps that order.
SqliteConnection::~SqliteConnection() { sqlite3_close(handle); }
SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)) {}
// upgradeFromFirstLayout() relies on this to swap a read-only connection for a writable one: the
// old handle is closed, then the new one taken. No statement of the old connection may be alive at
// that moment.
SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        sqlite3_close(handle);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

namespace {

// The trigram index compares case-sensitively because its text and the words searched for both
// went through foldedSearchText() first. The index on medium_id serves the lookups and deletes of
// one medium's nodes.
const char* const LayoutStatements =
    "CREATE TABLE media(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL);"
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, medium_id INTEGER NOT NULL REFERENCES media(id),"
    " path TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, size INTEGER, size_text TEXT NOT NULL,"
    " rate INTEGER, channels INTEGER, frames INTEGER, key_low INTEGER, key_high INTEGER);"
    "CREATE INDEX nodes_of_medium ON nodes(medium_id);"
    "CREATE VIRTUAL TABLE node_words USING fts5(words, tokenize = 'trigram case_sensitive 1');";

// What the second layout adds to the first.
const char* const PiecesTable =
    "CREATE VIRTUAL TABLE node_pieces USING fts5(pieces, tokenize = 'ascii', content = '', detail = none);";

// Databases with this version have all the tables of LayoutStatements but no node_pieces;
// checkLayout() sends them to the upgrade.
constexpr int FirstLayoutVersion = 1;
// Kept apart from 0, because SQLite reports user_version 0 for a foreign database too, and that
// one must be refused rather than filled with tables.
constexpr int EmptyDatabase = -1;  // what layoutVersion() says of a database with nothing in it

// The trigram index finds words of three characters and more; the pieces index the shorter ones.
constexpr size_t IndexedWordCharacters = 3;

// hitOfRow() reads these columns by position, and NodeIdColumn counts on the id being last: a
// column added or moved here has to be changed in both.
const char* const HitColumns =
    "SELECT media.path, nodes.path, nodes.kind, nodes.name, nodes.size, nodes.size_text, nodes.rate,"
    " nodes.channels, nodes.frames, nodes.key_low, nodes.key_high, nodes.id";
// Counted from 0, as the sqlite3_column functions do: the twelfth column, nodes.id.
constexpr int NodeIdColumn = 11;
// Both index tables use the node's id as their rowid, so a row found in either leads straight to
// its node and from there to its medium.
const char* const ByWords =
    " FROM node_words JOIN nodes ON nodes.id = node_words.rowid JOIN media ON media.id = nodes.medium_id";
const char* const ByPieces =
    " FROM node_pieces JOIN nodes ON nodes.id = node_pieces.rowid JOIN media ON media.id = nodes.medium_id";

// In UTF-8 each byte after the first of a character has the form 10xxxxxx. Of the two bytes C3 A9,
// C3 & C0 gives C0 and starts a character, while A9 & C0 gives 80 and continues it.
bool startsCharacter(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Characters are counted, not bytes, since the trigram tokenizer works on characters: the folded
// bytes C3 A9 62 are three bytes but two characters, too short for it.
size_t characterCount(const std::string& utf8) {
    size_t count = 0;
    for (unsigned char c : utf8) count += startsCharacter(c);
    return count;
}

// Hex turns each piece into a single token of letters and digits, so that a space or a punctuation
// mark, which the tokenizer would take as a separator, can be searched for as well: a space
// becomes 20, "a-" becomes 612d.
std::string hexOf(const std::string& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += Digits[c >> 4];
        hex += Digits[c & 0xF];
    }
    return hex;
}

// Every piece of one and of two characters of the folded text, each once, in hex, joined by
// spaces: the text the pieces index is given for a node (and given again to forget it).
std::string piecesText(const std::string& folded) {
    // Offsets at which characters begin, so that no piece cuts a character in two.
    std::vector<size_t> starts;
    for (size_t i = 0; i < folded.size(); ++i)
        if (startsCharacter(static_cast<unsigned char>(folded[i]))) starts.push_back(i);
    // The end of the text closes the last character. An empty text has this one entry only and
    // yields no pieces.
    starts.push_back(folded.size());
    std::vector<std::string> pieces;
    // For "abc" the starts are 0, 1, 2, 3: the first two rounds give "a", "ab", "b" and "bc", the
    // last only "c", as no second character follows. The result is "61 6162 62 6263 63".
    for (size_t c = 0; c + 1 < starts.size(); ++c) {
        pieces.push_back(folded.substr(starts[c], starts[c + 1] - starts[c]));
        if (c + 2 < starts.size()) pieces.push_back(folded.substr(starts[c], starts[c + 2] - starts[c]));
    }
    // unique() drops only neighbours that are equal, hence the sort: "aa" gives a, aa, a, then a,
    // a, aa, and ends as "61 6161".
    std::sort(pieces.begin(), pieces.end());
    pieces.erase(std::unique(pieces.begin(), pieces.end()), pieces.end());
    std::string text;
    for (const std::string& piece : pieces) text += (text.empty() ? "" : " ") + hexOf(piece);
    return text;
}

// The one source of text for both indexes: name "KICK" with path "Drums/KICK" gives
// "kick\ndrums/kick". The line break keeps a word from matching across the end of the name and the
// start of the path.
std::string nodeSearchText(const std::string& name, const std::string& path) {
    return foldedSearchText(name + "\n" + path);
}

// A word as an FTS5 string: in double quotes, its own double quotes doubled.
std::string quotedForMatch(const std::string& word) {
    // Inside quotes FTS5 reads no operators, so a word such as and* or a-b is looked for
    // literally; a"b becomes "a""b".
    std::string quoted = "\"";
    for (char c : word) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// NULL comes back as an empty string. The text is asked for before its byte count, because the
// first call may convert the value and the count must be that of the converted text; with the
// count, embedded zero bytes are kept too.
std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? std::string(reinterpret_cast<const char*>(text), size_t(sqlite3_column_bytes(statement, column)))
                : std::string();
}

// NULL becomes an empty optional, so a value that is absent stays distinct from a recorded 0.
template <class Number>
std::optional<Number> columnNumber(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    return Number(sqlite3_column_int64(statement, column));
}

// SQLITE_TRANSIENT has SQLite copy the text at once, so a caller may pass a temporary, as
// addPieces() does.
void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// The counterpart of columnNumber(): an empty optional is stored as NULL. An unsigned 64-bit value
// passes through SQLite's signed integer and is cast back on reading, which restores it.
template <class Number>
void bindNumber(sqlite3_stmt* statement, int index, const std::optional<Number>& value) {
    if (value)
        sqlite3_bind_int64(statement, index, sqlite3_int64(*value));
    else
        sqlite3_bind_null(statement, index);
}

// The positions are those of HitColumns. The text is copied out, so the hit stays valid after the
// statement moves to its next row. The node's id is not part of a hit; search() reads it
// separately.
LibraryHit hitOfRow(sqlite3_stmt* row) {
    LibraryHit hit;
    hit.mediumPath = columnText(row, 0);
    LibraryNode& node = hit.node;
    node.path = columnText(row, 1);
    node.kind = columnText(row, 2);
    node.name = columnText(row, 3);
    node.size = columnNumber<uint64_t>(row, 4);
    node.sizeText = columnText(row, 5);
    node.rate = columnNumber<uint32_t>(row, 6);
    node.channels = columnNumber<uint32_t>(row, 7);
    node.frames = columnNumber<uint32_t>(row, 8);
    node.keyLow = columnNumber<int>(row, 9);
    node.keyHigh = columnNumber<int>(row, 10);
    return hit;
}

// The words of a query, folded: those the trigram index finds as one MATCH expression, and
// the shorter ones, as they are and as one MATCH expression of the pieces index.
struct SearchTerms {
    std::string match;
    // Needed when the trigram index leads: each of these is then looked for with instr() in the
    // text of the rows it gives. `piecesMatch` holds the same words for the case without a long
    // one.
    std::vector<std::string> shortWords;
    std::string piecesMatch;
};

// The words "Kick", "BD" and "1" give match "kick" (in its quotes), short words bd and 1, and
// pieces match 6264 AND 31. Joined by AND, the words may stand anywhere and in any order.
SearchTerms searchTermsOf(const LibraryQuery& query) {
    SearchTerms terms;
    for (const std::string& word : query.words) {
        const std::string folded = foldedSearchText(word);
        // An empty word sets no condition. A query left with no words and no kind therefore finds
        // every node, up to its limit.
        if (folded.empty()) continue;
        // Measured after folding, which is the form the indexes hold.
        if (characterCount(folded) < IndexedWordCharacters) {
            terms.shortWords.push_back(folded);
            // Hex digits need no quotes in a MATCH expression, and being lower case they can't be
            // read as AND, OR or NOT. A short word is always a whole piece, so it is found as an
            // exact token: bd as 6264.
            terms.piecesMatch += (terms.piecesMatch.empty() ? "" : " AND ") + hexOf(folded);
        } else {
            terms.match += (terms.match.empty() ? "" : " AND ") + quotedForMatch(folded);
        }
    }
    return terms;
}

// The trigram index leads when there is a long word: the rows it gives are few, and the short
// words are looked for in their text. Without one, the pieces index finds every word.
bool piecesLead(const SearchTerms& terms) { return terms.match.empty() && !terms.piecesMatch.empty(); }

// The placeholders are unnamed and numbered from left to right, so bindSearchTerms() must bind in
// just the order the conditions are added here. For "kick", "bd" and the kind "sample" they are:
// node_words MATCH ?, instr(node_words.words, ?) > 0, nodes.kind = ?.
std::string searchSql(const SearchTerms& terms, const LibraryQuery& query) {
    std::vector<std::string> conditions;
    if (piecesLead(terms)) {
        conditions.push_back("node_pieces MATCH ?");
    } else {
        // Without any word neither index gets a MATCH: node_words is then read from end to end and
        // the kind, if given, picks the rows.
        if (!terms.match.empty()) conditions.push_back("node_words MATCH ?");
        for (size_t i = 0; i < terms.shortWords.size(); ++i) conditions.push_back("instr(node_words.words, ?) > 0");
    }
    if (!query.kind.empty()) conditions.push_back("nodes.kind = ?");
    std::string sql = std::string(HitColumns) + (piecesLead(terms) ? ByPieces : ByWords);
    for (size_t i = 0; i < conditions.size(); ++i) sql += (i ? " AND " : " WHERE ") + conditions[i];
    // The index gives its rows in the order recorded: a limit takes the first so many at once,
    // without reading every row found. The rows are put in order as they are read.
    if (query.limit)
        sql += std::string(" ORDER BY ") + (piecesLead(terms) ? "node_pieces" : "node_words") + ".rowid LIMIT " +
               std::to_string(query.limit);
    return sql;
}

// Follows the branches of searchSql() one by one; a condition added there needs its value bound
// here at the same place.
void bindSearchTerms(sqlite3_stmt* statement, const SearchTerms& terms, const std::string& kind) {
    int index = 1;
    if (piecesLead(terms)) {
        bindText(statement, index++, terms.piecesMatch);
    } else {
        if (!terms.match.empty()) bindText(statement, index++, terms.match);
        for (const std::string& word : terms.shortWords) bindText(statement, index++, word);
    }
    if (!kind.empty()) bindText(statement, index++, kind);
}

// By medium path, and on each medium in the order its nodes were recorded (by their ids).
std::vector<LibraryHit> inRecordedOrder(std::vector<std::pair<int64_t, LibraryHit>> found) {
    // Paths are compared byte by byte. Node ids are unique, so no two entries tie and the order is
    // the same on each run.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const int paths = a.second.mediumPath.compare(b.second.mediumPath);
        return paths != 0 ? paths < 0 : a.first < b.first;
    });
    std::vector<LibraryHit> hits;
    hits.reserve(found.size());
    for (auto& [id, hit] : found) hits.push_back(std::move(hit));
    return hits;
}

// While it lives, a statement of the connection ends as interrupted once `stop` is set.
class InterruptOnStop {
public:
    // Without a flag no handler is set and the statement runs to its end. SQLite keeps one
    // progress handler per connection, so only one of these may live on a connection at a time,
    // and the flag must outlive it.
    InterruptOnStop(sqlite3* connection, const std::atomic<bool>* stop) : handle(connection) {
        if (stop)
            sqlite3_progress_handler(handle, StepsBetweenLooks, &InterruptOnStop::stopped,
                                     const_cast<std::atomic<bool>*>(stop));
    }
    // The handler holds a bare pointer to the caller's flag; left in place, it would be called by
    // later statements, when that flag may no longer exist.
    ~InterruptOnStop() { sqlite3_progress_handler(handle, 0, nullptr, nullptr); }
    // A copy's destructor would take the handler away while the first object still counts on it.
    InterruptOnStop(const InterruptOnStop&) = delete;
    InterruptOnStop& operator=(const InterruptOnStop&) = delete;

private:
    // Counted in steps of SQLite's virtual machine: a smaller number notices the stop sooner but
    // calls the handler more often.
    static constexpr int StepsBetweenLooks = 1000;
    // A return value other than 0 makes the running sqlite3_step() end with SQLITE_INTERRUPT,
    // which search() reports as cancelled. The flag is atomic, so another thread may set it
    // meanwhile.
    static int stopped(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }
    sqlite3* handle;
};

// The numbers are the placeholders ?1 to ?11 of the INSERT in insertNodes(), whose column list has
// to keep this order.
void bindNode(sqlite3_stmt* row, int64_t mediumId, const LibraryNode& node) {
    sqlite3_bind_int64(row, 1, mediumId);
    bindText(row, 2, node.path);
    bindText(row, 3, node.kind);
    bindText(row, 4, node.name);
    bindNumber(row, 5, node.size);
    bindText(row, 6, node.sizeText);
    bindNumber(row, 7, node.rate);
    bindNumber(row, 8, node.channels);
    bindNumber(row, 9, node.frames);
    bindNumber(row, 10, node.keyLow);
    bindNumber(row, 11, node.keyHigh);
}

// Expects the columns path, size, mtime_ns, sha256, in the order of LibraryMedium's fields;
// medium() and media() both select them so.
LibraryMedium mediumOfRow(sqlite3_stmt* row) {
    return {columnText(row, 0), uint64_t(sqlite3_column_int64(row, 1)), sqlite3_column_int64(row, 2),
            columnText(row, 3)};
}

// A bare file name such as "library.sqlite" has no parent folder and needs nothing made. Folders
// that exist already are no error, which is why the error code is looked at and not the return
// value.
BrowseResult makeParentFolder(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    if (folder.empty()) return BrowseResult::done();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return BrowseResult::failed("Could not make the folder '" + folder.string() + "': " + error.message());
    return BrowseResult::done();
}

}  // namespace

// The result is valid UTF-8, which characterCount() and the tokenizers build on. It must be
// applied just once: a second pass would take each byte of a two-byte character for a character of
// its own and widen it again. Only A-Z change case; letters above 0x7F keep theirs.
std::string foldedSearchText(const std::string& bytes) {
    std::string folded;
    folded.reserve(bytes.size());
    for (char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z') {
            folded += char(byte - 'A' + 'a');
        } else if (byte >= 0x80) {
            // The upper two bits go into the first byte and the lower six into the second: E9
            // gives C0 | 3 = C3 and 80 | 29 = A9.
            folded += char(0xC0 | (byte >> 6));
            folded += char(0x80 | (byte & 0x3F));
        } else {
            folded += c;
        }
    }
    return folded;
}

// A variable that is set but empty counts as not set. With HOME missing as well, the path starts
// at /.local/share.
std::string defaultLibraryFile() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    std::string folder;
    if (dataHome && *dataHome) {
        folder = dataHome;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home ? home : "") + "/.local/share";
    }
    return folder + "/a5k-delvane/library.sqlite";
}

// Takes over an open connection without looking at the database; open() runs checkLayout() before
// it hands the object out.
LibraryDatabase::LibraryDatabase(SqliteConnection opened, std::string path)
    : connection(std::move(opened)), filePath(std::move(path)) {}

namespace {

// SQLite usually gives a handle even when opening fails, and that one has to be closed too, so it
// is owned before the status is looked at. The message is read while the handle is still open;
// with no handle at all, the status code supplies it.
Outcome<SqliteConnection> connectTo(const std::string& file, int flags) {
    sqlite3* handle = nullptr;
    const int status = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    SqliteConnection owned(handle);
    if (status != SQLITE_OK)
        return BrowseResult::failed("Could not open the library '" + file + "': " +
                                    (handle ? sqlite3_errmsg(handle) : sqlite3_errstr(status)));
    // Set on each connection made here, so the one an upgrade opens waits for locks in the same
    // way.
    sqlite3_busy_timeout(handle, LockWaitMilliseconds);
    return Outcome<SqliteConnection>(std::move(owned));
}

}  // namespace

// Missing files and folders are dealt with first, then the connection is made, then the layout
// checked. Any failure returns before the library is handed out, and what was opened is closed by
// its owner.
Outcome<std::unique_ptr<LibraryDatabase>> LibraryDatabase::open(const std::string& file, Access access,
                                                                 Upgrade upgrade) {
    if (access == Access::ReadOnly && !std::filesystem::exists(file))
        return BrowseResult::failed("No library at '" + file + "': 'index' makes one");
    if (access == Access::ReadWrite) {
        const BrowseResult folder = makeParentFolder(file);
        if (!folder.ok()) return folder;
    }
    // Only writing may create the file; SQLite would not make the folders above it, hence
    // makeParentFolder() before.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    Outcome<SqliteConnection> connected = connectTo(file, flags);
    if (!connected.ok()) return connected.result();
    std::unique_ptr<LibraryDatabase> library(new LibraryDatabase(std::move(connected.value), file));
    // SQLite reads the file only at the first statement, so one that is no database at all is
    // noticed here and not when connecting.
    const BrowseResult layout = library->checkLayout(upgrade);
    if (!layout.ok()) return layout;
    return Outcome<std::unique_ptr<LibraryDatabase>>(std::move(library));
}

// sqlite3_errmsg() speaks of the latest call on the connection, so this has to be called right
// after the one that failed. In `return fail(...)` the message is built before the local
// statements are finalized.
BrowseResult LibraryDatabase::fail(const std::string& doing) {
    return BrowseResult::failed("Could not " + doing + " the library '" + filePath + "': " +
                                sqlite3_errmsg(connection.get()));
}

// Runs several statements separated by semicolons, as LayoutStatements needs, and stops at the
// first that fails. For SQL without values to bind or rows to read.
BrowseResult LibraryDatabase::execute(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(connection.get(), sql, nullptr, nullptr, &error) == SQLITE_OK) return BrowseResult::done();
    // The message is SQLite's own memory: it is copied before sqlite3_free() releases it.
    const std::string sentence = error ? error : "unknown error";
    sqlite3_free(error);
    return BrowseResult::failed("Could not use the library '" + filePath + "': " + sentence);
}

// Compiles a single statement. When that fails SQLite leaves the pointer null, so there is nothing
// to finalize. Tables named in the SQL must exist already.
Outcome<SqliteStatement> LibraryDatabase::prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(connection.get(), sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        return fail("read");
    return Outcome<SqliteStatement>(SqliteStatement(statement));
}

// IMMEDIATE takes the write lock at the start, so what `work` reads can't be changed by another
// writer before it writes, and waiting for the lock happens here and not halfway. `work` must not
// call this again, since SQLite doesn't nest BEGIN.
BrowseResult LibraryDatabase::inTransaction(const std::function<BrowseResult()>& work) {
    BrowseResult begun = execute("BEGIN IMMEDIATE");
    if (!begun.ok()) return begun;
    BrowseResult result = work();
    if (result.ok()) result = execute("COMMIT");
    // Also reached when COMMIT itself fails. The outcome of the rollback is dropped so that the
    // caller sees the first error.
    if (!result.ok()) execute("ROLLBACK");
    return result;
}

BrowseResult LibraryDatabase::makeLayout() {
    return inTransaction([this] {
        BrowseResult made = execute(LayoutStatements);
        if (made.ok()) made = execute(PiecesTable);
        if (!made.ok()) return made;
        return execute(("PRAGMA user_version = " + std::to_string(LibraryLayoutVersion)).c_str());
    });
}

// One query reads both the version and the number of schema entries, so the two belong to the same
// state of the file.
Outcome<int> LibraryDatabase::layoutVersion() {
    Outcome<SqliteStatement> version = prepare("SELECT (SELECT user_version FROM pragma_user_version),"
                                               " (SELECT count(*) FROM sqlite_master)");
    if (!version.ok()) return version.result();
    if (sqlite3_step(version.value.get()) != SQLITE_ROW) return fail("read");
    const int found = sqlite3_column_int(version.value.get(), 0);
    // Version 0 with no schema entries is a new file; version 0 with some is a database made by
    // something else and is returned as 0.
    if (found == 0 && sqlite3_column_int(version.value.get(), 1) == 0) return Outcome<int>(EmptyDatabase);
    return Outcome<int>(found);
}

// A new, empty database gets the layout, and one of the first layout is brought up to this
// one; anything else must carry this layout's version.
BrowseResult LibraryDatabase::checkLayout(Upgrade upgrade) {
    const Outcome<int> found = layoutVersion();
    if (!found.ok()) return found.result();
    // The usual case ends here, with nothing written.
    if (found.value == LibraryLayoutVersion) return BrowseResult::done();
    if (found.value == EmptyDatabase) {
        // A read-only connection can't create the tables, so an empty file opened for reading is
        // refused.
        if (sqlite3_db_readonly(connection.get(), "main") == 1)
            return BrowseResult::failed("'" + filePath + "' is an empty database, not a library");
        return makeLayout();
    }
    if (found.value == 0)
        return BrowseResult::failed("'" + filePath + "' is a database, but not a library of this program");
    // Refused before anything is written, so the file keeps its first layout.
    if (found.value == FirstLayoutVersion && upgrade == Upgrade::Never)
        return BrowseResult::failed("The library '" + filePath + "' was made by an earlier version of this program;"
                                    " its next search or index brings it up to date");
    if (found.value == FirstLayoutVersion) return upgradeFromFirstLayout();
    return BrowseResult::failed("The library '" + filePath + "' has layout version " + std::to_string(found.value) +
                                "; this program reads version " + std::to_string(LibraryLayoutVersion));
}

// The pieces index is made from the nodes recorded, in one transaction, also when the library
// was opened only to read it: it is never read without the index its searches need.
BrowseResult LibraryDatabase::upgradeFromFirstLayout() {
    // A read-only connection is replaced first, and the library keeps the writable one afterwards.
    // Then node_pieces is made and filled from the names and paths in `nodes`; the other tables
    // stay as they are.
    if (sqlite3_db_readonly(connection.get(), "main") == 1) {
        // Opened without the flag to create, so a file that has vanished meanwhile is an error and
        // not a new, empty database.
        Outcome<SqliteConnection> writable = connectTo(filePath, SQLITE_OPEN_READWRITE);
        // SQLite opens a file it may not write for reading only, and says so only here.
        if (writable.ok() && sqlite3_db_readonly(writable.value.get(), "main") == 1)
            writable = BrowseResult::failed("it may not be written");
        if (!writable.ok())
            return BrowseResult::failed("The library '" + filePath +
                                        "' was made by an earlier version of this program and could not be opened"
                                        " to bring it up to date: " + writable.message);
        // Closes the read-only connection. layoutVersion() has finalized its statement by now, so
        // nothing holds it open.
        connection = std::move(writable.value);
    }
    const BrowseResult upgraded = inTransaction([this]() -> BrowseResult {
        const Outcome<int> again = layoutVersion();  // another process may have done it meanwhile
        if (!again.ok() || again.value == LibraryLayoutVersion) return again.result();
        BrowseResult made = execute(PiecesTable);
        if (!made.ok()) return made;
        // Prepared only after node_pieces was made: compiling the INSERT fails while the table is
        // missing.
        Outcome<SqliteStatement> nodes = prepare("SELECT id, name, path FROM nodes");
        Outcome<SqliteStatement> pieces = prepare("INSERT INTO node_pieces(rowid, pieces) VALUES(?1, ?2)");
        if (!nodes.ok()) return nodes.result();
        if (!pieces.ok()) return pieces.result();
        int status;
        while ((status = sqlite3_step(nodes.value.get())) == SQLITE_ROW) {
            made = addPieces(pieces.value.get(), sqlite3_column_int64(nodes.value.get(), 0),
                             columnText(nodes.value.get(), 1), columnText(nodes.value.get(), 2));
            if (!made.ok()) return made;
        }
        // The loop also ends on an error; going on would mark a half-filled index as complete. The
        // failure rolls everything back, the new table included.
        if (status != SQLITE_DONE) return fail("read");
        return execute(("PRAGMA user_version = " + std::to_string(LibraryLayoutVersion)).c_str());
    });
    if (!upgraded.ok()) return upgraded;
    upgradeNote = "The library '" + filePath + "' was made by an earlier version of this program;"
                  " it now has the index of short words this version searches with";
    return BrowseResult::done();
}

// `media.path` is unique, so one step tells all: a row is the id, SQLITE_DONE means the path is
// not recorded, which is no error, and anything else is a failure.
Outcome<std::optional<int64_t>> LibraryDatabase::mediumId(const std::string& path) {
    Outcome<SqliteStatement> query = prepare("SELECT id FROM media WHERE path = ?1");
    if (!query.ok()) return query.result();
    bindText(query.value.get(), 1, path);
    const int status = sqlite3_step(query.value.get());
    if (status == SQLITE_ROW) return Outcome<std::optional<int64_t>>(sqlite3_column_int64(query.value.get(), 0));
    if (status != SQLITE_DONE) return fail("read");
    return Outcome<std::optional<int64_t>>(std::nullopt);
}

Outcome<std::optional<LibraryMedium>> LibraryDatabase::medium(const std::string& path) {
    Outcome<SqliteStatement> query = prepare("SELECT path, size, mtime_ns, sha256 FROM media WHERE path = ?1");
    if (!query.ok()) return query.result();
    bindText(query.value.get(), 1, path);
    const int status = sqlite3_step(query.value.get());
    if (status == SQLITE_ROW) return Outcome<std::optional<LibraryMedium>>(mediumOfRow(query.value.get()));
    if (status != SQLITE_DONE) return fail("read");
    return Outcome<std::optional<LibraryMedium>>(std::nullopt);
}

Outcome<std::vector<LibraryMedium>> LibraryDatabase::media() {
    Outcome<SqliteStatement> query = prepare("SELECT path, size, mtime_ns, sha256 FROM media ORDER BY path");
    if (!query.ok()) return query.result();
    std::vector<LibraryMedium> found;
    int status;
    while ((status = sqlite3_step(query.value.get())) == SQLITE_ROW) found.push_back(mediumOfRow(query.value.get()));
    // Without this check, a read that broke off would pass for a shorter list.
    if (status != SQLITE_DONE) return fail("read");
    return Outcome<std::vector<LibraryMedium>>(std::move(found));
}

// The pieces index holds no text of its own: each node's pieces are given again to forget them.
BrowseResult LibraryDatabase::forgetPiecesOf(int64_t id) {
    // Has to run while the medium's rows are still in `nodes`, since the pieces are worked out
    // again from their names and paths.
    Outcome<SqliteStatement> nodes = prepare("SELECT id, name, path FROM nodes WHERE medium_id = ?1");
    // FTS5's 'delete' command takes the table's own name as a column and needs exactly the text
    // once inserted, or the index is left inconsistent. A change to foldedSearchText(),
    // nodeSearchText() or piecesText() therefore needs a new layout version with the index
    // rebuilt.
    Outcome<SqliteStatement> forget =
        prepare("INSERT INTO node_pieces(node_pieces, rowid, pieces) VALUES('delete', ?1, ?2)");
    if (!nodes.ok()) return nodes.result();
    if (!forget.ok()) return forget.result();
    sqlite3_bind_int64(nodes.value.get(), 1, id);
    int status;
    while ((status = sqlite3_step(nodes.value.get())) == SQLITE_ROW) {
        const BrowseResult forgotten = addPieces(forget.value.get(), sqlite3_column_int64(nodes.value.get(), 0),
                                                 columnText(nodes.value.get(), 1), columnText(nodes.value.get(), 2));
        if (!forgotten.ok()) return forgotten;
    }
    return status == SQLITE_DONE ? BrowseResult::done() : fail("write");
}

// Both counts come from one statement, so a writer at work in between can't make them disagree.
Outcome<LibraryTotals> LibraryDatabase::totals() {
    Outcome<SqliteStatement> query = prepare("SELECT (SELECT count(*) FROM media), (SELECT count(*) FROM nodes)");
    if (!query.ok()) return query.result();
    if (sqlite3_step(query.value.get()) != SQLITE_ROW) return fail("read");
    return Outcome<LibraryTotals>(LibraryTotals{uint64_t(sqlite3_column_int64(query.value.get(), 0)),
                                                uint64_t(sqlite3_column_int64(query.value.get(), 1))});
}

// Called inside the caller's transaction. Both indexes are cleared before `nodes`, as they find
// their rows through it. An entry left behind would point to a missing node, or to a new one,
// since SQLite may give a freed id out again.
BrowseResult LibraryDatabase::deleteNodesOf(int64_t id) {
    const BrowseResult forgotten = forgetPiecesOf(id);
    if (!forgotten.ok()) return forgotten;
    for (const char* sql : {"DELETE FROM node_words WHERE rowid IN (SELECT id FROM nodes WHERE medium_id = ?1)",
                            "DELETE FROM nodes WHERE medium_id = ?1"}) {
        Outcome<SqliteStatement> statement = prepare(sql);
        if (!statement.ok()) return statement.result();
        sqlite3_bind_int64(statement.value.get(), 1, id);
        if (sqlite3_step(statement.value.get()) != SQLITE_DONE) return fail("write");
    }
    return BrowseResult::done();
}

// `insert` takes the node's id and its pieces: it adds them to the pieces index, or with
// 'delete' as its first value makes the index forget them.
BrowseResult LibraryDatabase::addPieces(sqlite3_stmt* insert, int64_t nodeId, const std::string& name,
                                        const std::string& path) {
    // A statement that has been stepped must be reset before it takes new values; on the first use
    // this does nothing. It is what lets callers prepare once and pass the same statement for each
    // node.
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, nodeId);
    bindText(insert, 2, piecesText(nodeSearchText(name, path)));
    return sqlite3_step(insert) == SQLITE_DONE ? BrowseResult::done() : fail("write");
}

// Each node becomes three rows under one id: itself, its words and its pieces. Ids grow in the
// order of `nodes`, which is what search() later sorts by within a medium. The caller supplies the
// transaction.
BrowseResult LibraryDatabase::insertNodes(int64_t id, const std::vector<LibraryNode>& nodes) {
    Outcome<SqliteStatement> node = prepare(
        "INSERT INTO nodes(medium_id, path, kind, name, size, size_text, rate, channels, frames, key_low, key_high)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    Outcome<SqliteStatement> words = prepare("INSERT INTO node_words(rowid, words) VALUES(?1, ?2)");
    Outcome<SqliteStatement> pieces = prepare("INSERT INTO node_pieces(rowid, pieces) VALUES(?1, ?2)");
    // The outcomes are reached through pointers because a SqliteStatement can't be copied.
    for (const Outcome<SqliteStatement>* statement : {&node, &words, &pieces})
        if (!statement->ok()) return statement->result();
    sqlite3_stmt* row = node.value.get();
    for (const LibraryNode& each : nodes) {
        sqlite3_reset(row);
        bindNode(row, id, each);
        if (sqlite3_step(row) != SQLITE_DONE) return fail("write");
        // Read before the index rows are inserted, as those inserts go through the same connection
        // and may change it.
        const int64_t nodeId = sqlite3_last_insert_rowid(connection.get());
        sqlite3_reset(words.value.get());
        sqlite3_bind_int64(words.value.get(), 1, nodeId);
        bindText(words.value.get(), 2, nodeSearchText(each.name, each.path));
        if (sqlite3_step(words.value.get()) != SQLITE_DONE) return fail("write");
        const BrowseResult added = addPieces(pieces.value.get(), nodeId, each.name, each.path);
        if (!added.ok()) return added;
    }
    return BrowseResult::done();
}

// Old nodes out, medium recorded, new nodes in, all in one transaction: a failure at any step
// brings the former state back. An empty `nodes` leaves the medium recorded with none.
BrowseResult LibraryDatabase::replaceMedium(const LibraryMedium& medium, const std::vector<LibraryNode>& nodes) {
    return inTransaction([&]() -> BrowseResult {
        Outcome<std::optional<int64_t>> known = mediumId(medium.path);
        if (!known.ok()) return known.result();
        if (known.value) {
            const BrowseResult cleared = deleteNodesOf(*known.value);
            if (!cleared.ok()) return cleared;
        }
        // A known path has its row updated in place and keeps its id; `excluded` stands for the
        // values that could not be inserted.
        Outcome<SqliteStatement> record = prepare(
            "INSERT INTO media(path, size, mtime_ns, sha256) VALUES(?1, ?2, ?3, ?4) ON CONFLICT(path) DO UPDATE SET"
            " size = excluded.size, mtime_ns = excluded.mtime_ns, sha256 = excluded.sha256");
        if (!record.ok()) return record.result();
        bindText(record.value.get(), 1, medium.path);
        sqlite3_bind_int64(record.value.get(), 2, sqlite3_int64(medium.size));
        sqlite3_bind_int64(record.value.get(), 3, medium.modifiedNs);
        bindText(record.value.get(), 4, medium.sha256);
        if (sqlite3_step(record.value.get()) != SQLITE_DONE) return fail("write");
        // Asked for by path, because the last insert id is not set when the row was updated
        // instead of inserted.
        Outcome<std::optional<int64_t>> id = mediumId(medium.path);
        if (!id.ok()) return id.result();
        return insertNodes(id.value.value_or(0), nodes);
    });
}

// A single statement, which SQLite makes a transaction of its own. A path that is not recorded
// changes no row and still counts as done.
BrowseResult LibraryDatabase::updateModified(const std::string& path, int64_t modifiedNs) {
    Outcome<SqliteStatement> update = prepare("UPDATE media SET mtime_ns = ?2 WHERE path = ?1");
    if (!update.ok()) return update.result();
    bindText(update.value.get(), 1, path);
    sqlite3_bind_int64(update.value.get(), 2, modifiedNs);
    if (sqlite3_step(update.value.get()) != SQLITE_DONE) return fail("write");
    return BrowseResult::done();
}

BrowseResult LibraryDatabase::dropMedium(const std::string& path) {
    return inTransaction([&]() -> BrowseResult {
        Outcome<std::optional<int64_t>> known = mediumId(path);
        // A path that is not recorded ends the work here with nothing deleted.
        if (!known.ok() || !known.value) return known.result();
        const BrowseResult cleared = deleteNodesOf(*known.value);
        if (!cleared.ok()) return cleared;
        // The medium goes last, after the nodes that refer to it.
        Outcome<SqliteStatement> drop = prepare("DELETE FROM media WHERE id = ?1");
        if (!drop.ok()) return drop.result();
        sqlite3_bind_int64(drop.value.get(), 1, *known.value);
        if (sqlite3_step(drop.value.get()) != SQLITE_DONE) return fail("write");
        return BrowseResult::done();
    });
}

// Long words go to the trigram index in one MATCH, and short ones are conditions on the rows it
// gives; without a long word, the pieces index finds the short ones. The kind is a condition.
Outcome<std::vector<LibraryHit>> LibraryDatabase::search(const LibraryQuery& query, const std::atomic<bool>* stop) {
    const SearchTerms terms = searchTermsOf(query);
    Outcome<SqliteStatement> statement = prepare(searchSql(terms, query));
    if (!statement.ok()) return statement.result();
    bindSearchTerms(statement.value.get(), terms, query.kind);
    // Set up once the statement is prepared and removed again when the method returns, whichever
    // way it does.
    const InterruptOnStop watch(connection.get(), stop);
    std::vector<std::pair<int64_t, LibraryHit>> found;  // with its node's id
    int status;
    while ((status = sqlite3_step(statement.value.get())) == SQLITE_ROW)
        found.emplace_back(sqlite3_column_int64(statement.value.get(), NodeIdColumn), hitOfRow(statement.value.get()));
    // Hits read before the stop are thrown away: a search gives its whole result or none.
    if (status == SQLITE_INTERRUPT) return BrowseResult::cancelled("The search was stopped");
    if (status != SQLITE_DONE) return fail("search");
    // A limit has already chosen by id, before this sort by path. With limit 2 and matches 5 on
    // medium b, 7 and 9 on medium a, the rows read are 5 and 7, and they are returned as 7, then
    // 5.
    return Outcome<std::vector<LibraryHit>>(inRecordedOrder(std::move(found)));
}

}  // namespace zeth
