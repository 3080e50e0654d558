// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace zeth {

class WindowServices;
class YamahaAxkDisk;

// "Save Disk Image...": copies the whole of `disk`, read from the medium at `mediumPath`, into
// `path` under a progress dialog that can cancel it. A file an open medium reads is refused; a
// copy cancelled or failed leaves no file; the status line says how it ended, and a box names
// the blocks that could not be read and were written as zeros.
void saveDiskImageShowingProgress(WindowServices& window, YamahaAxkDisk& disk, const std::string& mediumPath,
                                  const std::string& path);

}  // namespace zeth
