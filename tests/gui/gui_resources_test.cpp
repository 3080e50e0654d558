// The window's built-in icons and its help file, read the way the window reads them.

#include "gui/chm_file_system.h"
#include "gui/embedded_icons.h"
#include "gui/help.h"
#include "gui/resources.h"
#include "tests/gui/gui_test.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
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
        registerChmFileSystem();
        ASSERT_TRUE(wxFileName::FileExists(helpFile)) << helpFile;
    }

    // A location inside the help file, as the help window asks for it.
    static wxString inside(const wxString& page) {
        wxFileName file(helpFile);
        return wxFileSystem::FileNameToURL(file) + "#chm:/" + page;
    }

    static std::string readAll(wxFSFile& file) {
        wxStringOutputStream text(nullptr, wxConvUTF8);
        file.GetStream()->Read(text);
        return std::string(text.GetString().utf8_str());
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

TEST_F(Help, ContentsPageOpensInTheHelpWindow) {
    wxHtmlHelpController help;
    wxString problem;
    ASSERT_TRUE(openHelpContents(help, helpFile, problem)) << problem;
    processPendingEvents();
    ASSERT_NE(help.GetHelpWindow(), nullptr);
    wxHtmlWindow* page = help.GetHelpWindow()->GetHtmlWindow();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetOpenedPageTitle(), "Welcome to A5000 Delvane");
    EXPECT_TRUE(page->GetOpenedPage().EndsWith("#chm:/index.html")) << page->GetOpenedPage();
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

TEST_F(Help, RequestsForThingsThatAreNotThereFail) {
    const wxString missing[] = {
        inside("no-such-page.html"),
        inside("a5k_delvane_help.hhp.cached"),                          // wx's cache beside the project
        inside(wxFileSystem::FileNameToURL(wxFileName(helpFile)) + "#chm:/index.html"),  // joined twice
        wxFileSystem::FileNameToURL(wxFileName(helpFile + ".missing")) + "#chm:/index.html",
    };
    for (const wxString& location : missing) {
        SCOPED_TRACE(std::string(location.utf8_str()));
        std::unique_ptr<wxFSFile> file(fs.OpenFile(location));
        EXPECT_EQ(file, nullptr);
    }
}

TEST_F(Help, ProjectIsAnsweredFromTheSystemRecord) {
    std::unique_ptr<wxFSFile> project(fs.OpenFile(inside("a5k_delvane_help.hhp")));
    ASSERT_NE(project, nullptr);
    const std::string text = readAll(*project);
    for (const char* line : {"[OPTIONS]\n", "Contents file=toc.hhc\n", "Index file=index.hhk\n",
                             "Default topic=index.html\n", "Title=A5000 Delvane Help\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    }
}

TEST_F(Help, MissingOrBrokenFileIsReportedNotShownEmpty) {
    const wxString notChm = wxString::FromUTF8(guiTestHome()) + "/not-help.chm";
    std::ofstream(notChm.utf8_string()) << "This is not a compiled help file.\n";
    const wxString cases[] = {helpFile + ".missing", notChm};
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

// wx takes a book whose contents file cannot be read and shows it empty; such a file is
// refused instead.
TEST_F(Help, BookWithoutContentsIsRefused) {
    const std::string dir = guiTestHome() + "/no-contents";
    wxFileName::Mkdir(dir);
    std::ofstream(dir + "/page.html") << "<html><head><title>Page</title></head><body>Page</body></html>\n";
    std::ofstream(dir + "/book.hhp") << "[OPTIONS]\nCompiled file=book.chm\nDefault topic=page.html\n"
                                        "Title=No contents\n\n[FILES]\npage.html\n";
    const std::string compile = "cd '" + dir + "' && '" DELVANE_CHMCMD "' book.hhp > /dev/null 2>&1";
    ASSERT_EQ(std::system(compile.c_str()), 0) << compile;
    const wxString chm = wxString::FromUTF8(dir + "/book.chm");

    std::unique_ptr<wxFSFile> page(fs.OpenFile(wxFileSystem::FileNameToURL(wxFileName(chm)) + "#chm:/page.html"));
    ASSERT_NE(page, nullptr) << "the file itself is readable";
    wxHtmlHelpController help;
    wxString problem;
    EXPECT_FALSE(openHelpContents(help, chm, problem));
    EXPECT_EQ(problem, "The help file '" + chm + "' could not be read.");
    EXPECT_TRUE(help.GetHelpData()->GetBookRecArray().empty());
    EXPECT_EQ(help.GetFrame(), nullptr);
}

TEST_F(Help, HelpFileIsLookedForBesideTheProgram) {
    const wxFileName path(helpFilePath());
    EXPECT_EQ(path.GetFullName(), "a5k_delvane_help.chm");
    EXPECT_EQ(path.GetPath(), wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
}

}  // namespace
}  // namespace zeth
