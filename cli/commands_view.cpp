// SPDX-License-Identifier: MIT
#include "cli/commands_view.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "browse/damage_notice.h"
#include "browse/node_content.h"
#include "browse/node_path.h"
#include "cli/json_output.h"
#include "cli/media.h"
#include "cli/messages.h"
#include "disk/element.h"

namespace zeth::cli {

namespace {

// The element layer prints the outline onto a stream; it is gathered in memory so that its
// names can be shown safely, and written out even when a damaged part ends it early.
class CapturedOutline {
public:
    CapturedOutline() : stream(open_memstream(&buffer, &size)) {}
    ~CapturedOutline() {
        if (stream) std::fclose(stream);
        if (buffer) writeMediumText(std::string(buffer, size), LineBreaks::Keep);
        std::free(buffer);
    }
    CapturedOutline(const CapturedOutline&) = delete;
    CapturedOutline& operator=(const CapturedOutline&) = delete;

    FILE* stream;

private:
    char* buffer = nullptr;
    size_t size = 0;
};

int outlineMedium(const std::string& media, bool detailed) {
    return guardUnexpectedError(media, "", [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        CapturedOutline outline;
        medium->outlineElement().print(outline.stream ? outline.stream : stdout, detailed, 0);
        return int(ExitOk);
    });
}

// Children in display order, "label<TAB>size" each. A child whose name or size cannot be read
// is listed as "???" with no size; the listing is complete, what could not be read is said on
// standard error, and the exit status says so.
// --json: {"children": [{"label", "size" (bytes, null when none or unreadable), "damaged"}]}.
nlohmann::json childrenJson(BrowseNode& node) {
    nlohmann::json children = nlohmann::json::array();
    for (auto& child : node.childNodes) {
        const std::optional<uint64_t> size = nodeSizeBytes(*child);
        children.push_back({{"label", jsonText(child->label)},
                            {"size", size ? nlohmann::json(*size) : nlohmann::json(nullptr)},
                            {"damaged", child->damaged}});
    }
    return {{"children", children}};
}

int listNode(const std::string& media, const std::string& nodePath, bool json) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        if (!prepareNodeNotingDamage(*node)) {
            tell("%s\n", escapeControlBytes(node->damageNotice).c_str());
            return int(ExitFailure);
        }
        if (json) {
            printJson(childrenJson(*node));
        } else {
            for (auto& child : node->childNodes) {
                const std::string size = nodeSizeText(*child);
                writeMediumText(child->label);
                std::printf("\t%s\n", size.c_str());
            }
        }
        flushStandardOutput();
        int status = ExitOk;
        auto report = [&](BrowseNode& damaged) {
            noteDamage(damaged);
            if (damaged.damageNotice.empty()) return;
            tell("%s\n", escapeControlBytes(damaged.damageNotice).c_str());
            status = ExitFailure;
        };
        report(*node);
        for (auto& child : node->childNodes) report(*child);
        return status;
    });
}

// --json: {"label", "size" (bytes, null when none), "rows": [{"label", "value"}]}, and "text"
// for a text node.
nlohmann::json contentJson(BrowseNode& node, const NodeContent& content) {
    nlohmann::json rows = nlohmann::json::array();
    for (const ParameterRow& row : content.rows) rows.push_back({{"label", jsonText(row.label)}, {"value", jsonText(row.value)}});
    const std::optional<uint64_t> size = nodeSizeBytes(node);
    nlohmann::json document = {{"label", jsonText(node.label)},
                               {"size", size ? nlohmann::json(*size) : nlohmann::json(nullptr)},
                               {"rows", rows}};
    if (content.kind == NodeContent::Text) document["text"] = jsonText(content.text);
    return document;
}

int showNode(const std::string& media, const std::string& nodePath, SamplerModel model, bool allParameters, bool json) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMediumOrReport(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        NodeContent content = nodeContent(*node, model, [] {
            tell("Warning: this file is corrupted!\n");
        }, allParameters);
        if (json) {
            printJson(contentJson(*node, content));
        } else {
            if (content.kind == NodeContent::Text) writeMediumText(content.text, LineBreaks::Keep);
            for (const ParameterRow& row : content.rows) {
                writeMediumText(row.label);
                std::fputc('\t', stdout);
                writeMediumText(row.value);
                std::fputc('\n', stdout);
            }
        }
        // What of the node could not be read is said after what could.
        noteDamage(*node);
        if (node->damageNotice.empty()) return int(ExitOk);
        flushStandardOutput();
        tell("%s\n", escapeControlBytes(node->damageNotice).c_str());
        return int(ExitFailure);
    });
}

// The option's check has accepted one of the three names, in either case.
SamplerModel modelNamed(std::string name) {
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (name == "A3000") return ModelA3000;
    if (name == "A4000") return ModelA4000;
    return ModelA5000;
}

}  // namespace

Command addOutlineCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("outline", "Print the element outline of a disk or of an archive's volume");
    auto media = std::make_shared<std::string>();
    auto detailed = std::make_shared<bool>(false);
    sub->add_flag("--detailed", *detailed, "Show table indexes and the file system's directories");
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    return {sub, [media, detailed] { return outlineMedium(*media, *detailed); }};
}

Command addLsCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("ls", "List the children of a node: label<TAB>size, in display order");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the node, joined with '/'");
    auto json = std::make_shared<bool>(false);
    sub->add_flag("--json", *json, "Print one JSON document: the children with their sizes in bytes");
    return {sub, [media, nodePath, json] { return listNode(*media, *nodePath, *json); }};
}

Command addInfoCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("info", "Show a node's parameter rows: label<TAB>value");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    auto model = std::make_shared<std::string>("A5000");
    auto all = std::make_shared<bool>(false);
    sub->add_flag("--all", *all, "Add every parameter of a sample, samplebank or program below the usual rows");
    sub->add_option("--model", *model, "Sampler model whose effect names and rows are shown")
        ->check(CLI::IsMember({"A3000", "A4000", "A5000"}, CLI::ignore_case))
        ->capture_default_str();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the node, joined with '/'");
    auto json = std::make_shared<bool>(false);
    sub->add_flag("--json", *json, "Print one JSON document: the rows, and the size in bytes");
    return {sub, [media, nodePath, model, all, json] {
        return showNode(*media, *nodePath, modelNamed(*model), *all, *json);
    }};
}

}  // namespace zeth::cli
