// SPDX-License-Identifier: MIT
// The window's built-in icons and its help file, read the way the window reads them.

#include "gui/embedded_icons.h"
#include "gui/help.h"
#include "gui/resources.h"
#include "tests/gui/gui_test.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/html/helpdata.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/image.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>
#include <wx/stream.h>
#include <wx/wfstream.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>

namespace zeth {
namespace {

const wxString helpFile = DELVANE_HELP_FILE;

struct IconCase {
    const char* name;
    int side;
};

std::vector<IconCase> everyIcon() {
    std::vector<IconCase> icons;
    for (const char* name : sharedImageNames) icons.push_back({name, sharedImageSide});
    icons.push_back({refreshToolName, toolBitmapSide});
    for (const char* name : toolNames) icons.push_back({name, toolBitmapSide});
    icons.push_back({mainIconName, windowIconSide});
    return icons;
}

// Counts the see-through, opaque and coloured (opaque, not black) pixels of an image.
struct PixelCounts {
    int transparent = 0, opaque = 0, coloured = 0;
};

PixelCounts countPixels(const wxImage& image) {
    PixelCounts counts;
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            const unsigned char alpha = image.HasAlpha() ? image.GetAlpha(x, y) : 255;
            if (alpha == 0) ++counts.transparent;
            if (alpha < 200) continue;
            ++counts.opaque;
            if (image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) > 60) ++counts.coloured;
        }
    }
    return counts;
}

bool samePixels(const wxImage& a, const wxImage& b) {
    if (a.GetSize() != b.GetSize() || a.HasAlpha() != b.HasAlpha()) return false;
    const std::size_t pixels = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight();
    if (std::memcmp(a.GetData(), b.GetData(), pixels * 3) != 0) return false;
    return !a.HasAlpha() || std::memcmp(a.GetAlpha(), b.GetAlpha(), pixels) == 0;
}

TEST(Icons, EveryIconDrawsAtItsSize) {
    // A malformed drawing gives an empty bundle without a word; a drawing coloured through a
    // <style> block comes out black.
    for (const IconCase& icon : everyIcon()) {
        SCOPED_TRACE(icon.name);
        ASSERT_NE(svgResource(icon.name), nullptr);
        const wxSize size(icon.side, icon.side);
        const wxBitmapBundle bundle = resourceBitmap(icon.name, size);
        ASSERT_TRUE(bundle.IsOk());
        EXPECT_EQ(bundle.GetDefaultSize(), size);
        const wxBitmap bitmap = bundle.GetBitmap(size);
        ASSERT_TRUE(bitmap.IsOk());
        EXPECT_EQ(bitmap.GetSize(), size);
        const PixelCounts pixels = countPixels(bitmap.ConvertToImage());
        EXPECT_GT(pixels.opaque, icon.side * icon.side / 10) << "hardly anything drawn";
        EXPECT_GT(pixels.coloured, pixels.opaque / 4) << "drawn black";
        if (icon.name != std::string(mainIconName)) {
            EXPECT_GT(pixels.transparent, 0) << "no see-through background";
        }
    }
}

TEST(Icons, OnlyTheKnownIconsAreBuiltIn) {
    std::set<std::string> known;
    for (const IconCase& icon : everyIcon()) known.insert(icon.name);
    EXPECT_EQ(known.size(), embeddedIconCount);
    for (std::size_t i = 0; i < embeddedIconCount; ++i) EXPECT_EQ(known.count(embeddedIcons[i].name), 1u) << embeddedIcons[i].name;
}

TEST(Icons, UnknownNameGivesNothing) {
    EXPECT_EQ(svgResource("AxkDELVANE_ICON_NOSUCH"), nullptr);
    EXPECT_EQ(svgResource("axkdelvane_icon_sample"), nullptr);  // names are exact
    EXPECT_FALSE(resourceBitmap("AxkDELVANE_ICON_NOSUCH", wxSize(24, 24)).IsOk());
    EXPECT_FALSE(resourceIcon("AxkDELVANE_ICON_NOSUCH", 32).IsOk());
}

