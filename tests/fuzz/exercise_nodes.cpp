// SPDX-License-Identifier: MIT
// The browsing tree read node by node, as the window's tree, file list and panel and the
// tool's ls, info and shell completion read it.

#include <cstdio>
#include <cstdlib>

#include "browse/damage_notice.h"
#include "browse/list_columns.h"
#include "browse/node_panel.h"
#include "browse/node_path.h"
#include "browse/path_completion.h"
#include "tests/fuzz/exercise_steps.h"

namespace fuzzing {

using namespace zeth;

namespace {

// The tree is finite (disk, partition, volume, folder, program, samplebank, sample,
// waveform); the bound only protects the harness itself.
constexpr unsigned DeepestNode = 12;

constexpr SamplerModel Models[] = {ModelA3000, ModelA4000, ModelA5000};

// A harness-detected fault: said on standard error (the fuzzer's log), then a crash.
[[noreturn]] void fault(const char* what, const BrowseNode& node, const std::string& path) {
    std::fprintf(stderr, "fuzzing: %s: node '%s', path '%s'\n", what, escapeControlBytes(node.label).c_str(),
                 escapeControlBytes(path).c_str());
    std::abort();
}

// The file list of a prepared folder: its ".." row, a row per child, sorted by every column
// both ways, and the text shown when it lists nothing.
void exerciseList(ExerciseScope& scope, BrowseNode& folder) {
    const std::vector<ListColumn> columns = listColumnsFor(folder);
    const bool withSampleColumns = columns.size() > 2;
    std::vector<ListRow> rows;
    if (folder.parentNode) rows.push_back(parentListRow(*folder.parentNode));
    for (auto& child : folder.childNodes) rows.push_back(listRowFor(*child, withSampleColumns));
    for (ListColumn column : columns) {
        columnTitle(column);
        for (bool ascending : {true, false}) sortListRows(rows, column, ascending);
        for (const ListRow& row : rows) row.text(column);
    }
    emptyListText(folder, scope.tree);
}

// Describing a node never raises, whatever the medium holds: a raise here is a fault.
void exercisePanels(BrowseNode& node) {
    for (SamplerModel model : Models) describePanel(node, model, false);
    describePanel(node, ModelA5000, true);
}

// A node its path can name: no empty label on the way (an empty component names nothing: such a
// file's path names its folder), and no node on the way after a sibling of the same label (a
// path names the first of those).
bool nameableByPath(const BrowseNode& node, const BrowseNode& mediumNode) {
    for (const BrowseNode* up = &node; up && up != &mediumNode; up = up->parentNode) {
        if (up->label.empty() || !up->parentNode) return false;
        for (const auto& sibling : up->parentNode->childNodes) {
            if (sibling.get() == up) break;
            if (sibling->label == up->label) return false;
        }
    }
    return true;
}

// The path the window copies and the tool takes leads back to the node. Following it prepares
// the nodes on the way, which may raise.
void checkPathLeadsBack(BrowseNode& node, BrowseNode& mediumNode, const std::string& path) {
    const Outcome<BrowseNode*> found = resolveNodePath(mediumNode, path);
    // A damaged node on the way says so; a path that names nothing, or another node, is a fault.
    if (found.kind == BrowseResult::Kind::Damaged) return;
    if (!found.ok()) fault("its path names no node", node, path);
    if (found.value != &node) fault("its path names another node", node, path);
}

// The node's path, and the shell's completions below it and half-way along it.
void exercisePath(BrowseNode& node) {
    BrowseNode* mediumNode = mediumNodeOf(node);
    if (!mediumNode || mediumNode == &node) return;
    const std::string path = nodePathOf(node);
    if (nameableByPath(node, *mediumNode)) step([&] { checkPathLeadsBack(node, *mediumNode, path); });
    step([&] { completeNodePath(*mediumNode, path + "/"); });
    step([&] { completeNodePath(*mediumNode, path.substr(0, path.size() / 2)); });
}

void exerciseNode(ExerciseScope& scope, BrowseNode& node, unsigned depth) {
    const bool prepared = prepareNodeNotingDamage(node).ok();
    // Asked again, as a second look does: a damaged node reports again and doubles nothing.
    step([&] { prepareNode(node); });
    noteDamage(node);
    nodeSizeText(node);
    if (prepared) exerciseList(scope, node);
    exercisePanels(node);
    exercisePath(node);
    exerciseNodeExports(scope, node);
    if (depth >= DeepestNode) return;
    for (auto& child : node.childNodes) exerciseNode(scope, *child, depth + 1);
}

}  // namespace

void exerciseNodes(ExerciseScope& scope, BrowseNode& node) { exerciseNode(scope, node, 0); }

}  // namespace fuzzing
