// SPDX-License-Identifier: MIT
#pragma once

#include <wx/dc.h>
#include <wx/scrolbar.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "browse/waveform_peaks.h"
#include "browse/time_ruler.h"
#include "browse/waveform_span.h"

namespace zeth {

class YamahaAxkElement;

// The picture of a sample's or waveform's audio under its parameter rows: one lane per channel
// with the lowest and highest value of each pixel column, a zero line, a sample's loop as a
// shaded stretch, a time ruler along the bottom, and during playback a line at the frame being
// heard. Ctrl+wheel and the + and - keys zoom in and out along time, the wheel, the arrow
// keys and the scroll bar move along. The peaks are read once per element on a thread of its
// own (a long sample never stops the window) and kept, so a redraw, a resize or a zoom reads
// nothing.
class wxYamahaAxkWaveformView : public wxWindow {
public:
    static constexpr int ViewHeight = 120;  // the least height; it takes what the panel spares
    static constexpr double ZoomStep = 2;   // one wheel notch or key press
    // How far what is heard lags behind the frames handed to the sound output (PulseAudio's
    // usual buffering); the sound library does not tell it for every output.
    static constexpr double PlaybackLatencySeconds = 0.2;

    // The frames handed to the sound output by the playback of the shown sample, or -1 when
    // nothing plays.
    using FramesPlayed = std::function<int64_t()>;

    wxYamahaAxkWaveformView(wxWindow* parent, FramesPlayed framesPlayed);
    ~wxYamahaAxkWaveformView() override;

    // Pictures `element` (a sample or a waveform of the medium at `mediumPath`): at once from
    // the kept peaks, else once they have been read. Null pictures nothing.
    void showElement(YamahaAxkElement* element, const std::string& mediumPath);
    // Stops any reading, waits for it and forgets every kept picture: the elements are going.
    void forgetElements();
    // Forgets the kept pictures of every element but the one shown, which stays as it is
    // (reading or drawn): the others may be going.
    void forgetElementsExceptShown();
    // Moves the play line with the playback until it ends.
    void followPlayback();

    // The shown element's audio, held in memory by the read that drew it; null while it is read,
    // when it could not be read, or when the picture came from the kept peaks.
    std::shared_ptr<const Pcm> shownAudio() const { return audio; }
    // The shown element's audio while its read is under way, to play from its first frames on
    // (see PrivatePeaksReader::audioBeingRead); null when no read is under way.
    std::shared_ptr<const Pcm> audioBeingRead() const { return reading && job ? job->audioBeingRead() : nullptr; }
    // Waits for the read under way to end and takes its result at once, as its answer through
    // the event queue would (which then finds nothing to do): for a drop, which cannot wait
    // for the event loop.
    void finishReading();
    // Reads the shown element again to hold its audio (its picture was kept, its audio not).
    void readShownAgain();
    // How much of the shown element's audio is held while it is read, 0 to 1; -1 when not reading.
    double readFraction() const;
    // Called on the GUI thread when a read of the shown element ends, read or not.
    std::function<void()> readEnded;

    // The x of the play line in a picture `width` pixels wide, or -1 before the first frame
    // is heard; what is heard is `framesPlayed` less the output's latency.
    static int playLineX(uint64_t framesPlayed, uint64_t latencyFrames, uint32_t frameCount, int width);

    // Zooms in (factor above 1) or out keeping frame `anchor` in place, or moves along by
    // `frames`; as the wheel and keys do.
    void zoom(double factor, uint64_t anchor);
    void scroll(int64_t frames);
    const WaveformSpan& span() const { return shownSpan; }
    // The shown element's loop in frames, when it loops: [loopFirst, loopEnd).
    bool hasLoop() const { return loopEnd > loopFirst; }
    uint64_t loopBegin() const { return loopFirst; }
    uint64_t loopFinish() const { return loopEnd; }
    // The marks of the time ruler for the shown span at the present width.
    std::vector<RulerTick> rulerMarks() const;

    // For tests: the peaks shown (null while reading or with nothing shown), whether a read
    // is under way, how many reads were started since construction, the play line's x.
    const WaveformPeaks* shownPeaks() const { return shown.get(); }
    bool isReading() const { return reading; }
    unsigned readsStarted() const { return reads; }
    int playLine() const { return playX; }

private:
    void startReading(YamahaAxkElement& element, const std::string& mediumPath);
    void peaksRead(uint64_t generation, YamahaAxkElement* element, std::shared_ptr<const WaveformPeaks> peaks,
                   std::shared_ptr<const Pcm> heldAudio);
    // Asks the reading thread to stop and waits for it.
    void stopReading();
    void setBusy(bool busy);
    void onPaint(wxPaintEvent& event);
    void onTimer(wxTimerEvent& event);
    void updatePlayLine();
    void onWheel(wxMouseEvent& event);
    void onKey(wxKeyEvent& event);
    void onScrollBar(wxScrollEvent& event);
    void onSize(wxSizeEvent& event);
    void spanChanged();
    void readLoop(YamahaAxkElement* element);
    // Where the lanes are drawn: right of the channel letters, above the ruler and scroll bar.
    wxRect laneArea() const;
    int rulerHeight() const;
    // The x of frame `frame` in `area`, and the frame at `x`.
    int xOfFrame(uint64_t frame, const wxRect& area) const;
    uint64_t frameAtX(int x, const wxRect& area) const;
    void drawLane(wxDC& dc, const std::vector<PeakColumn>& columns, const wxRect& lane);
    void drawLoop(wxDC& dc, const wxRect& area);
    void drawUnreadable(wxDC& dc, const wxRect& area);
    void drawRuler(wxDC& dc, const wxRect& area);
    // The fine columns of the shown span merged to `width` pixels.
    std::vector<PeakColumn> spanColumns(unsigned channel, int width) const;

    FramesPlayed framesPlayed;
    std::map<const YamahaAxkElement*, std::shared_ptr<const WaveformPeaks>> kept;
    std::shared_ptr<const WaveformPeaks> shown;
    std::shared_ptr<const Pcm> audio;  // of the shown element; only one sample's audio is kept
    std::shared_ptr<PrivatePeaksReader> job;  // the read under way, shared with its thread
    std::string shownMediumPath;
    YamahaAxkElement* shownElement = nullptr;
    std::thread reader;
    std::shared_ptr<const WaveformPeaks> readPeaks;  // written by the reading thread before it ends
    std::atomic<bool> cancelReading{false};
    uint64_t generation = 0;  // a result of an older request than this is dropped
    bool reading = false;
    bool busyCursor = false;
    unsigned reads = 0;
    wxTimer playTimer;
    int playX = -1;
    WaveformSpan shownSpan;
    uint64_t loopFirst = 0, loopEnd = 0;
    wxScrollBar* scrollBar = nullptr;  // shown while zoomed in
};

}  // namespace zeth
