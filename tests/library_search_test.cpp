// SPDX-License-Identifier: MIT
// The library's search through its indexes, against a plain reading of every node recorded;
// the layout's version and the upgrade of a library of the first layout; stopping and limits.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "browse/library_database.h"
#include "tests/test_support.h"

namespace {

using zeth::LibraryDatabase;
using zeth::LibraryHit;
using zeth::LibraryMedium;
using zeth::LibraryNode;
using zeth::LibraryQuery;

LibraryNode node(const std::string& path, const std::string& kind, const std::string& name) {
    LibraryNode made;
    made.path = path;
    made.kind = kind;
    made.name = name;
    made.sizeText = "1 KBytes";
    return made;
}

// Two media whose names hold what a search can trip over: case, Latin-1 bytes, quotes, names of
// one and two characters, words across the name and the path, and the same letters in both.
struct Shelf {
    std::string path;
    std::vector<LibraryNode> nodes;
};

std::vector<Shelf> shelves() {
    const std::string part = "Partition A : 'SYSTEM'";
    return {
        {"/media/b-pianos.bin",
         {node("", "disk", "b-pianos.bin"), node(part, "partition", "SYSTEM"),
          node(part + "/Vol : 'PIANOS'", "volume", "PIANOS"),
          node(part + "/Vol : 'PIANOS'/Samples/Grand", "sample", "Grand"),
          node(part + "/Vol : 'PIANOS'/Samples/Grand L", "waveform", "Grand L"),
          node(part + "/Vol : 'PIANOS'/Samples/\xC4rger 71", "sample", "\xC4rger 71"),
          node(part + "/Vol : 'PIANOS'/Samples/Q", "sample", "Q"),
          node(part + "/Vol : 'PIANOS'/Samples/x7", "sample", "x7"),
          node(part + "/Vol : 'PIANOS'/Samples/Say \"Hi\"", "sample", "Say \"Hi\"")}},
        {"/media/a-drums.a3k",
         {node("", "archive", "a-drums.a3k"), node("Vol: 'DRUMS'", "volume", "DRUMS"),
          node("Vol: 'DRUMS'/Samples/Kick 71", "sample", "Kick 71"),
          node("Vol: 'DRUMS'/Samples/BELL", "sample", "BELL"),
          node("Vol: 'DRUMS'/Waveforms/bell", "waveform", "bell"),
          node("A3kFileInfo.txt", "text", "A3kFileInfo.txt")}},
    };
}

// What a search must give, read the slow way: every node whose folded name and path hold every
// folded word (with a limit, the first so many recorded), by medium path and then in the order
// recorded. `recorded` is in the order its media were recorded.
std::vector<std::string> plainSearch(const std::vector<Shelf>& recorded, const LibraryQuery& query) {
    std::vector<std::pair<std::string, std::string>> found;  // medium, node path
    for (const Shelf& shelf : recorded) {
        for (const LibraryNode& each : shelf.nodes) {
            const std::string text = zeth::foldedSearchText(each.name + "\n" + each.path);
            const bool all = std::all_of(query.words.begin(), query.words.end(), [&](const std::string& word) {
                return text.find(zeth::foldedSearchText(word)) != std::string::npos;
            });
            if (all && (query.kind.empty() || query.kind == each.kind)) found.emplace_back(shelf.path, each.path);
        }
    }
    if (query.limit && found.size() > query.limit) found.resize(query.limit);
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> keys;
    for (const auto& [medium, path] : found) keys.push_back(medium + "|" + path);
    return keys;
}

std::vector<std::string> keysOf(const std::vector<LibraryHit>& hits) {
    std::vector<std::string> keys;
    for (const LibraryHit& hit : hits) keys.push_back(hit.mediumPath + "|" + hit.node.path);
    return keys;
}

// The queries of every kind: one, two and more characters, several words, case, kinds, limits.
const std::vector<LibraryQuery>& queries() {
    static const std::vector<LibraryQuery> table = {
        {{"grand"}, ""},           {{"GRAND"}, ""},        {{"g"}, ""},           {{"Q"}, ""},
        {{"q"}, "sample"},         {{"71"}, ""},           {{"7"}, ""},           {{"x7"}, ""},
        {{"1"}, "waveform"},       {{"\xE4"}, ""},         {{"\xC4r"}, ""},       {{"\xE4rger"}, ""},
        {{"bell"}, "waveform"},    {{"Be"}, ""},           {{"be", "ll"}, ""},    {{"l", "k"}, ""},
        {{"kick", "71"}, ""},      {{"71", "d"}, "sample"}, {{"'"}, ""},          {{": "}, ""},
        {{"\"h"}, ""},             {{"\"Hi\""}, ""},       {{"pianos", "gr"}, ""}, {{"a3k"}, ""},
        {{"d\np"}, ""},            {{"zz"}, ""},           {{"z"}, ""},           {{"grand", "kick"}, ""},
        {{"a"}, "", 3},            {{"sa"}, "", 2},        {{"samples"}, "", 4},  {{"vol"}, "volume"},
    };
    return table;
}

class LibrarySearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testsupport::makeTempDir();
        file = dir + "/library.sqlite";
    }

    std::unique_ptr<LibraryDatabase> openLibrary(LibraryDatabase::Access access = LibraryDatabase::Access::ReadWrite) {
        zeth::Outcome<std::unique_ptr<LibraryDatabase>> opened = LibraryDatabase::open(file, access);
        EXPECT_TRUE(opened.ok()) << opened.message;
        return std::move(opened.value);
    }

    void record(LibraryDatabase& library, const std::vector<Shelf>& recorded) {
        for (const Shelf& shelf : recorded)
            ASSERT_TRUE(library.replaceMedium(LibraryMedium{shelf.path, 1, 0, std::string(64, '0')}, shelf.nodes).ok());
    }

    void expectPlainResults(LibraryDatabase& library, const std::vector<Shelf>& recorded) {
        for (const LibraryQuery& query : queries()) {
            std::string words;
            for (const std::string& word : query.words) words += "[" + word + "]";
            SCOPED_TRACE(words + " kind " + query.kind + " limit " + std::to_string(query.limit));
            const zeth::Outcome<std::vector<LibraryHit>> hits = library.search(query);
            ASSERT_TRUE(hits.ok()) << hits.message;
            EXPECT_EQ(keysOf(hits.value), plainSearch(recorded, query));
        }
    }

    std::string single(const std::string& sql) {
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        std::string value;
        if (statement && sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            value = text ? reinterpret_cast<const char*>(text) : "";
        }
        sqlite3_finalize(statement);
        sqlite3_close(handle);
        return value;
    }

    std::string dir, file;
};

