// SPDX-License-Identifier: MIT
#pragma once

namespace zeth {
class OpenedMedium;
}

namespace zeth::cli {

// Names on standard error the byte ranges of the medium that could not be read (bad
// sectors) and were given as zeros; true when there were any.
bool reportUnreadableBlocks(OpenedMedium& medium);

}  // namespace zeth::cli
