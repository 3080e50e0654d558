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

constexpr const char* CorruptFileNotice = "Warning: this file is corrupted!";
constexpr const char* WaveformNotFound = "The waveform data of this sample could not be found.";

// Why a sample's waveforms cannot be found or their length read, or empty when they can; the
// frames themselves may still hold unreadable blocks, which cost only their bytes.
std::string missingSampleData(YamahaAxkSample& sample) {
    try {
        sample.load();
        YamahaAxkWaveform* left = sample.leftWaveform();
        if (!left) return WaveformNotFound;
        left->dataSize();
        if (sample.isMono()) return "";
        YamahaAxkWaveform* right = sample.rightWaveform();
        if (!right) return WaveformNotFound;
        right->dataSize();
        return "";
    } catch (const UnexpectedError& error) {
        return error.sentence.empty() ? WaveformNotFound : error.sentence;
    }
}

// Adds `sentence` as a line of `text`, once.
void addLine(std::string& text, const std::string& sentence) {
    if (sentence.empty() || text.find(sentence) != std::string::npos) return;
    if (!text.empty()) text += "\n";
    text += sentence;
}

// The content of `node`; a node whose content cannot be read shows none and is marked damaged.
NodeContent readContent(BrowseNode& node, SamplerModel model, bool allParameters, bool& corrupt) {
    try {
        return nodeContent(node, model, [&] { corrupt = true; }, allParameters);
    } catch (const UnexpectedError& error) {
        markDamaged(node, error.sentence);
        return NodeContent();
    }
}

void addCommands(NodePanel& panel, BrowseNode& node, YamahaAxkSample* sample, bool playable) {
    for (NodeCommand command : commandsFor(node)) {
        const bool needsData = command == NodeCommand::Listen || command == NodeCommand::ExportWav ||
                               (sample && command == NodeCommand::ExportInstrument);
        if (!needsData || playable) panel.commands.push_back(command);
    }
}

}  // namespace

bool NodePanel::offers(NodeCommand command) const {
    return std::find(commands.begin(), commands.end(), command) != commands.end();
}

Outcome<NodePanel> describePanel(BrowseNode& node, SamplerModel model, bool allParameters) {
    NodePanel panel;
    std::string damage;  // what could not be read: the lines of the notice that make it damaged
    auto sayDamage = [&](const std::string& sentence) {
        addLine(damage, sentence);
        addLine(panel.notice, sentence);
    };
    prepareNodeNotingDamage(node);
    bool corrupt = false;
    panel.content = readContent(node, model, allParameters, corrupt);
    noteDamage(node);  // reading the content may have found records that cannot be read
    sayDamage(node.damageNotice);
    if (corrupt) addLine(panel.notice, CorruptFileNotice);
    // A drive that cannot be browsed says why.
    const bool unbrowsable = panel.content.kind == NodeContent::Nothing && !node.problem.empty();
    if (unbrowsable) addLine(panel.notice, node.problem);

    YamahaAxkElement* element = node.nodeKind == NodeElement ? node.element : nullptr;
    YamahaAxkSample* sample = element ? element->asSample() : nullptr;
    panel.picture = element && (sample || element->asWaveform()) && panel.content.kind == NodeContent::Rows;
    const std::string missingData =
        sample && panel.content.kind == NodeContent::Rows ? missingSampleData(*sample) : std::string(WaveformNotFound);
    const bool playable = sample && missingData.empty();
    addCommands(panel, node, sample, playable);
    if (sample && !playable) sayDamage(missingData);
    if (!damage.empty()) return Outcome<NodePanel>(std::move(panel), BrowseResult::damaged(damage));
    if (unbrowsable) return Outcome<NodePanel>(std::move(panel), BrowseResult::failed(node.problem));
    return Outcome<NodePanel>(std::move(panel));
}

Outcome<std::vector<BrowseNode*>> listChildren(BrowseNode& node) {
    const BrowseResult prepared = prepareNodeNotingDamage(node);
    if (!prepared.ok()) return prepared;
    std::vector<BrowseNode*> children;
    std::string damage = node.damageNotice;
    for (auto& child : node.childNodes) {
        children.push_back(child.get());
        nodeSizeBytes(*child);  // reads the child's header: what it finds missing is said with the rest
        noteDamage(*child);
        addLine(damage, child->damageNotice);
    }
    if (damage.empty()) return Outcome<std::vector<BrowseNode*>>(std::move(children));
    return Outcome<std::vector<BrowseNode*>>(std::move(children), BrowseResult::damaged(damage));
}

}  // namespace zeth