TEST_F(LibrarySearchTest, EveryKindOfWordFindsWhatAPlainReadingFinds) {
    std::unique_ptr<LibraryDatabase> library = openLibrary();
    record(*library, shelves());
    expectPlainResults(*library, shelves());
}

// Replacing a medium's nodes takes its old ones out of both indexes: nothing of the old names
// is found, short or long, and the new ones are.
TEST_F(LibrarySearchTest, ReplacedAndDroppedMediaLeaveNothingBehindInTheIndexes) {
    std::unique_ptr<LibraryDatabase> library = openLibrary();
    record(*library, shelves());
    std::vector<Shelf> changed = shelves();
    changed[0].nodes = {node("", "disk", "b-pianos.bin"), node("Partition A : 'NEW'", "partition", "NEW"),
                        node("Partition A : 'NEW'/Vol : 'UPRIGHTS'/Samples/Upright", "sample", "Upright")};
    record(*library, {changed[0]});
    std::swap(changed[0], changed[1]);  // the pianos' new nodes are recorded after the drums'
    expectPlainResults(*library, changed);
    ASSERT_TRUE(library->dropMedium("/media/a-drums.a3k").ok());
    changed.erase(changed.begin());
    expectPlainResults(*library, changed);
    EXPECT_TRUE(library->search({{"k"}, ""}).value.empty());
}

