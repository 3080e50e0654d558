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

// Opens MEDIA, recognised by its content; null after writing why on standard error.
std::unique_ptr<OpenedMedium> openMediumOrReport(const std::string& path);

// The node at `nodePath` below the medium's node (see browse/node_path.h); null after writing
// why on standard error ("No such node: '<PATH>'", or what on the way could not be read).
BrowseNode* findMediumNode(OpenedMedium& medium, const std::string& nodePath);

// The sample at `nodePath`; null after writing why on standard error (no such node, or
// "'<PATH>' is not a sample").
YamahaAxkSample* findSample(OpenedMedium& medium, const std::string& nodePath);

// Runs a command's work; the unexpected error of the reading layers becomes its own sentence
// on standard error (or one saying what could not be read, where it has none), and exit status 1.
int guardUnexpectedError(const std::string& mediaPath, const std::string& nodePath, const std::function<int()>& work);

// The sentences of a browsing operation's message on standard error, one message a line, with
// their control bytes as "\xHH", after what standard output holds so far.
void tellSentences(const std::string& sentences);
// Exit status 0 for a done result; else 1, its sentences said on standard error.
int reportResult(const BrowseResult& result);

// Text read from the medium, written to standard output with its control bytes as "\xHH";
// a multi-line text (an archive's information text, an outline) may keep its line breaks.
enum class LineBreaks { Escape, Keep };
void writeMediumText(const std::string& text, LineBreaks lineBreaks = LineBreaks::Escape);

}  // namespace zeth::cli
