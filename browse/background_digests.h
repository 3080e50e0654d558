// SPDX-License-Identifier: MIT
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "browse/browse_result.h"

namespace zeth {

// SHA-256 digests of files (see fileSha256) taken on a thread of its own while the caller goes
// on: the medium's own digest while its samples are written, each file's while the next is.
class BackgroundDigests {
public:
    BackgroundDigests();
    // Takes what was asked for, then ends the thread.
    ~BackgroundDigests();
    BackgroundDigests(const BackgroundDigests&) = delete;
    BackgroundDigests& operator=(const BackgroundDigests&) = delete;

    void add(const std::string& path);
    // Once: waits for every digest asked for; by path, the digest or the failure's sentence.
    std::map<std::string, Outcome<std::string>> results();

private:
    void work();
    void finish();

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> pending;
    bool closing = false;
    std::map<std::string, Outcome<std::string>> taken;
    std::thread thread;  // last: it starts once the rest is made
};

}  // namespace zeth
