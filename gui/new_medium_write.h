// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "browse/new_medium_draft.h"

namespace zeth {

class WindowServices;

// "Write Disk Image..." and "Write Floppy Image...": writes the whole medium `draft` makes into
// `path` under a progress dialog whose Cancel stops it. A file an open medium reads is refused;
// a write cancelled or failed leaves no file and the file it would replace as it was. Done,
// with every note of what was changed on the way in `notes`; else why not.
BrowseResult writeNewMediumShowingProgress(WindowServices& window, const NewMediumDraft& draft,
                                           const std::string& path, std::vector<std::string>& notes);

}  // namespace zeth