TEST(Icons, WindowIconHasTheDesktopSizes) {
    EXPECT_TRUE(resourceIcon(mainIconName, windowIconSide).IsOk());
    const wxIconBundle icons = mainIconBundle();
    for (int side : {16, 32, 48}) {
        SCOPED_TRACE(side);
        const wxIcon icon = icons.GetIconOfExactSize(wxSize(side, side));
        ASSERT_TRUE(icon.IsOk());
        EXPECT_EQ(icon.GetWidth(), side);
    }
}

TEST(Icons, SharedImageListHoldsTheEighteenImagesInOrder) {
    const struct {
        NodeImage image;
        const char* name;
    } order[] = {
        {ImageMyComputer, "AxkDELVANE_ICON_MYCOMPUTER"}, {ImageFloppy, "AxkDELVANE_ICON_FLOPPY"},
        {ImageFixedDisk, "AxkDELVANE_ICON_HARDDRIVE"},   {ImageCdRom, "AxkDELVANE_ICON_CDROM"},
        {ImageRemovable, "AxkDELVANE_ICON_REMOVABLE"},   {ImageNetwork, "AxkDELVANE_ICON_REMOTE"},
        {ImageOpenFolder, "AxkDELVANE_ICON_OPENFOLDER"}, {ImageClosedFolder, "AxkDELVANE_ICON_CLOSEDFOLDER"},
        {ImageFile, "AxkDELVANE_ICON_FILE"},             {ImagePartition, "AxkDELVANE_ICON_PARTITION"},
        {ImageVolume, "AxkDELVANE_ICON_VOLUME"},         {ImageWaveform, "AxkDELVANE_ICON_WAVEFORM"},
        {ImageSample, "AxkDELVANE_ICON_SAMPLE"},         {ImageSamplebank, "AxkDELVANE_ICON_SAMPLEBANK"},
        {ImageSequence, "AxkDELVANE_ICON_SEQUENCE"},     {ImageProgram, "AxkDELVANE_ICON_PROGRAM"},
        {ImageParentFolder, "AxkDELVANE_ICON_FOLDERUP"},     {ImageTextFile, "AxkDELVANE_ICON_TXTFILE"},
    };
    const std::unique_ptr<wxImageList> list = makeSharedImageList();
    ASSERT_EQ(list->GetImageCount(), sharedImageCount);
    ASSERT_EQ(std::size(order), static_cast<std::size_t>(sharedImageCount));
    int width = 0, height = 0;
    ASSERT_TRUE(list->GetSize(0, width, height));
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 24);
    const wxSize size(24, 24);
    for (int index = 0; index < sharedImageCount; ++index) {
        SCOPED_TRACE(order[index].name);
        EXPECT_EQ(int(order[index].image), index);
        EXPECT_STREQ(sharedImageNames[index], order[index].name);
        const wxBitmap listed = list->GetBitmap(index);
        ASSERT_TRUE(listed.IsOk());
        EXPECT_EQ(listed.GetSize(), size);
        EXPECT_TRUE(samePixels(listed.ConvertToImage(),
                               resourceBitmap(order[index].name, size).GetBitmap(size).ConvertToImage()));
    }
}

// ---- Help --------------------------------------------------------------------------------

class Help : public testing::Test {
protected:
    void SetUp() override {
        registerHelpBookReader();
        ASSERT_TRUE(wxFileName::FileExists(helpFile)) << helpFile;
    }

    // A location inside the help book, as the help window asks for it.
    static wxString inside(const wxString& page) {
        return wxFileSystem::FileNameToURL(wxFileName(helpFile)) + "#zip:" + page;
    }

    static std::string readAll(wxFSFile& file) {
        wxStringOutputStream text(nullptr, wxConvUTF8);
        file.GetStream()->Read(text);
        return std::string(text.GetString().utf8_str());
    }

    // Packs the project `project` into `book` with the build's own packer.
    static testsupport::CliRun packBook(const std::string& project, const std::string& book) {
        return testsupport::runProgram(DELVANE_HELP_BOOK_TOOL, {project, book});
    }

