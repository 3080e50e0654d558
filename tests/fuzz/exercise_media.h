// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace fuzzing {

// Read everything of a medium the way the command-line tool and the window do: validity,
// every partition, volume and file, both outlines, the browsing nodes with their sizes,
// the parameter rows under the three sampler models, holding and exporting every sample.
// Damaged data may only end a step with the unexpected error, which is caught here; any
// other exception propagates, and a crash is a crash.
// A disk image is a partitioned sampler disk or a DOS floppy.
void exerciseDiskImage(const std::string& path);
void exerciseArchive(const std::string& path);
// Reads `text` as a cue sheet and as a CloneCD control file.
void exerciseCdSheets(const std::string& text);

}  // namespace fuzzing
