// SPDX-License-Identifier: MIT
#include "browse/output_guard.h"

namespace zeth {

Outcome<std::unique_ptr<StagedOutput>> openOutput(const std::string& path) {
    auto output = std::make_unique<StagedOutput>(path);
    if (!output->open()) return outputFailure(*output);
    return Outcome<std::unique_ptr<StagedOutput>>(std::move(output));
}

BrowseResult commitOutput(StagedOutput& output) {
    return output.commit() ? BrowseResult::done() : outputFailure(output);
}

BrowseResult outputFailure(const StagedOutput& output) {
    return BrowseResult::failed(output.problem().empty() ? couldNotWriteMessage(output.path(), output.error())
                                                         : output.problem());
}

std::string suggestedImageName(const std::string& mediumPath) {
    const size_t slash = mediumPath.rfind('/');
    const std::string name = slash == std::string::npos ? mediumPath : mediumPath.substr(slash + 1);
    if (name.empty()) return "disk.bin";
    if (mediumPath.compare(0, 5, "/dev/") == 0) return name + ".bin";
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + " copy.bin";
    // A cue sheet or CloneCD control file only names the disc's image; the copy is of its sectors.
    std::string extension = name.substr(dot);
    for (char& c : extension) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (extension == ".cue" || extension == ".ccd") return name.substr(0, dot) + " copy.bin";
    return name.substr(0, dot) + " copy" + name.substr(dot);
}

}  // namespace zeth
