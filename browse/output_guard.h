// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

namespace zeth {

// The program never writes to the medium it reads. Every output it is about to create (a disk
// copy, a WAV file, a batch export's files) is checked first: an output that is the medium
// itself, by any path, symbolic or hard link, or device node, is refused. "-" names standard
// output, which is checked the same way (it may have been redirected onto the medium).
// Returns the message to show, or an empty string when the output may be written.
std::string refuseOutputOntoMedium(const std::string& mediumPath, const std::string& outputPath);

// The same for a front end with several media open (the window): an output onto `mediumPath`,
// the medium being read, is refused as above; one onto any of `openMedia` (every other
// medium and drive the front end has open) says it is open. Empty when the output may be written.
std::string refuseOutputOntoOpenMedia(const std::string& mediumPath, const std::vector<std::string>& openMedia,
                                      const std::string& outputPath);

// True when the two paths name one medium (one file by any path or link, or one device).
bool isSameMedium(const std::string& a, const std::string& b);
// The file name offered for a copy of the medium at `mediumPath`: a drive's device name with
// ".bin" ("sdb.bin"), an image file's name with " copy" before its extension ("demo copy.bin"),
// so that the offer is never the medium itself.
std::string suggestedImageName(const std::string& mediumPath);

// The path of standard output as an output name.
constexpr const char* StandardOutputName = "-";

}  // namespace zeth
