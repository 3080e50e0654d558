// SPDX-License-Identifier: MIT
#pragma once

// The program's help: the help book (a zip of the HTML pages with their project, contents and
// index), shown in wx's own HTML help window.

#include <wx/html/helpctrl.h>
#include <wx/string.h>

namespace zeth {

constexpr const char* helpFileName = "a5k_delvane_help.htb";

// Lets the toolkit's file system read files inside help books ("<book>#zip:<page>"); done
// once, also by addHelpBook.
void registerHelpBookReader();

// Where the help book of a program in `programFolder` may be, in the order they are tried:
// the installed place, <prefix>/share/a5k-delvane, for a program in <prefix>/bin; then
// beside the program, where the build tree keeps it.
wxArrayString helpFileCandidates(const wxString& programFolder);

// The first candidate that exists; the installed place when none does (for the message).
wxString helpFilePath(const wxString& programFolder);

// Adds the help book `bookPath` to `help`. False, with a sentence for the user in `problem`,
// when the file is missing, unreadable or has no contents; `help` is then left as it was.
// Adding the same file again only checks that it is there.
bool addHelpBook(wxHtmlHelpController& help, const wxString& bookPath, wxString& problem);

// Adds the book (as above) and shows its contents page in the help window.
bool openHelpContents(wxHtmlHelpController& help, const wxString& bookPath, wxString& problem);

}  // namespace zeth
