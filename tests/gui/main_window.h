// SPDX-License-Identifier: MIT
#pragma once

// Driving the real main window in tests: creating it as the program does, and reaching the
// file list's rows by their labels as a user does.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gui/frame.h"
#include "tests/gui/gui_test.h"
#include "tests/test_support.h"

namespace zeth {

// The main window as the program creates it, shown, with its events handled.
inline wxYamahaAxkFrame* openMainWindow() {
    auto* frame = new wxYamahaAxkFrame(nullptr, wxID_ANY, "A5000 Delvane", wxDefaultPosition, wxSize(-1, 600),
                                       wxDEFAULT_FRAME_STYLE | wxTAB_TRAVERSAL);
    frame->Show(true);
    processPendingEvents();
    return frame;
}

// The index of the file list's row with this label; a test failure and -1 when there is none.
inline long rowNamed(wxYamahaAxkFrame& frame, const std::string& name) {
    for (long i = 0; i < frame.list().GetItemCount(); ++i)
        if (frame.list().GetItemText(i, 0).utf8_string() == name) return i;
    ADD_FAILURE() << "no row " << name;
    return -1;
}

// Gives a file dialog `path` as what the user chose. The GTK chooser takes a new path in on its
// own time, from the event loop.
inline void choosePath(wxFileDialog& dialog, const std::string& path) {
    dialog.SetPath(wxString::FromUTF8(path));
    for (int wait = 0; wait < 200 && dialog.GetPath().empty(); ++wait) {
        processPendingEvents();
        wxMilliSleep(10);
    }
}

// Presses a shown dialog's OK button as a user does; a dialog that refuses to close then is
// cancelled. Whether it refused.
inline bool pressOk(wxDialog& dialog) {
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog.FindWindow(wxID_OK));
    dialog.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
    const bool stayedOpen = dialog.IsModal();
    if (stayedOpen) dialog.EndModal(wxID_CANCEL);
    return stayedOpen;
}

// Answers every modal dialog at once with OK (or another answer), keeping its class, caption and message. A hook
// made after the window answers before the window's own hooks see the dialog.
class ModalRecorder : public wxModalDialogHook {
public:
    struct Shown {
        std::string kind;  // the dialog's class
        std::string caption;
        std::string message;  // a message box's text, a file dialog's file name, a folder dialog's message;
                              // empty for other dialogs
    };
    explicit ModalRecorder(int answer = wxID_OK) : answer(answer) { Register(); }
    ~ModalRecorder() override { Unregister(); }
    ModalRecorder(const ModalRecorder&) = delete;
    ModalRecorder& operator=(const ModalRecorder&) = delete;

    std::vector<Shown> shown;

protected:
    int Enter(wxDialog* dialog) override {
        Shown record{wxString(dialog->GetClassInfo()->GetClassName()).utf8_string(),
                     dialog->GetTitle().utf8_string(), ""};
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) record.message = box->GetMessage().utf8_string();
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) record.message = files->GetFilename().utf8_string();
        if (auto* folders = dynamic_cast<wxDirDialog*>(dialog)) record.message = folders->GetMessage().utf8_string();
        shown.push_back(record);
        return answer;
    }
    void Exit(wxDialog*) override {}

private:
    int answer;
};

// Counts its ticks: a timer runs only while the window handles its events.
class TickCounter : public wxTimer {
public:
    TickCounter() { Start(20); }
    void Notify() override { ++ticks; }
    unsigned ticks = 0;
};

inline unsigned threadsOfThisProcess() {
    const std::string status = testsupport::readFile("/proc/self/status");
    const size_t at = status.find("Threads:");
    return at == std::string::npos ? 0 : unsigned(std::stoul(status.substr(at + 8)));
}

// Lets the window handle its events until `condition` holds; false after `limit`.
inline bool processEventsUntil(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        processPendingEvents();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Relative path -> bytes of every file below `root`: folders compared, names looked up.
inline std::map<std::string, std::string> filesBelow(const std::string& root) {
    const std::vector<std::pair<std::string, std::string>> files = testsupport::filesBelow(root);
    return {files.begin(), files.end()};
}

// A click on the row.
inline void selectRow(wxYamahaAxkFrame& frame, const std::string& name) {
    frame.list().SetItemState(rowNamed(frame, name), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                 wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    processPendingEvents();
}

// A double click (or Enter) on the row.
inline void activateRow(wxYamahaAxkFrame& frame, const std::string& name) {
    wxListEvent event(wxEVT_LIST_ITEM_ACTIVATED, frame.list().GetId());
    event.SetEventObject(&frame.list());
    event.m_itemIndex = rowNamed(frame, name);
    frame.list().GetEventHandler()->ProcessEvent(event);
    processPendingEvents();
}

}  // namespace zeth
