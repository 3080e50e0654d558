// SPDX-License-Identifier: MIT
// library-bench: the library's two speeds, measured through the code the tool's `index` and
// `search` run.
//
//   library-bench WORKDIR
//
// 1. Writes 1,000 small disks (one volume of 8 mono samples each) into WORKDIR/media and
//    indexes them into WORKDIR/index.sqlite: index_seconds, index_nodes, index_seconds_per_node.
// 2. Records 1,000 media of 1,000 nodes each into WORKDIR/million.sqlite through the library's
//    writer (build_seconds), then times searches in it, medians and fastest of 7 each:
//    search_word (a word in one name in a thousand), search_two_words, search_word_kind,
//    search_short_word (two characters, below the trigram index: the index of short pieces),
//    search_one_letter (a letter in one name in a thousand), search_short_words (two short
//    words), search_short_and_long (a short word beside a long one), search_mixed_case, and
//    search_first_hundred (a letter in a fifth of the nodes, the first hundred hits, as the
//    window asks for them).
// Prints "key<TAB>value" lines (see bench/figures.h); the million-node library stays for the
// tool's own `search` to be timed on.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "browse/library_database.h"
#include "browse/library_index.h"
#include "tests/media/disk_builder.h"
#include "tests/media/volume_builder.h"

using namespace zeth;

namespace {

constexpr unsigned MediaCount = 1000;
constexpr unsigned SamplesPerSmallMedium = 8;
constexpr unsigned NodesPerMedium = 1000;
constexpr unsigned SearchRepetitions = 7;

std::unique_ptr<LibraryDatabase> openFresh(const std::string& file) {
    std::filesystem::remove(file);
    Outcome<std::unique_ptr<LibraryDatabase>> library = LibraryDatabase::open(file, LibraryDatabase::Access::ReadWrite);
    if (!library.ok()) {
        std::fprintf(stderr, "library-bench: %s\n", library.message.c_str());
        std::exit(1);
    }
    return std::move(library.value);
}

void writeSmallMedia(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (unsigned m = 0; m < MediaCount; ++m) {
        testmedia::Volume volume;
        volume.name = "VOL " + std::to_string(m);
        for (unsigned s = 0; s < SamplesPerSmallMedium; ++s) {
            const std::string name = "Smp " + std::to_string(m) + "-" + std::to_string(s);
            volume.addWaveform(name, 44100, {1, 2, 3, 4});
            volume.addSample({name, name, "", {}, {}, 320});
        }
        testmedia::writeOneVolumeDisk(volume, folder + "/disk" + std::to_string(m) + ".bin", "PART");
    }
}

void timeIndex(const std::string& work) {
    writeSmallMedia(work + "/media");
    std::unique_ptr<LibraryDatabase> library = openFresh(work + "/index.sqlite");
    const auto start = std::chrono::steady_clock::now();
    const LibraryIndexReport report = indexLibrarySources(*library, {work + "/media"});
    const double seconds = secondsSince(start);
    if (!report.whole() || report.indexed != MediaCount) {
        std::fprintf(stderr, "library-bench: the index was not whole: %s\n", libraryIndexSummary(report).c_str());
        std::exit(1);
    }
    Outcome<std::vector<LibraryHit>> all = library->search({{"part"}, ""});
    const size_t nodes = all.value.size() + MediaCount;  // every node below the disk's, and the disks
    std::printf("index_seconds\t%.6f\nindex_nodes\t%zu\nindex_seconds_per_node\t%.9f\n", seconds, nodes,
                seconds / double(nodes));
}

// Names as a large collection has them: instrument words, numbers, and one word in a thousand
// ("Theremin") that a search picks out.
const char* const Words[] = {"Piano", "Strings", "Brass", "Pad", "Bass", "Kick", "Snare", "Choir", "Organ", "Flute"};

std::vector<LibraryNode> mediumNodes(unsigned m) {
    std::vector<LibraryNode> nodes;
    nodes.reserve(NodesPerMedium);
    nodes.push_back({"", "disk", "disk" + std::to_string(m) + ".bin", 1u << 26, "64.00 MBytes", {}, {}, {}, {}, {}});
    for (unsigned n = 1; n < NodesPerMedium; ++n) {
        const std::string word = n == 7 + m % 2 ? "Theremin" : n == 9 ? "Xylo" : Words[n % 10];
        const std::string name = word + " " + std::to_string(n);
        const std::string folder = n % 2 ? "Samples" : "Waveforms";
        const std::string path = "Partition A : 'PART " + std::to_string(n % 4) + "'/Vol : '" + Words[m % 10] +
                                 " " + std::to_string(n % 16) + "'/" + folder + "/" + name;
        nodes.push_back({path, n % 2 ? "sample" : "waveform", name, 88200, "86.13 KBytes", 44100u, 1u, 44100u,
                         n % 2 ? std::optional<int>(0) : std::nullopt, n % 2 ? std::optional<int>(127) : std::nullopt});
    }
    return nodes;
}

void timeSearch(LibraryDatabase& library, const std::string& key, const LibraryQuery& query) {
    std::vector<double> seconds;
    size_t found = 0;
    for (unsigned i = 0; i < SearchRepetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        found = library.search(query).value.size();
        seconds.push_back(secondsSince(start));
    }
    printFigure(key, seconds);
    std::printf("%s_hits\t%zu\n", key.c_str(), found);
}

void timeMillion(const std::string& work) {
    std::unique_ptr<LibraryDatabase> library = openFresh(work + "/million.sqlite");
    const auto start = std::chrono::steady_clock::now();
    for (unsigned m = 0; m < MediaCount; ++m) {
        const LibraryMedium medium{work + "/collection/disk" + std::to_string(m) + ".bin", 1u << 26, 0, std::string(64, '0')};
        const BrowseResult written = library->replaceMedium(medium, mediumNodes(m));
        if (!written.ok()) {
            std::fprintf(stderr, "library-bench: %s\n", written.message.c_str());
            std::exit(1);
        }
    }
    std::printf("build_seconds\t%.6f\nbuild_nodes\t%u\n", secondsSince(start), MediaCount * NodesPerMedium);
    timeSearch(*library, "search_word", {{"theremin"}, ""});
    timeSearch(*library, "search_two_words", {{"theremin", "strings"}, ""});
    timeSearch(*library, "search_word_kind", {{"theremin"}, "sample"});
    timeSearch(*library, "search_short_word", {{"71"}, ""});
    timeSearch(*library, "search_one_letter", {{"x"}, ""});
    timeSearch(*library, "search_short_words", {{"71", "k"}, ""});
    timeSearch(*library, "search_short_and_long", {{"7", "theremin"}, ""});
    timeSearch(*library, "search_mixed_case", {{"ThErEmIn", "Pa"}, ""});
    timeSearch(*library, "search_first_hundred", {{"h"}, "", 100});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: library-bench WORKDIR\n");
        return 2;
    }
    timeIndex(argv[1]);
    timeMillion(argv[1]);
    return 0;
}
