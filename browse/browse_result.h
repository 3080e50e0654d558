// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace zeth {

// How an operation of the browsing layer ended, with the sentence the front ends show. Data
// that could not be read (the unexpected error of the layers below) end here as `Damaged`;
// nothing raises past this layer's operations that answer with a result.
struct BrowseResult {
    enum class Kind { Done, Failed, Damaged };

    Kind kind = Kind::Done;
    std::string message;  // empty when done

    bool ok() const { return kind == Kind::Done; }
    static BrowseResult done() { return {}; }
    static BrowseResult failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    static BrowseResult damaged(std::string message) { return {Kind::Damaged, std::move(message)}; }
};

// "The data of '<what>' could not be read: the medium looks damaged."
std::string damagedDataMessage(const std::string& what);

// Runs `work`; data that cannot be read end it with a Damaged result naming `what`.
BrowseResult guardDamagedData(const std::string& what, const std::function<BrowseResult()>& work);

}  // namespace zeth