// The stop is looked at while the rows are read: a library of some thousand nodes is enough.
TEST_F(LibrarySearchTest, ASearchStoppedFromOutsideEndsCancelled) {
    std::unique_ptr<LibraryDatabase> library = openLibrary();
    Shelf many{"/media/c-many.bin", {}};
    for (int i = 0; i < 3000; ++i)
        many.nodes.push_back(node("Vol: 'MANY'/Samples/Sample " + std::to_string(i), "sample", "Sample " + std::to_string(i)));
    record(*library, {many});
    const std::atomic<bool> stop{true};
    for (const LibraryQuery& query : {LibraryQuery{{"a"}, ""}, LibraryQuery{{"sample"}, ""}}) {
        SCOPED_TRACE(query.words[0]);
        const zeth::Outcome<std::vector<LibraryHit>> hits = library->search(query, &stop);
        EXPECT_EQ(hits.kind, zeth::BrowseResult::Kind::Cancelled);
        EXPECT_TRUE(hits.value.empty());
        const std::atomic<bool> goOn{false};
        EXPECT_EQ(library->search(query, &goOn).value.size(), many.nodes.size());
    }
}

// A library of the first layout, as that version wrote it: no index of short pieces.
const char* const FirstLayout =
    "CREATE TABLE media(id INTEGER PRIMARY KEY, path TEXT NOT NULL UNIQUE, size INTEGER NOT NULL,"
    " mtime_ns INTEGER NOT NULL, sha256 TEXT NOT NULL);"
    "CREATE TABLE nodes(id INTEGER PRIMARY KEY, medium_id INTEGER NOT NULL REFERENCES media(id),"
    " path TEXT NOT NULL, kind TEXT NOT NULL, name TEXT NOT NULL, size INTEGER, size_text TEXT NOT NULL,"
    " rate INTEGER, channels INTEGER, frames INTEGER, key_low INTEGER, key_high INTEGER);"
    "CREATE INDEX nodes_of_medium ON nodes(medium_id);"
    "CREATE VIRTUAL TABLE node_words USING fts5(words, tokenize = 'trigram case_sensitive 1');"
    "PRAGMA user_version = 1;";

void writeFirstLayout(const std::string& file, const std::vector<Shelf>& recorded) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(handle, FirstLayout, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* medium = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* words = nullptr;
    sqlite3_prepare_v2(handle, "INSERT INTO media(path, size, mtime_ns, sha256) VALUES(?1, 1, 0, '')", -1, &medium, nullptr);
    sqlite3_prepare_v2(handle, "INSERT INTO nodes(medium_id, path, kind, name, size_text) VALUES(?1, ?2, ?3, ?4, '')", -1,
                       &row, nullptr);
    sqlite3_prepare_v2(handle, "INSERT INTO node_words(rowid, words) VALUES(?1, ?2)", -1, &words, nullptr);
    for (const Shelf& shelf : recorded) {
        sqlite3_reset(medium);
        sqlite3_bind_text(medium, 1, shelf.path.c_str(), -1, SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(medium), SQLITE_DONE);
        const sqlite3_int64 mediumId = sqlite3_last_insert_rowid(handle);
        for (const LibraryNode& each : shelf.nodes) {
            sqlite3_reset(row);
            sqlite3_bind_int64(row, 1, mediumId);
            sqlite3_bind_text(row, 2, each.path.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, each.kind.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 4, each.name.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(row), SQLITE_DONE);
            sqlite3_reset(words);
            sqlite3_bind_int64(words, 1, sqlite3_last_insert_rowid(handle));
            const std::string text = zeth::foldedSearchText(each.name + "\n" + each.path);
            sqlite3_bind_text(words, 2, text.c_str(), -1, SQLITE_TRANSIENT);
            ASSERT_EQ(sqlite3_step(words), SQLITE_DONE);
        }
    }
    sqlite3_finalize(medium);
    sqlite3_finalize(row);
    sqlite3_finalize(words);
    sqlite3_close(handle);
}

