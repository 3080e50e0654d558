#pragma once

// The program's help: the compiled help file beside the executable, shown in wx's own HTML
// help window.

#include <wx/html/helpctrl.h>
#include <wx/string.h>

namespace zeth {

constexpr const char* helpFileName = "a5k_delvane_help.chm";

// The help file beside the running program.
wxString helpFilePath();

// Adds the help book of a .chm file to `help`. False, with a sentence for the user in
// `problem`, when the file is missing, unreadable or has no contents; `help` is then left
// as it was. Adding the same file again only checks that it is there.
bool addHelpBook(wxHtmlHelpController& help, const wxString& chmPath, wxString& problem);

// Adds the book (as above) and shows its contents page in the help window.
bool openHelpContents(wxHtmlHelpController& help, const wxString& chmPath, wxString& problem);

}  // namespace zeth