    wxFileSystem fs;
};

TEST_F(Help, BookHasContentsAndIndex) {
    wxHtmlHelpController help;
    wxString problem;
    ASSERT_TRUE(addHelpBook(help, helpFile, problem)) << problem;
    const wxHtmlHelpData& data = *help.GetHelpData();
    ASSERT_EQ(data.GetBookRecArray().size(), 1u);
    EXPECT_EQ(data.GetBookRecArray()[0].GetTitle(), "A5000 Delvane Help");
    EXPECT_EQ(data.GetBookRecArray()[0].GetStart(), "index.html");
    EXPECT_GE(data.GetContentsArray().size(), 7u);
    EXPECT_FALSE(data.GetIndexArray().empty());

    // Asking again (a second press of Help) adds nothing.
    ASSERT_TRUE(addHelpBook(help, helpFile, problem)) << problem;
    EXPECT_EQ(data.GetBookRecArray().size(), 1u);
}

TEST_F(Help, EveryContentsAndIndexEntryOpens) {
    wxHtmlHelpController help;
    wxString problem;
    ASSERT_TRUE(addHelpBook(help, helpFile, problem)) << problem;
    const wxHtmlHelpData& data = *help.GetHelpData();
    for (const wxHtmlHelpDataItems* items : {&data.GetContentsArray(), &data.GetIndexArray()}) {
        for (std::size_t i = 0; i < items->size(); ++i) {
            const wxString location = (*items)[i].GetFullPath();
            SCOPED_TRACE(std::string(location.utf8_str()));
            std::unique_ptr<wxFSFile> page(fs.OpenFile(location));
            ASSERT_NE(page, nullptr);
            EXPECT_NE(readAll(*page).find("</html>"), std::string::npos);
        }
    }
}

// Full-text search of the help window: each word is found on the pages that hold it.
TEST_F(Help, SearchFindsWordsOnTheirPages) {
    wxHtmlHelpController help;
    wxString problem;
    ASSERT_TRUE(addHelpBook(help, helpFile, problem)) << problem;
    const struct {
        const char* word;
        const char* page;
    } cases[] = {{"permission", "drives.html"},
                 {"export-all", "cli.html"},
                 {"A3kTovra", "opening.html"},
                 {"make-floppy", "newmedia.html"},
                 {"Indexing", "library.html"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        wxHtmlSearchStatus search(help.GetHelpData(), c.word, false, true);
        std::set<std::string> pages;
        while (search.IsActive()) {
            if (search.Search()) pages.insert(std::string(search.GetCurItem()->page.utf8_str()));
        }
        bool found = false;
        for (const std::string& page : pages) found = found || page.rfind(c.page, 0) == 0;
        EXPECT_TRUE(found) << c.page << " among " << testing::PrintToString(pages);
    }
    wxHtmlSearchStatus nothing(help.GetHelpData(), "xyzzyplugh", false, true);
    while (nothing.IsActive()) EXPECT_FALSE(nothing.Search());
}

TEST_F(Help, ContentsPageOpensInTheHelpWindow) {
    wxHtmlHelpController help;
    wxString problem;
    ASSERT_TRUE(openHelpContents(help, helpFile, problem)) << problem;
    processPendingEvents();
    ASSERT_NE(help.GetHelpWindow(), nullptr);
    wxHtmlWindow* page = help.GetHelpWindow()->GetHtmlWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetOpenedPageTitle(), "Welcome to A5000 Delvane");
    EXPECT_TRUE(page->GetOpenedPage().EndsWith("#zip:index.html")) << page->GetOpenedPage();
    EXPECT_TRUE(page->ToText().Contains("A5000 Delvane"));
    help.GetFrame()->Destroy();
    processPendingEvents();
}

