// SPDX-License-Identifier: MIT
#pragma once

// How the benchmark programs print their timings for bench/run-benchmarks: "key<TAB>seconds"
// lines, the fastest and the median of the repetitions.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace zeth {

// Seconds from `start` to now, on the steady clock.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline void printFigure(const std::string& key, const std::vector<double>& seconds) {
    std::printf("%s_fastest\t%.6f\n", key.c_str(), *std::min_element(seconds.begin(), seconds.end()));
    std::printf("%s_median\t%.6f\n", key.c_str(), median(seconds));
}

}  // namespace zeth
