// SPDX-License-Identifier: MIT
#include "gui/tree_node.h"

#include "browse/node_path.h"
#include "disk/element.h"

namespace zeth {

YamahaAxkSample* sampleOfNode(const wxYamahaAxkTreeNode& node) {
    return node.nodeKind == NodeElement && node.element ? node.element->asSample() : nullptr;
}

wxString displayText(const std::string& bytes) {
    const std::string shown = escapeControlBytes(bytes);
    wxString text = wxString::FromUTF8(shown.data(), shown.size());
    if (text.empty() && !shown.empty()) text = wxString(shown.data(), wxConvISO8859_1, shown.size());
    return text;
}

wxString displayLines(const std::string& bytes) {
    wxString text;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        size_t lineEnd = end;
        if (lineEnd > start && bytes[lineEnd - 1] == '\r') --lineEnd;
        text += displayText(bytes.substr(start, lineEnd - start));
        if (end == bytes.size()) break;
        text += '\n';
        start = end + 1;
    }
    return text;
}

std::string fileSystemPath(const wxString& path) {
    return std::string(path.fn_str());
}

}  // namespace zeth
