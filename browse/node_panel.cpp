// SPDX-License-Identifier: MIT
#include "browse/node_panel.h"

#include <algorithm>

#include "browse/damage_notice.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "disk/element.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

// Assembles the NodePanel of a node and turns read failures into notices. describePanel prepares
// the node, reads its content through nodeContent, then filters the list from commandsFor by
// whether a sample's waveform data can be reached. The order matters: a failed read marks the node
// damaged before commandsFor runs, so the instrument and all-samples exports are already refused.
constexpr const char* CorruptFileNotice = "Warning: this file is corrupted!";

// A sample's waveforms can be found and their length read; the frames themselves may still
// hold unreadable blocks, which cost only their bytes.
bool sampleDataReachable(YamahaAxkSample& sample) {
    try {
        sample.load();
        YamahaAxkWaveform* left = sample.leftWaveform();
        if (!left) return false;
        // Called only for its exception: a length that cannot be read makes the sample
        // unreachable.
        left->dataSize();
        if (!sample.isMono()) {
            YamahaAxkWaveform* right = sample.rightWaveform();
            if (!right) return false;
            right->dataSize();
        }
        return true;
    } catch (const UnexpectedError&) {
        return false;
    }
}

void addNotice(std::string& notice, const std::string& sentence) {
    // Preparing and reading may report the same damage, so a sentence already in the notice is not
    // repeated.
    if (notice.find(sentence) != std::string::npos) return;
    if (!notice.empty()) notice += "\n";
    notice += sentence;
}

}  // namespace

bool NodePanel::offers(NodeCommand command) const {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

NodePanel describePanel(BrowseNode& node, SamplerModel model, bool allParameters) {
    NodePanel panel;
    prepareNodeNotingDamage(node);
    bool corrupt = false;
    try {
        // The flag lives outside the call, so the corruption notice is still given when reading
        // raises after the callback.
        panel.content = nodeContent(node, model, [&] { corrupt = true; }, allParameters);
    } catch (const UnexpectedError&) {
        panel.content = NodeContent();
        node.damaged = node.grey = true;
        noteDamage(node);
    }
    if (!node.damageNotice.empty()) addNotice(panel.notice, node.damageNotice);
    if (corrupt) addNotice(panel.notice, CorruptFileNotice);
    // A drive that cannot be browsed says why.
    if (panel.content.kind == NodeContent::Nothing && !node.problem.empty()) addNotice(panel.notice, node.problem);

    YamahaAxkElement* element = node.nodeKind == NodeElement ? node.element : nullptr;
    YamahaAxkSample* sample = element ? element->asSample() : nullptr;
    panel.picture = element && (sample || element->asWaveform()) && panel.content.kind == NodeContent::Rows;
    const bool playable = sample && panel.content.kind == NodeContent::Rows && sampleDataReachable(*sample);
    for (NodeCommand command : commandsFor(node)) {
        // Instrument export also applies to samplebanks and programs, whose waveforms are not
        // tested here; only for a sample does it depend on `playable`.
        const bool needsData = command == NodeCommand::Listen || command == NodeCommand::ExportWav ||
                               (sample && command == NodeCommand::ExportInstrument);
        if (!needsData || playable) panel.commands.push_back(command);
    }
    if (sample && !playable) addNotice(panel.notice, "The waveform data of this sample could not be found.");
    return panel;
}

}  // namespace zeth
