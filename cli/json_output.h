// SPDX-License-Identifier: MIT
#pragma once

// The --json form of the listing commands: one JSON document on standard output.

#include <nlohmann/json.hpp>

#include <string>

namespace zeth::cli {

// A text read from the medium as a JSON string: as read when it is UTF-8, else each byte as
// the Latin-1 character it stands for (as the window shows it). JSON's escapes (control bytes
// as \u00XX, quotes, backslashes) are the writer's.
std::string jsonText(const std::string& bytes);

// Writes the document, indented, and a line break.
void printJson(const nlohmann::json& document);

}  // namespace zeth::cli
