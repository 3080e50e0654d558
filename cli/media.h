// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "browse/browse_node.h"
#include "browse/opened_medium.h"

namespace zeth {
class YamahaAxkSample;
}

namespace zeth::cli {

// Opens MEDIA, recognised by its content; null after writing why on standard error. Opening
// an archive reads it whole, which may raise the unexpected error (run it inside
// guardUnexpectedError).
std::unique_ptr<OpenedMedium> openMediumOrReport(const std::string& path);

// The node at `nodePath` below the medium's node (see browse/node_path.h); null after writing
// "No such node: '<PATH>'" on standard error. Reading the nodes on the way may raise.
BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath);

// The sample at `nodePath`; null after writing why on standard error (no such node, or
// "'<PATH>' is not a sample").
YamahaAxkSample* findSample(OpenedMedium& medium, const std::string& nodePath);

// Runs a command's work; the unexpected error of the reading layers (whose line "Unexpected
// error!" is already on standard error) becomes a sentence on standard error saying what
// could not be read, and exit status 1.
int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work);
// That sentence alone, for data a browsing operation found damaged; returns exit status 1.
int reportDamagedData(const std::string& mediaPath, const std::string& nodePath);

// Text read from the medium, written to standard output with its control bytes as "\xHH";
// a multi-line text (an archive's information text, an outline) may keep its line breaks.
enum class LineBreaks { Escape, Keep };
void writeMediumText(const std::string& text, LineBreaks lineBreaks = LineBreaks::Escape);

}  // namespace zeth::cli
