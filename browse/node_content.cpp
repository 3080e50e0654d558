// SPDX-License-Identifier: MIT
#include "browse/node_content.h"

#include "disk/element.h"

namespace zeth {

// Turns a node into panel content by its kind: a text node gives its text, an element its
// parameter rows, and anything else stays Nothing.
NodeContent nodeContent(BrowseNode& node, SamplerModel model, const CorruptFileReport& onCorrupt,
                        bool allParameters) {
    NodeContent content;
    if (node.nodeKind == NodeText) {
        content.kind = NodeContent::Text;
        content.text = node.text;
    } else if (node.nodeKind == NodeElement && node.element) {
        content.kind = NodeContent::Rows;
        content.rows = elementRows(node.element, model, onCorrupt);
        content.isSample = node.element->asSample() != nullptr;
        // The extra rows go after the usual ones, which keep their places; an element without a
        // file gets none.
        if (allParameters && node.element->asFile()) {
            ParameterRows more = allParameterRows(node.element->asFile());
            content.rows.insert(content.rows.end(), more.begin(), more.end());
        }
    }
    return content;
}

}  // namespace zeth
