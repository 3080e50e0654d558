// SPDX-License-Identifier: MIT
#include "browse/background_digests.h"

#include "browse/file_digest.h"

namespace zeth {

BackgroundDigests::BackgroundDigests() : thread([this] { work(); }) {}

BackgroundDigests::~BackgroundDigests() { finish(); }

void BackgroundDigests::add(const std::string& path) {
    {
        const std::lock_guard<std::mutex> hold(mutex);
        pending.push_back(path);
    }
    wake.notify_one();
}

std::map<std::string, Outcome<std::string>> BackgroundDigests::results() {
    finish();
    return std::move(taken);
}

void BackgroundDigests::finish() {
    {
        const std::lock_guard<std::mutex> hold(mutex);
        closing = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
}

void BackgroundDigests::work() {
    std::unique_lock<std::mutex> hold(mutex);
    while (true) {
        wake.wait(hold, [this] { return closing || !pending.empty(); });
        if (pending.empty()) return;  // closing, and everything taken
        const std::string path = std::move(pending.front());
        pending.pop_front();
        hold.unlock();
        Outcome<std::string> digest = fileSha256(path);
        hold.lock();
        taken[path] = std::move(digest);
    }
}

}  // namespace zeth
