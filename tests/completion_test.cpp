// SPDX-License-Identifier: MIT
// The shell completions and the manual page against the tool itself: every command, every
// long option of each and every value of an option with a fixed set, as the tool's own
// --help lists them, is offered by the bash and fish completions and named by the zsh
// completion and the manual page; and each shell parses its file.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using testsupport::CliRun;

const std::string SourceDir = std::string(DELVANE_FIXTURE_DIR) + "/../..";
const std::string BashFile = SourceDir + "/data/completion/a5k-delvane-cli.bash";
const std::string ZshFile = SourceDir + "/data/completion/_a5k-delvane-cli";
const std::string FishFile = SourceDir + "/data/completion/a5k-delvane-cli.fish";
const std::string ManPage = SourceDir + "/docs/a5k-delvane-cli.1";
const char* const BashCompletionLibrary = "/usr/share/bash-completion/bash_completion";

// One word the tool accepts: a command (no command given), an option of the tool or of
// `command`, or one of the fixed values of `option`.
struct ToolWord {
    std::string command;
    std::string option;
    std::string word;
};

std::string describe(const ToolWord& w) {
    return "a5k-delvane-cli " + w.command + (w.option.empty() ? "" : " " + w.option) + " -> " + w.word;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    return parts;
}

std::string helpOf(const std::string& command) {
    std::vector<std::string> arguments;
    if (!command.empty()) arguments.push_back(command);
    arguments.push_back("--help");
    const CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, arguments);
    EXPECT_EQ(0, run.status) << command << ": " << run.err;
    return run.out;
}

// The lines of the --help section headed `title` ("Options:"), up to the next blank line.
std::vector<std::string> sectionOf(const std::string& help, const std::string& title) {
    std::vector<std::string> section;
    bool inside = false;
    for (const std::string& line : linesOf(help)) {
        if (line == title) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside) {
            section.push_back(line);
        }
    }
    return section;
}

// The long options of one --help, each followed by its fixed values ("--kind TEXT:{a,b}").
void addOptionsOf(const std::string& command, std::vector<ToolWord>& words) {
    for (const std::string& line : sectionOf(helpOf(command), "Options:")) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] != '-') continue;  // a description's second line
        const std::string names = line.substr(start, line.find(' ', start) - start);
        std::string option;
        for (const std::string& name : split(names, ','))
            if (name.rfind("--", 0) == 0) option = name;
        if (option.empty()) continue;
        words.push_back({command, "", option});
        const size_t open = line.find(":{");
        const size_t close = line.find('}', open);
        if (open == std::string::npos || close == std::string::npos) continue;
        for (const std::string& value : split(line.substr(open + 2, close - open - 2), ','))
            words.push_back({command, option, value});
    }
}

// Every command, option and option value the built tool's --help lists.
std::vector<ToolWord> toolWords() {
    std::vector<ToolWord> words;
    addOptionsOf("", words);
    std::vector<std::string> commands;
    for (const std::string& line : sectionOf(helpOf(""), "Subcommands:")) {
        if (line.size() < 3 || line[2] == ' ') continue;
        commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        words.push_back({"", "", commands.back()});
    }
    for (const std::string& command : commands) addOptionsOf(command, words);
    return words;
}

// The words typed before completing `w`: the tool, its command and option, then the start
// of the word itself ("--" for an option, nothing for a command or value).
std::vector<std::string> typedBefore(const ToolWord& w) {
    std::vector<std::string> typed = {"a5k-delvane-cli"};
    if (!w.command.empty()) typed.push_back(w.command);
    if (!w.option.empty()) typed.push_back(w.option);
    typed.push_back(w.word.rfind("--", 0) == 0 ? "--" : "");
    return typed;
}

// What bash's completion of the file offers for the typed words, the last being completed.
std::vector<std::string> bashOffers(const std::vector<std::string>& typed) {
    std::string line, array;
    for (const std::string& word : typed) {
        line += (line.empty() ? "" : " ") + word;
        array += testsupport::quoted(word) + " ";
    }
    const std::string script = std::string("source ") + BashCompletionLibrary + "; source " + testsupport::quoted(BashFile) +
                               "; COMP_WORDS=(" + array + "); COMP_CWORD=" + std::to_string(typed.size() - 1) +
                               "; COMP_LINE=" + testsupport::quoted(line) + "; COMP_POINT=${#COMP_LINE}; _a5k_delvane_cli; " +
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    std::string out, err;
    EXPECT_EQ(0, testsupport::runCommand("bash -c " + testsupport::quoted(script), &out, &err)) << err;
    return linesOf(out);
}

// What fish's completion of the file offers for the typed words: the candidates, without
// their descriptions.
std::vector<std::string> fishOffers(const std::vector<std::string>& typed) {
    std::string line;
    for (const std::string& word : typed) line += (line.empty() ? "" : " ") + word;
    const std::string script = "source " + testsupport::quoted(FishFile) + "; complete -C " + testsupport::quoted(line);
    std::string out, err;
    EXPECT_EQ(0, testsupport::runCommand("fish --no-config -c " + testsupport::quoted(script), &out, &err)) << err;
    std::vector<std::string> offers;
    for (const std::string& offer : linesOf(out)) offers.push_back(offer.substr(0, offer.find('\t')));
    return offers;
}

