#include "cli/commands_view.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>

#include "cli/media.h"
#include "content/parameter_rows.h"
#include "disk/element.h"

namespace zeth::cli {

namespace {

void writeText(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int outlineMedium(const std::string& media, bool detailed) {
    return guardUnexpectedError(media, "", [&] {
        std::unique_ptr<OpenedMedium> medium = openMedium(media);
        if (!medium) return int(ExitFailure);
        medium->outlineElement().print(stdout, detailed, 0);
        return int(ExitOk);
    });
}

// Children in display order, "label<TAB>size" each; the listing is written only once every
// size could be read, so a damaged medium never leaves half a listing behind.
int listNode(const std::string& media, const std::string& nodePath) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMedium(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        prepareNode(*node);
        std::string listing;
        for (auto& child : node->childNodes) listing += child->label + "\t" + nodeSizeText(*child) + "\n";
        writeText(listing);
        return int(ExitOk);
    });
}

int showNode(const std::string& media, const std::string& nodePath, SamplerModel model) {
    return guardUnexpectedError(media, nodePath, [&] {
        std::unique_ptr<OpenedMedium> medium = openMedium(media);
        if (!medium) return int(ExitFailure);
        BrowseNode* node = findMediumNode(*medium, nodePath);
        if (!node) return int(ExitFailure);
        // The rows need no children: a disk with a damaged partition still shows its own rows.
        if (node->nodeKind == NodeText) {
            writeText(node->text);
        } else if (node->nodeKind == NodeElement) {
            ParameterRows rows = elementRows(node->element, model, [] {
                std::fprintf(stderr, "Warning: this file is corrupted!\n");
            });
            std::string text;
            for (const ParameterRow& row : rows) text += row.label + "\t" + row.value + "\n";
            writeText(text);
        }
        // A heading (a category folder, the archive file) has no rows.
        return int(ExitOk);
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
    return {sub, [media, nodePath] { return listNode(*media, *nodePath); }};
}

Command addInfoCommand(CLI::App& app) {
    CLI::App* sub = app.add_subcommand("info", "Show a node's parameter rows: label<TAB>value");
    auto media = std::make_shared<std::string>();
    auto nodePath = std::make_shared<std::string>();
    auto model = std::make_shared<std::string>("A5000");
    sub->add_option("--model", *model, "Sampler model whose effect names and rows are shown")
        ->check(CLI::IsMember({"A3000", "A4000", "A5000"}, CLI::ignore_case))
        ->capture_default_str();
    sub->add_option("MEDIA", *media, "Disk image file, drive device path or volume archive")->required();
    sub->add_option("PATH", *nodePath, "Labels from the medium down to the node, joined with '/'");
    return {sub, [media, nodePath, model] { return showNode(*media, *nodePath, modelNamed(*model)); }};
}

}  // namespace zeth::cli
