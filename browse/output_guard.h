// SPDX-License-Identifier: MIT
#pragma once

#include <memory>
#include <string>

#include "browse/browse_result.h"
#include "image/staged_output.h"

namespace zeth {

// Every output goes through a StagedOutput (image/staged_output.h), which refuses a file an
// open medium reads; these give its refusals and failures as the browsing layer's results.

// The output `path`, opened; null with the refusal ("'<out>' is a medium open in this program
// ('<medium>'); nothing was written. Choose another file.") or the system's reason ("Could not
// write '<out>': <reason>") in a failed result.
Outcome<std::unique_ptr<StagedOutput>> openOutput(const std::string& path);
// Commits `output`: done, or the refusal or reason as a failure.
BrowseResult commitOutput(StagedOutput& output);
// Why `output` failed or was refused, as a failure.
BrowseResult outputFailure(const StagedOutput& output);

// The file name offered for a copy of the medium at `mediumPath`: a drive's device name with
// ".bin" ("sdb.bin"), an image file's name with " copy" before its extension ("demo copy.bin"),
// so that the offer is never the medium itself.
std::string suggestedImageName(const std::string& mediumPath);

// The path of standard output as an output name.
constexpr const char* StandardOutputName = "-";

}  // namespace zeth
