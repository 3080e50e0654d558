// SPDX-License-Identifier: MIT
// The library: `index` records the nodes of media in an SQLite database, `search` finds them
// by the words of their names and paths.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "browse/library_database.h"
#include "browse/library_index.h"
#include "browse/node_path.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/media.h"
#include "cli/messages.h"

namespace zeth::cli {

namespace {

struct IndexOptions {
    std::string database;
    std::vector<std::string> sources;
};

struct SearchOptions {
    std::string database;
    bool json = false;
    std::string kind;
    std::vector<std::string> words;
};

std::string databaseFile(const std::string& given) { return given.empty() ? defaultLibraryFile() : given; }

Outcome<std::unique_ptr<LibraryDatabase>> openLibrary(const std::string& given, LibraryDatabase::Access access) {
    Outcome<std::unique_ptr<LibraryDatabase>> library = LibraryDatabase::open(databaseFile(given), access);
    if (library.ok() && !library.value->openingNote().empty()) tellSentences(library.value->openingNote());
    return library;
}

int runIndex(const IndexOptions& options) {
    Outcome<std::unique_ptr<LibraryDatabase>> library =
        openLibrary(options.database, LibraryDatabase::Access::ReadWrite);
    if (!library.ok()) return reportResult(library.result());
    const LibraryIndexReport report = indexLibrarySources(*library.value, options.sources);
    for (const std::string& note : report.notes) tellSentences(note);
    for (const std::string& problem : report.problems) tellSentences(problem);
    tell("%s\n", libraryIndexSummary(report).c_str());
    return report.whole() ? ExitOk : ExitFailure;
}

nlohmann::json jsonOfHit(const LibraryHit& hit) {
    const LibraryNode& node = hit.node;
    auto number = [](const auto& value) { return value ? nlohmann::json(*value) : nlohmann::json(nullptr); };
    return {{"medium", jsonText(hit.mediumPath)}, {"path", jsonText(node.path)},  {"kind", node.kind},
            {"name", jsonText(node.name)},        {"size", number(node.size)},     {"rate", number(node.rate)},
            {"channels", number(node.channels)},  {"frames", number(node.frames)}, {"keyLow", number(node.keyLow)},
            {"keyHigh", number(node.keyHigh)}};
}

void printHits(const std::vector<LibraryHit>& hits, bool json) {
    if (json) {
        nlohmann::json listed = nlohmann::json::array();
        for (const LibraryHit& hit : hits) listed.push_back(jsonOfHit(hit));
        printJson({{"nodes", listed}});
        return;
    }
    // The node path is written escaped already; the medium's own path may hold control bytes too.
    for (const LibraryHit& hit : hits)
        std::printf("%s\t%s\t%s\t%s\n", escapeControlBytes(hit.mediumPath).c_str(), hit.node.path.c_str(),
                    hit.node.kind.c_str(), hit.node.sizeText.c_str());
}

int runSearch(const SearchOptions& options) {
    Outcome<std::unique_ptr<LibraryDatabase>> library =
        openLibrary(options.database, LibraryDatabase::Access::ReadOnly);
    if (!library.ok()) return reportResult(library.result());
    Outcome<std::vector<LibraryHit>> hits = library.value->search({options.words, options.kind});
    if (!hits.ok()) return reportResult(hits.result());
    printHits(hits.value, options.json);
    return hits.value.empty() ? ExitFailure : ExitOk;
}

const char* const DatabaseHelp = "The library's database (default: $XDG_DATA_HOME/a5k-delvane/library.sqlite)";

}  // namespace

Command addIndexCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "index", "Record every node of the media in the files and folders given in the library, for search");
    auto options = std::make_shared<IndexOptions>();
    sub->add_option("--db", options->database, DatabaseHelp);
    sub->add_option("SOURCES", options->sources, "Media files and folders (walked recursively)")->required();
    return {sub, [options] { return runIndex(*options); }};
}

Command addSearchCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand(
        "search", "Find the nodes of indexed media whose name or path holds every word: medium, path, kind, size");
    auto options = std::make_shared<SearchOptions>();
    sub->add_option("--db", options->database, DatabaseHelp);
    sub->add_flag("--json", options->json, "Print one JSON document");
    sub->add_option("--kind", options->kind, "Only nodes of this kind")->check(CLI::IsMember(libraryNodeKinds()));
    sub->add_option("WORDS", options->words, "Words to find, case-insensitively")->required();
    return {sub, [options] { return runSearch(*options); }};
}

}  // namespace zeth::cli