// Opened to read or to write, a library of the first layout is brought up to this one, says so
// once, and then searches exactly as one made by this version.
TEST_F(LibrarySearchTest, ALibraryOfTheFirstLayoutIsBroughtUpToDateOnceAndSearchedWhole) {
    for (const LibraryDatabase::Access access : {LibraryDatabase::Access::ReadOnly, LibraryDatabase::Access::ReadWrite}) {
        SCOPED_TRACE(access == LibraryDatabase::Access::ReadOnly ? "to read" : "to write");
        std::filesystem::remove(file);
        writeFirstLayout(file, shelves());
        {
            std::unique_ptr<LibraryDatabase> library = openLibrary(access);
            ASSERT_TRUE(library);
            EXPECT_NE(library->openingNote().find("was made by an earlier version of this program"), std::string::npos)
                << library->openingNote();
            expectPlainResults(*library, shelves());
        }
        EXPECT_EQ(single("PRAGMA user_version"), std::to_string(zeth::LibraryLayoutVersion));
        std::unique_ptr<LibraryDatabase> again = openLibrary(access);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->openingNote(), "");
        expectPlainResults(*again, shelves());
    }
}

// Where an upgrade would hold up the window, the library is left as it is, with a sentence.
TEST_F(LibrarySearchTest, AFirstLayoutLibraryOpenedNeverToUpgradeIsLeftAsItIs) {
    writeFirstLayout(file, shelves());
    const std::string before = testsupport::readFile(file);
    const zeth::Outcome<std::unique_ptr<LibraryDatabase>> opened =
        LibraryDatabase::open(file, LibraryDatabase::Access::ReadOnly, LibraryDatabase::Upgrade::Never);
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.message.find("its next search or index brings it up to date"), std::string::npos) << opened.message;
    EXPECT_EQ(testsupport::readFile(file), before);
    EXPECT_EQ(single("PRAGMA user_version"), "1");
}

// The tool says the upgrade on standard error and prints what the upgraded library finds.
TEST_F(LibrarySearchTest, TheToolSaysTheUpgradeAndFindsShortWordsInIt) {
    writeFirstLayout(file, shelves());
    const testsupport::CliRun first = testsupport::runProgram(DELVANE_CLI_PATH, {"search", "--db", file, "--kind", "sample", "q"});
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("a5k-delvane-cli: The library '" + file + "' was made by an earlier version"), std::string::npos)
        << first.err;
    EXPECT_EQ(first.out, "/media/b-pianos.bin\tPartition A : 'SYSTEM'/Vol : 'PIANOS'/Samples/Q\tsample\t\n");
    const testsupport::CliRun second = testsupport::runProgram(DELVANE_CLI_PATH, {"search", "--db", file, "--kind", "sample", "q"});
    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.out, first.out);
}

// A library that cannot be written is not brought up to date, and not read without its index.
TEST_F(LibrarySearchTest, AFirstLayoutLibraryThatCannotBeWrittenIsRefusedWithASentence) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes every file";
    writeFirstLayout(file, shelves());
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    const std::string before = testsupport::readFile(file);
    const zeth::Outcome<std::unique_ptr<LibraryDatabase>> opened = LibraryDatabase::open(file, LibraryDatabase::Access::ReadOnly);
    EXPECT_FALSE(opened.ok());
    EXPECT_NE(opened.message.find("was made by an earlier version of this program"), std::string::npos) << opened.message;
    EXPECT_EQ(testsupport::readFile(file), before);
}

}  // namespace
