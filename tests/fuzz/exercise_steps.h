// SPDX-License-Identifier: MIT
#pragma once

// What the parts of the media exercise share: one step at a time, and the per-node passes.

#include <functional>

#include "browse/browse_node.h"
#include "browse/browse_tree.h"
#include "browse/new_medium_draft.h"
#include "browse/opened_medium.h"
#include "tests/fuzz/private_folder.h"

namespace fuzzing {

// Runs one step that a front end guards; the unexpected error ends only that step.
void step(const std::function<void()>& work);

// Where a pass is: the tree and medium the node belongs to, the medium's own node (which the
// tree holds once it is opened), and the folder exports go to.
struct ExerciseScope {
    zeth::BrowseTree& tree;
    zeth::OpenedMedium& medium;
    zeth::BrowseNode& mediumNode;
    const PrivateFolder& outputs;
};

// Every node below `node` (itself included), as the window's tree, list and panel and the
// tool's ls, info and completion read them.
void exerciseNodes(ExerciseScope& scope, zeth::BrowseNode& node);

// The exports a node offers: a sample's waveform outline and WAV file, a sample's, samplebank's
// or program's instrument in every format.
void exerciseNodeExports(ExerciseScope& scope, zeth::BrowseNode& node);

// Every sample of the medium as WAV files with instruments, as the tool's export-all and the
// window's Export All Samples write them.
void exerciseBatchExports(ExerciseScope& scope);

// The medium's volumes and some objects of each copied into a new disk and a new floppy as
// make-disk and make-floppy copy them, written and read back: a copy refused says why, a
// medium written holds every file copied, byte for byte.
void exerciseNewMedia(ExerciseScope& scope);

// Writes `draft` into `path` (in a private folder) as the tool writes it: a refusal must say
// why and leave nothing; a medium written must open, prepare every node without damage and hold
// every file of the draft, byte for byte (a floppy's waveforms after their shorter header).
void writeAndCheckNewMedium(const zeth::NewMediumDraft& draft, const std::string& path);

}  // namespace fuzzing
