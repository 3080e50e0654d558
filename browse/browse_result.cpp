// SPDX-License-Identifier: MIT
#include "browse/browse_result.h"

#include "image/unexpected_error.h"

namespace zeth {

std::string damagedDataMessage(const std::string& what) {
    return "The data of '" + what + "' could not be read: the medium looks damaged.";
}

BrowseResult guardDamagedData(const std::string& what, const std::function<BrowseResult()>& work) {
    try {
        return work();
    } catch (const UnexpectedError& error) {
        return BrowseResult::damaged(error.sentence.empty() ? damagedDataMessage(what) : error.sentence);
    }
}

}  // namespace zeth