TEST_F(Help, PageWithAnchorAndPicture) {
    std::unique_ptr<wxFSFile> page(fs.OpenFile(inside("window.html#file-list")));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetAnchor(), "file-list");
    EXPECT_EQ(page->GetMimeType(), "text/html");
    const std::string html = readAll(*page);
    EXPECT_NE(html.find("<title>The three panes</title>"), std::string::npos);
    EXPECT_NE(html.find("<a name=\"file-list\">"), std::string::npos);

    // A picture named relative to the page, resolved as the HTML window resolves it.
    fs.ChangePathTo(inside("window.html"));
    std::unique_ptr<wxFSFile> picture(fs.OpenFile("images/sample.png"));
    ASSERT_NE(picture, nullptr);
    wxImage image(*picture->GetStream(), wxBITMAP_TYPE_PNG);
    ASSERT_TRUE(image.IsOk());
    EXPECT_EQ(image.GetSize(), wxSize(24, 24));

    // The help window shows the page scrolled to the anchor.
    wxFrame frame(nullptr, wxID_ANY, "help page");
    wxHtmlWindow view(&frame);
    ASSERT_TRUE(view.LoadPage(inside("window.html#file-list")));
    EXPECT_EQ(view.GetOpenedAnchor(), "file-list");
    EXPECT_EQ(view.GetOpenedPageTitle(), "The three panes");
}

// The same pages give the same book, byte for byte, whenever and wherever they are packed.
TEST_F(Help, PackingIsReproducible) {
    const std::string copy = testsupport::makeTempDir() + "/help";
    ASSERT_EQ(0, testsupport::runCommand("cp -r " + testsupport::quoted(wxPathOnly(DELVANE_HELP_PROJECT).utf8_string()) +
                                         " " + testsupport::quoted(copy) + " && touch -d 2001-02-03 " +
                                         testsupport::quoted(copy) + "/*.html && chmod 600 " +
                                         testsupport::quoted(copy) + "/*.hh?"));
    const std::string again = copy + "/again.htb";
    const testsupport::CliRun run = packBook(copy + "/a5k_delvane_help.hhp", again);
    ASSERT_EQ(0, run.status) << run.err;
    const std::string built = testsupport::readFile(helpFile.utf8_string());
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(built == testsupport::readFile(again)) << "two packings of the same pages differ";
}

