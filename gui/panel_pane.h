// SPDX-License-Identifier: MIT
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/splitter.h>
#include <wx/stattext.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "browse/node_panel.h"
#include "gui/tree_node.h"

namespace zeth {

class BrowseTree;
class Pcm;
struct WaveformPeaks;
class wxYamahaAxkParameterListCtrl;
class wxYamahaAxkWaveformView;

// The right-hand pane: what the core describes of the selected node. The parameter rows over
// the picture of a sample or waveform (the sash between them where the user left it), or a
// text; a notice of what could not be read; "Listen" and "Export as .wav" when offered. The
// picture's read holds the shown sample's audio for playback and export.
class wxYamahaAxkPanelPane : public wxPanel {
public:
    // What the panel's buttons and picture ask of the window.
    struct Actions {
        std::function<void()> listen;     // "Listen" (or "Stop") pressed
        std::function<void()> exportWav;  // "Export as .wav" pressed
        std::function<int64_t()> framesPlayed;  // of the shown sample's playback, -1 when none
        std::function<void()> audioReadEnded;   // the picture's read of the shown element ended
    };

    wxYamahaAxkPanelPane(wxWindow* parent, Actions actions);

    // Shows `described`, the core's description of `node` (null shows nothing); `tree` names the
    // medium the picture reads and why an empty folder is empty.
    void show(const wxYamahaAxkTreeNode* node, NodePanel described, BrowseTree& tree);
    // The description shown now: its rows, notice, picture and commands.
    const NodePanel& shown() const { return shownPanel; }
    // Empties the parameter rows (the selection left the list's row).
    void clearRows();
    // Gives the parameter rows of a pictured element the height they need, within the panel.
    void fitParameterRows();
    // Where the user left the sash over the picture; -1 when never moved. Remembered between runs.
    int chosenRowsHeight() const { return rowsHeight; }
    void keepRowsHeight(int height) { rowsHeight = height; }

    void setListenLabel(const wxString& label);
    void enableListen(bool enable);
    void setExportLabel(const wxString& label);

    // The shown element's audio as the picture's read holds it; see wxYamahaAxkWaveformView.
    std::shared_ptr<const Pcm> shownAudio() const;
    double audioReadFraction() const;
    // The picture's read of the shown sample: under way, its audio as far as it is read (null
    // when no read is under way), waiting for its end, and what it showed of the medium.
    bool isReadingAudio() const;
    std::shared_ptr<const Pcm> audioBeingRead() const;
    void finishReadingAudio();
    const WaveformPeaks* shownPeaks() const;
    void readShownAudioAgain();
    void followPlayback();
    // The pictures kept of elements that are going: all of them, or all but the shown one.
    void forgetPictures();
    void forgetPicturesExceptShown();

    // The panel's controls, for tests and the screenshot tool.
    wxYamahaAxkParameterListCtrl* parameterList() const { return parameters; }
    wxRichTextCtrl* textView() const { return text; }
    wxYamahaAxkWaveformView* picture() const { return waveform; }
    wxStaticText* noticeText() const { return notice; }
    wxSplitterWindow* pictureSplitter() const { return rowsAndPicture; }
    wxButton* listenButton() const { return listen; }
    wxButton* exportButton() const { return exportWav; }

private:
    void fillParameterList(const ParameterRows& rows);
    // Shows the rows, the picture or both (split) in the splitter of the two.
    void showRowsAndPicture(bool rows, bool picture);
    int rowsPlace() const;
    std::vector<wxWindow*> controls() const;
    void showText(const wxString& shownText);

    wxSplitterWindow* rowsAndPicture = nullptr;  // the parameter rows | the picture under them
    wxYamahaAxkParameterListCtrl* parameters = nullptr;
    wxRichTextCtrl* text = nullptr;
    wxYamahaAxkWaveformView* waveform = nullptr;  // under the parameter list of samples and waveforms
    wxStaticText* notice = nullptr;  // what of the shown node could not be read, and why
    wxButton* listen = nullptr;
    wxButton* exportWav = nullptr;
    NodePanel shownPanel;  // what the panel shows now
    int rowsHeight = -1;   // where the user left the sash over the picture
};

}  // namespace zeth
