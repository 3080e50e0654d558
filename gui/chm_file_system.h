#pragma once

// Compiled HTML help (.chm) for wx's HTML help window, which cannot read such files itself.
// A page inside a .chm is reached as "/path/to/book.chm#chm:/page.html".

#include <wx/filesys.h>

namespace zeth {

// Serves the pages, pictures, contents (.hhc) and index (.hhk) of a .chm file through
// memory streams. wx reads a help book through its project file (.hhp), which a compiled
// file does not contain: a request for any "….hhp" is answered with a project made from
// the file's own system record (contents file, index file, default page, title).
class ChmFileSystemHandler : public wxFileSystemHandler {
public:
    bool CanOpen(const wxString& location) override;
    wxFSFile* OpenFile(wxFileSystem& fs, const wxString& location) override;
};

// Adds the handler to wx's file system; later calls do nothing.
void registerChmFileSystem();

// Where wxHtmlHelpController::AddBook finds the help book inside a .chm file.
wxString chmBookLocation(const wxString& chmPath);

}  // namespace zeth