// Every file the project, its contents or its index name is in the book; one that is missing
// stops the build instead of leaving a hole in the help.
TEST_F(Help, EveryNamedFileIsPackedAndAMissingOneFails) {
    const std::string dir = testsupport::makeTempDir();
    testsupport::writeFile(dir + "/book.hhp", "[OPTIONS]\nContents file=toc.hhc\nDefault topic=a.html\n"
                                              "Title=Test\n\n[FILES]\na.html\n");
    testsupport::writeFile(dir + "/toc.hhc",
                           "<ul><li><object type=\"text/sitemap\"><param name=\"Name\" value=\"B\">"
                           "<param name=\"Local\" value=\"sub/b.html#part\"></object></ul>\n");
    testsupport::writeFile(dir + "/a.html", "<html><body>A</body></html>\n");
    const testsupport::CliRun missing = packBook(dir + "/book.hhp", dir + "/book.htb");
    EXPECT_EQ(1, missing.status);
    EXPECT_NE(missing.err.find("sub/b.html"), std::string::npos) << missing.err;
    EXPECT_FALSE(wxFileName::FileExists(dir + "/book.htb"));

    ASSERT_TRUE(wxFileName::Mkdir(dir + "/sub"));
    testsupport::writeFile(dir + "/sub/b.html", "<html><body>B</body></html>\n");
    const testsupport::CliRun packed = packBook(dir + "/book.hhp", dir + "/book.htb");
    ASSERT_EQ(0, packed.status) << packed.err;
    const wxString book = wxFileSystem::FileNameToURL(wxFileName(dir + "/book.htb")) + "#zip:";
    for (const char* name : {"book.hhp", "toc.hhc", "a.html", "sub/b.html"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<wxFSFile> file(fs.OpenFile(book + name));
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(readAll(*file), testsupport::readFile(dir + "/" + name));
    }
}

TEST_F(Help, RequestsForThingsThatAreNotThereFail) {
    const wxString missing[] = {
        inside("no-such-page.html"),
        inside("a5k_delvane_help.hhp.cached"),
        wxFileSystem::FileNameToURL(wxFileName(helpFile + ".missing")) + "#zip:index.html",
    };
    for (const wxString& location : missing) {
        SCOPED_TRACE(std::string(location.utf8_str()));
        std::unique_ptr<wxFSFile> file(fs.OpenFile(location));
        EXPECT_EQ(file, nullptr);
    }
}

TEST_F(Help, MissingOrBrokenFileIsReportedNotShownEmpty) {
    const wxString notBook = wxString::FromUTF8(guiTestHome()) + "/not-help.htb";
    std::ofstream(notBook.utf8_string()) << "This is not a help book.\n";
    const wxString cases[] = {helpFile + ".missing", notBook};
    for (const wxString& path : cases) {
        SCOPED_TRACE(std::string(path.utf8_str()));
        wxHtmlHelpController help;
        wxString problem;
        EXPECT_FALSE(openHelpContents(help, path, problem));
        EXPECT_TRUE(problem.Contains(path)) << problem;
        EXPECT_TRUE(help.GetHelpData()->GetBookRecArray().empty());
        EXPECT_EQ(help.GetFrame(), nullptr) << "no empty help window";
    }
}

// wx takes a book whose contents file cannot be read and shows it empty; such a book is
// refused instead.
TEST_F(Help, BookWithoutContentsIsRefused) {
    const std::string dir = guiTestHome() + "/no-contents";
    wxFileName::Mkdir(dir);
    std::ofstream(dir + "/page.html") << "<html><head><title>Page</title></head><body>Page</body></html>\n";
    std::ofstream(dir + "/book.hhp") << "[OPTIONS]\nDefault topic=page.html\nTitle=No contents\n\n[FILES]\npage.html\n";
    const testsupport::CliRun packed = packBook(dir + "/book.hhp", dir + "/book.htb");
    ASSERT_EQ(packed.status, 0) << packed.err;
    const wxString book = wxString::FromUTF8(dir + "/book.htb");

    std::unique_ptr<wxFSFile> page(fs.OpenFile(wxFileSystem::FileNameToURL(wxFileName(book)) + "#zip:page.html"));
    ASSERT_NE(page, nullptr) << "the file itself is readable";
    wxHtmlHelpController help;
    wxString problem;
    EXPECT_FALSE(openHelpContents(help, book, problem));
    EXPECT_EQ(problem, "The help file '" + book + "' could not be read.");
    EXPECT_TRUE(help.GetHelpData()->GetBookRecArray().empty());
    EXPECT_EQ(help.GetFrame(), nullptr);
}

// Installed, the program is <prefix>/bin/a5k-delvane and the book
// <prefix>/share/a5k-delvane/a5k_delvane_help.htb; in the build tree the book is beside the program.
TEST_F(Help, BookIsFoundInstalledOrInTheBuildTree) {
    const std::string root = testsupport::makeTempDir();
    for (const char* folder : {"/usr/bin", "/usr/share/a5k-delvane", "/build", "/both/bin", "/both/share/a5k-delvane"})
        ASSERT_EQ(0, testsupport::runCommand("mkdir -p " + testsupport::quoted(root + folder)));
    for (const char* file : {"/usr/share/a5k-delvane/", "/build/", "/both/bin/", "/both/share/a5k-delvane/"})
        testsupport::writeFile(root + file + helpFileName, "book");
    const struct {
        const char* programFolder;
        const char* expected;
    } cases[] = {
        {"/usr/bin", "/usr/share/a5k-delvane/"},
        {"/build", "/build/"},
        {"/both/bin", "/both/share/a5k-delvane/"},   // the installed book wins
        {"/nowhere/bin", "/nowhere/share/a5k-delvane/"},  // named in the message when missing
        {"/nowhere", "/nowhere/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.programFolder);
        EXPECT_EQ(helpFilePath(wxString::FromUTF8(root + c.programFolder)),
                  wxString::FromUTF8(root + c.expected + helpFileName));
    }
}

}  // namespace
}  // namespace zeth