bool offered(const std::vector<std::string>& offers, const std::string& word) {
    for (const std::string& offer : offers)
        if (offer == word) return true;
    return false;
}

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// True when `text` holds `word` with no letter, digit, '-' or '_' right before or after it.
bool holdsWord(const std::string& text, const std::string& word) {
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        const bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
        const size_t end = at + word.size();
        if (startsWord && (end == text.size() || !isWordCharacter(text[end]))) return true;
    }
    return false;
}

// The manual page's text as a reader sees it: "\-" as "-", and no font changes.
std::string manText(const std::string& source) {
    std::string text;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source.compare(i, 2, "\\-") == 0) {
            text += '-';
            ++i;
        } else if (source.compare(i, 2, "\\f") == 0 && i + 2 < source.size()) {
            i += 2;
        } else {
            text += source[i];
        }
    }
    return text;
}

bool haveProgram(const std::string& name) { return testsupport::runCommand("command -v " + name + " >/dev/null") == 0; }

class CompletionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { words = new std::vector<ToolWord>(toolWords()); }
    static void TearDownTestSuite() {
        delete words;
        words = nullptr;
    }

    // The words read from the tool; the list is empty only when the help could not be read.
    static const std::vector<ToolWord>& tool() {
        EXPECT_FALSE(words->empty()) << "no commands or options read from " << DELVANE_CLI_PATH << " --help";
        return *words;
    }

    // Checks that `offers` (of the typed words) holds every word of the tool, asking once per
    // typed line.
    static void expectEveryWordOffered(const std::function<std::vector<std::string>(const std::vector<std::string>&)>& offers) {
        std::map<std::vector<std::string>, std::vector<std::string>> asked;
        for (const ToolWord& w : tool()) {
            SCOPED_TRACE(describe(w));
            const std::vector<std::string> typed = typedBefore(w);
            if (!asked.count(typed)) asked[typed] = offers(typed);
            EXPECT_TRUE(offered(asked[typed], w.word)) << "not offered";
        }
    }

    static void expectEveryWordNamed(const std::string& text) {
        for (const ToolWord& w : tool()) {
            SCOPED_TRACE(describe(w));
            EXPECT_TRUE(holdsWord(text, w.word)) << "not named";
        }
    }

    static std::vector<ToolWord>* words;
};

std::vector<ToolWord>* CompletionTest::words = nullptr;

TEST_F(CompletionTest, HelpListsCommandsWithOptions) {
    // The reading of --help itself: each command's options start with its --help.
    bool sawCommand = false;
    for (const ToolWord& w : tool()) {
        const bool isCommand = w.command.empty() && w.option.empty() && w.word.rfind("--", 0) != 0;
        if (!isCommand) continue;
        sawCommand = true;
        SCOPED_TRACE(w.word);
        bool sawHelp = false;
        for (const ToolWord& option : tool())
            if (option.command == w.word && option.word == "--help") sawHelp = true;
        EXPECT_TRUE(sawHelp);
    }
    EXPECT_TRUE(sawCommand);
}

TEST_F(CompletionTest, BashOffersEveryCommandOptionAndValue) {
    if (testsupport::runCommand(std::string("test -r ") + BashCompletionLibrary) != 0)
        GTEST_SKIP() << "bash-completion is not installed";
    expectEveryWordOffered(bashOffers);
}

TEST_F(CompletionTest, FishOffersEveryCommandOptionAndValue) {
    if (!haveProgram("fish")) GTEST_SKIP() << "fish is not installed";
    expectEveryWordOffered(fishOffers);
}

TEST_F(CompletionTest, ZshNamesEveryCommandOptionAndValue) { expectEveryWordNamed(testsupport::readFile(ZshFile)); }

TEST_F(CompletionTest, ManualPageNamesEveryCommandOptionAndValue) {
    expectEveryWordNamed(manText(testsupport::readFile(ManPage)));
}

// A shell and its completion file.
struct ShellFile {
    const char* shell;
    const std::string* file;
};

void PrintTo(const ShellFile& c, std::ostream* out) { *out << c.shell; }

class CompletionSyntaxTest : public ::testing::TestWithParam<ShellFile> {};

TEST_P(CompletionSyntaxTest, ShellParsesItsFile) {
    const ShellFile& c = GetParam();
    if (!haveProgram(c.shell)) GTEST_SKIP() << c.shell << " is not installed";
    std::string out, err;
    EXPECT_EQ(0, testsupport::runCommand(std::string(c.shell) + " -n " + testsupport::quoted(*c.file), &out, &err)) << err;
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionSyntaxTest,
                         ::testing::Values(ShellFile{"bash", &BashFile}, ShellFile{"zsh", &ZshFile},
                                           ShellFile{"fish", &FishFile}),
                         [](const ::testing::TestParamInfo<ShellFile>& info) { return std::string(info.param.shell); });

}  // namespace
