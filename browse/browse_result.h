// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace zeth {

// How an operation of the browsing layer ended, with the sentence the front ends show: the one
// result of every operation (open, list, info, save, export, instrument). Data that could not
// be read (the unexpected error of the layers below) end here as `Damaged`; nothing raises
// past this layer's operations that answer with a result, and nothing here prints.
struct BrowseResult {
    enum class Kind { Done, Failed, Damaged, Cancelled };

    Kind kind = Kind::Done;
    std::string message;  // empty when done

    bool ok() const { return kind == Kind::Done; }
    static BrowseResult done() { return {}; }
    static BrowseResult failed(std::string message) { return {Kind::Failed, std::move(message)}; }
    static BrowseResult damaged(std::string message) { return {Kind::Damaged, std::move(message)}; }
    static BrowseResult cancelled(std::string message = {}) { return {Kind::Cancelled, std::move(message)}; }
};

// The same, for an operation that also gives a value: the value is there when the operation
// is done, and also where it is damaged but gave what could be read (a listing of the rows
// that could be read, with the damage said in `message`).
template <class Value>
struct Outcome : BrowseResult {
    Value value{};

    Outcome() = default;
    Outcome(BrowseResult result) : BrowseResult(std::move(result)) {}  // NOLINT: a failure converts
    Outcome(Value value, BrowseResult result = {}) : BrowseResult(std::move(result)), value(std::move(value)) {}
    const BrowseResult& result() const { return *this; }
};

// "The data of '<what>' could not be read: the medium looks damaged."
std::string damagedDataMessage(const std::string& what);

// Runs `work`; data that cannot be read end it with a Damaged result naming `what`, or with
// the failure's own sentence where it carries one.
BrowseResult guardDamagedData(const std::string& what, const std::function<BrowseResult()>& work);

}  // namespace zeth
