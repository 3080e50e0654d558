// SPDX-License-Identifier: MIT
#pragma once

// Reads a WAV file back with libsndfile, a reader of its own: for tests that link sndfile.

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct WavContents {
    int channels = 0;
    int rate = 0;
    std::vector<int16_t> samples;  // interleaved
};

inline WavContents readWav(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    WavContents contents;
    if (!file) return contents;
    contents.channels = info.channels;
    contents.rate = info.samplerate;
    contents.samples.resize(size_t(info.frames) * info.channels);
    sf_readf_short(file, contents.samples.data(), info.frames);
    sf_close(file);
    return contents;
}

}  // namespace testsupport
