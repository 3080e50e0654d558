// SPDX-License-Identifier: MIT
#include "gui/help.h"

#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpdata.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace zeth {

namespace {

// The toolkit names a book by the project file inside the zip: "<book URL>#zip:<name>.hhp".
bool hasBook(wxHtmlHelpController& help, const wxString& location) {
    const wxString inside = wxFileSystem::FileNameToURL(wxFileName(location)) + "#";
    const wxHtmlBookRecArray& books = help.GetHelpData()->GetBookRecArray();
    for (std::size_t i = 0; i < books.size(); ++i) {
        if (books[i].GetBookFile() == location || books[i].GetBookFile().StartsWith(inside)) return true;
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

void registerHelpBookReader() {
    static const bool registered = [] {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        return true;
    }();
    (void)registered;
}

wxArrayString helpFileCandidates(const wxString& programFolder) {
    wxArrayString candidates;
    wxFileName folder = wxFileName::DirName(programFolder);
    if (folder.GetDirCount() > 0 && folder.GetDirs().Last() == DELVANE_INSTALL_BINDIR) {
        folder.RemoveLastDir();
        const wxString installed = folder.GetPath() + "/" DELVANE_INSTALL_HELPDIR "/";
        candidates.Add(installed + helpFileName);
    }
    candidates.Add(wxFileName(programFolder, helpFileName).GetFullPath());
    return candidates;
}

wxString helpFilePath(const wxString& programFolder) {
    const wxArrayString candidates = helpFileCandidates(programFolder);
    for (const wxString& candidate : candidates)
        if (wxFileName::FileExists(candidate)) return candidate;
    return candidates.front();
}

bool addHelpBook(wxHtmlHelpController& help, const wxString& bookPath, wxString& problem) {
    registerHelpBookReader();
    if (!wxFileName::FileExists(bookPath)) {
        problem = "The help file '" + bookPath + "' was not found.";
        return false;
    }
    const wxString location = wxFileName(bookPath).GetFullPath();
    if (hasBook(help, location)) return true;
    if (!bookHasContents(location) || !help.AddBook(location)) {
        problem = "The help file '" + bookPath + "' could not be read.";
        return false;
    }
    return true;
}

bool openHelpContents(wxHtmlHelpController& help, const wxString& bookPath, wxString& problem) {
    if (!addHelpBook(help, bookPath, problem)) return false;
    if (!help.DisplayContents()) {
        problem = "The help file '" + bookPath + "' has no contents page.";
        return false;
    }
    return true;
}

}  // namespace zeth
