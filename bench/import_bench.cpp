// SPDX-License-Identifier: MIT
// import-bench: makes one audio file into a sampler sound as a new medium's item would (reading,
// rounding, resampling when its rate is not the sampler's), then reads every byte of the files
// made, as a writer copies them onto the medium; prints the times.
//
//   import-bench AUDIO      import_seconds<TAB>...  bytes_seconds<TAB>...  bytes<TAB>...
//
// bench/run-benchmarks times whole runs against sox converting the same file.

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/figures.h"
#include "image/unexpected_error.h"
#include "writer/audio_import.h"

using namespace zeth;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: import-bench AUDIO\n");
        return 2;
    }
    try {
        auto started = std::chrono::steady_clock::now();
        const NewItem item = importAudio(argv[1]);
        const double importSeconds = secondsSince(started);

        started = std::chrono::steady_clock::now();
        std::vector<uint8_t> block(1 << 20);
        uint64_t bytes = 0, sum = 0;
        for (const ItemFile& file : item.files) {
            for (uint64_t at = 0; at < file.content->size(); at += block.size()) {
                const size_t count = size_t(std::min<uint64_t>(block.size(), file.content->size() - at));
                file.content->copy(at, block.data(), count);
                sum += block[count - 1];
                bytes += count;
            }
        }
        const double bytesSeconds = secondsSince(started);
        std::printf("import_seconds\t%.6f\nbytes_seconds\t%.6f\nbytes\t%llu\nchecksum\t%llu\n", importSeconds, bytesSeconds,
                    (unsigned long long)bytes, (unsigned long long)sum);
        for (const std::string& note : item.notes) std::fprintf(stderr, "%s\n", note.c_str());
        return 0;
    } catch (const UnexpectedError& error) {
        std::fprintf(stderr, "import-bench: %s\n", error.sentence.c_str());
        return 1;
    }
}
