// SPDX-License-Identifier: MIT
// peaks-bench: reads the waveform outline of one sample the way the window does (a private
// source on the medium file, every column of every channel in one pass) and prints the time.
//
//   peaks-bench MEDIUM "A/VOLUME/Samples/NAME"          peaks_seconds<TAB>...
//   peaks-bench --hold MEDIUM "A/VOLUME/Samples/NAME"   also hold_seconds: holding the waveform
//                                                        data in memory, the other way to read
//                                                        on a second thread
//
// bench/run-benchmarks times whole runs of the first form against the command-line export of
// the same sample, so both pay for starting and opening the medium alike.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/figures.h"
#include "browse/node_path.h"
#include "browse/opened_medium.h"
#include "browse/waveform_peaks.h"
#include "content/sample.h"
#include "disk/element.h"
#include "image/unexpected_error.h"

using namespace zeth;

int main(int argc, char** argv) {
    const bool hold = argc == 4 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 3 + hold) {
        std::fprintf(stderr, "usage: peaks-bench [--hold] MEDIUM NODE_PATH\n");
        return 2;
    }
    const std::string mediumPath = argv[1 + hold], nodePath = argv[2 + hold];
    try {
        MediumOutcome opened = openMedium(mediumPath);
        if (!opened.value) {
            std::fprintf(stderr, "peaks-bench: %s\n", opened.message.c_str());
            return 1;
        }
        const Outcome<BrowseNode*> found = resolveNodePath(*opened.value->node, nodePath);
        if (!found.ok() || !found.value->element || !found.value->element->asSample()) {
            std::fprintf(stderr, "peaks-bench: no sample '%s'\n", nodePath.c_str());
            return 1;
        }
        YamahaAxkSample& sample = *found.value->element->asSample();

        auto started = std::chrono::steady_clock::now();
        auto reader = PrivatePeaksReader::prepare(sample, mediumPath);
        if (!reader.ok()) {
            std::fprintf(stderr, "peaks-bench: %s\n", reader.message.c_str());
            return 1;
        }
        std::atomic<bool> cancel{false};
        const WaveformPeaks peaks = reader.value->read(WaveformPeaks::FineColumns, cancel);
        const double peaksSeconds = secondsSince(started);
        if (!peaks.problem.empty()) {
            std::fprintf(stderr, "peaks-bench: %s\n", peaks.problem.c_str());
            return 1;
        }
        std::printf("peaks_seconds\t%.6f\nchannels\t%zu\ncolumns\t%u\nframes\t%u\n", peaksSeconds,
                    peaks.channels.size(), peaks.columnCount(), peaks.frameCount);
        if (hold) {
            started = std::chrono::steady_clock::now();
            sample.holdWaveformData();
            std::printf("hold_seconds\t%.6f\n", secondsSince(started));
        }
    } catch (const UnexpectedError&) {
        std::fprintf(stderr, "peaks-bench: the medium looks damaged\n");
        return 1;
    }
    return 0;
}
