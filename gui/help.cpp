#include "gui/help.h"

#include "gui/chm_file_system.h"

#include <wx/filename.h>
#include <wx/html/helpdata.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace zeth {

namespace {

bool hasBook(wxHtmlHelpController& help, const wxString& location) {
    const wxHtmlBookRecArray& books = help.GetHelpData()->GetBookRecArray();
    for (std::size_t i = 0; i < books.size(); ++i) {
        if (books[i].GetBookFile() == location) return true;
    }
    return false;
}

// Reads the book on its own first: wx accepts a book whose contents could not be read and
// keeps it, empty, for good. Its complaints are not logged: the caller tells the user.
bool bookHasContents(const wxString& location) {
    wxLogNull quiet;
    wxHtmlHelpData probe;
    if (!probe.AddBook(location)) return false;
    const wxHtmlHelpDataItems& contents = probe.GetContentsArray();
    for (std::size_t i = 0; i < contents.size(); ++i) {
        if (contents[i].level > 0) return true;  // level 0 is the entry wx makes for the book itself
    }
    return false;
}

}  // namespace

wxString helpFilePath() {
    const wxFileName executable(wxStandardPaths::Get().GetExecutablePath());
    return wxFileName(executable.GetPath(), helpFileName).GetFullPath();
}

bool addHelpBook(wxHtmlHelpController& help, const wxString& chmPath, wxString& problem) {
    registerChmFileSystem();
    const wxString location = chmBookLocation(chmPath);
    if (!wxFileName::FileExists(chmPath)) {
        problem = "The help file '" + chmPath + "' was not found.";
        return false;
    }
    if (hasBook(help, location)) return true;
    if (!bookHasContents(location) || !help.AddBook(location)) {
        problem = "The help file '" + chmPath + "' could not be read.";
        return false;
    }
    return true;
}

bool openHelpContents(wxHtmlHelpController& help, const wxString& chmPath, wxString& problem) {
    if (!addHelpBook(help, chmPath, problem)) return false;
    if (!help.DisplayContents()) {
        problem = "The help file '" + chmPath + "' has no contents page.";
        return false;
    }
    return true;
}

}  // namespace zeth
