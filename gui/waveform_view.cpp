// SPDX-License-Identifier: MIT
#include "gui/waveform_view.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <cmath>
#include <system_error>
#include <vector>

#include "audio/sample_playing.h"
#include "browse/time_ruler.h"
#include "content/sample.h"
#include "disk/element.h"
#include "image/unexpected_error.h"

namespace zeth {

namespace {

constexpr int TextMargin = 4;
constexpr int TickLength = 4;
constexpr int RulerLabelSpacing = 90;  // the least pixels between two labelled marks
constexpr int ScrollStepPixels = 40;   // one arrow key press or wheel notch
constexpr int PlayTimerMilliseconds = 30;
const wxColour PeaksColour(38, 96, 178);
const wxColour ZeroLineColour(150, 150, 150);
const wxColour LaneBorderColour(205, 205, 205);
const wxColour PlayLineColour(214, 40, 40);
const wxColour LoopColour(255, 238, 196);
const wxColour LoopEdgeColour(214, 150, 20);
const wxColour UnreadableColour(200, 60, 60);
const wxColour CaptionBackgroundColour(255, 255, 255);

const char* const ReadingText = "Reading the waveform...";

// `text` broken into lines no wider than `width` at the spaces.
std::vector<wxString> wrapText(wxDC& dc, const wxString& text, int width) {
    std::vector<wxString> lines;
    wxString line;
    for (const wxString& word : wxSplit(text, ' ', '\0')) {
        const wxString longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && dc.GetTextExtent(longer).x > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

void drawCentredText(wxDC& dc, const wxString& text, const wxRect& area) {
    const std::vector<wxString> lines = wrapText(dc, text, area.width - 2 * TextMargin);
    const int lineHeight = dc.GetCharHeight();
    int y = area.y + (area.height - lineHeight * int(lines.size())) / 2;
    for (const wxString& line : lines) {
        dc.DrawText(line, area.x + (area.width - dc.GetTextExtent(line).x) / 2, y);
        y += lineHeight;
    }
}

}  // namespace

wxYamahaAxkWaveformView::wxYamahaAxkWaveformView(wxWindow* parent, FramesPlayed played)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, ViewHeight), wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE,
               "waveform"),
      framesPlayed(std::move(played)),
      playTimer(this) {
    SetMinSize(wxSize(-1, ViewHeight));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    scrollBar = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL, wxDefaultValidator,
                                "waveformScrollBar");
    scrollBar->Hide();
    Bind(wxEVT_PAINT, &wxYamahaAxkWaveformView::onPaint, this);
    Bind(wxEVT_TIMER, &wxYamahaAxkWaveformView::onTimer, this);
    Bind(wxEVT_MOUSEWHEEL, &wxYamahaAxkWaveformView::onWheel, this);
    Bind(wxEVT_KEY_DOWN, &wxYamahaAxkWaveformView::onKey, this);
    Bind(wxEVT_SIZE, &wxYamahaAxkWaveformView::onSize, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        SetFocus();  // the keys zoom and scroll once the picture is clicked
        event.Skip();
    });
    scrollBar->Bind(wxEVT_SCROLL_CHANGED, &wxYamahaAxkWaveformView::onScrollBar, this);
    scrollBar->Bind(wxEVT_SCROLL_THUMBTRACK, &wxYamahaAxkWaveformView::onScrollBar, this);
    scrollBar->Bind(wxEVT_SCROLL_LINEUP, &wxYamahaAxkWaveformView::onScrollBar, this);
    scrollBar->Bind(wxEVT_SCROLL_LINEDOWN, &wxYamahaAxkWaveformView::onScrollBar, this);
    scrollBar->Bind(wxEVT_SCROLL_PAGEUP, &wxYamahaAxkWaveformView::onScrollBar, this);
    scrollBar->Bind(wxEVT_SCROLL_PAGEDOWN, &wxYamahaAxkWaveformView::onScrollBar, this);
}

wxYamahaAxkWaveformView::~wxYamahaAxkWaveformView() {
    playTimer.Stop();
    stopReading();
}

void wxYamahaAxkWaveformView::showElement(YamahaAxkElement* element, const std::string& mediumPath) {
    if (element && element == shownElement && (shown || reading)) return;
    stopReading();
    ++generation;
    playTimer.Stop();
    playX = -1;
    shownElement = element;
    shownMediumPath = mediumPath;
    shown.reset();
    audio.reset();
    readLoop(element);
    if (element) {
        auto found = kept.find(element);
        if (found != kept.end())
            shown = found->second;
        else
            startReading(*element, mediumPath);
    }
    shownSpan = WaveformSpan(shown ? shown->frameCount : 0);
    spanChanged();
}

void wxYamahaAxkWaveformView::readLoop(YamahaAxkElement* element) {
    loopFirst = loopEnd = 0;
    YamahaAxkSample* sample = element ? element->asSample() : nullptr;
    if (!sample) return;
    try {
        YamahaAxkSampleParameters* parameters = sample->parameters();
        if (!parameters) return;
        parameters->load();
        // The loop the WAV files carry: none for a mode without one, nor for one outside the frames.
        const uint64_t frames = std::min<uint64_t>(sample->frameCount(), UINT32_MAX);
        std::string dropped;
        const std::optional<LoopFrames> loop = loopWithin(parameters->fields(), uint32_t(frames), sample->name(), dropped);
        if (!loop) return;
        loopFirst = loop->start;
        loopEnd = uint64_t(loop->end) + 1;
    } catch (const UnexpectedError&) {
        loopFirst = loopEnd = 0;  // the picture goes without the loop; the rows say what is wrong
    }
}

void wxYamahaAxkWaveformView::forgetElements() {
    stopReading();
    ++generation;
    playTimer.Stop();
    playX = -1;
    kept.clear();
    shown.reset();
    audio.reset();
    shownElement = nullptr;
    loopFirst = loopEnd = 0;
    shownSpan = WaveformSpan();
    spanChanged();
}

void wxYamahaAxkWaveformView::forgetElementsExceptShown() {
    for (auto picture = kept.begin(); picture != kept.end();)
        picture = picture->first == shownElement ? std::next(picture) : kept.erase(picture);
}

// The reading thread gets a private copy of everything it reads (see PrivatePeaksReader) and
// hands its result back through the event queue; an answer to an older request than the
// current one is dropped there.
void wxYamahaAxkWaveformView::startReading(YamahaAxkElement& element, const std::string& mediumPath) {
    ++reads;
    Outcome<std::unique_ptr<PrivatePeaksReader>> prepared = PrivatePeaksReader::prepare(element, mediumPath);
    if (!prepared.ok()) {
        auto failed = std::make_shared<WaveformPeaks>();
        failed->problem = prepared.message;
        kept[&element] = shown = failed;
        return;
    }
    job = std::move(prepared.value);
    reading = true;
    setBusy(true);
    const uint64_t request = generation;
    YamahaAxkElement* pictured = &element;
    try {
        reader = std::thread([this, reading = job, request, pictured] {
            auto peaks = std::make_shared<const WaveformPeaks>(reading->read(WaveformPeaks::FineColumns, cancelReading));
            if (cancelReading.load()) return;
            readPeaks = peaks;
            std::shared_ptr<const Pcm> held = reading->heldAudio();
            CallAfter([this, request, pictured, peaks, held] { peaksRead(request, pictured, peaks, held); });
        });
    } catch (const std::system_error&) {
        reading = false;
        job.reset();
        setBusy(false);
        auto failed = std::make_shared<WaveformPeaks>();
        failed->problem = "The waveform could not be read: no thread could be started.";
        shown = failed;
    }
}

void wxYamahaAxkWaveformView::peaksRead(uint64_t request, YamahaAxkElement* element,
                                        std::shared_ptr<const WaveformPeaks> peaks,
                                        std::shared_ptr<const Pcm> heldAudio) {
    if (request != generation || !reading) return;
    if (reader.joinable()) reader.join();  // it has nothing left to do but end
    readPeaks.reset();
    reading = false;
    job.reset();
    setBusy(false);
    kept[element] = peaks;
    if (element == shownElement) {
        shown = peaks;
        audio = std::move(heldAudio);
        shownSpan = WaveformSpan(peaks->frameCount);
    }
    spanChanged();
    if (element == shownElement && readEnded) readEnded();
}

void wxYamahaAxkWaveformView::finishReading() {
    if (!reading || !reader.joinable()) return;
    reader.join();
    std::shared_ptr<const WaveformPeaks> peaks = std::move(readPeaks);
    if (!peaks) return stopReading();  // it ended without a result: nothing can come of it now
    peaksRead(generation, shownElement, std::move(peaks), job->heldAudio());
}

void wxYamahaAxkWaveformView::readShownAgain() {
    if (!shownElement || reading) return;
    stopReading();
    ++generation;
    startReading(*shownElement, shownMediumPath);
}

double wxYamahaAxkWaveformView::readFraction() const {
    if (!reading || !job) return -1.0;
    const uint64_t total = job->bytesToHold();
    return total == 0 ? 0.0 : double(job->bytesHeld()) / double(total);
}

void wxYamahaAxkWaveformView::stopReading() {
    if (reader.joinable()) {
        cancelReading = true;
        reader.join();
        cancelReading = false;
    }
    job.reset();
    readPeaks.reset();
    reading = false;
    setBusy(false);
}

void wxYamahaAxkWaveformView::setBusy(bool busy) {
    if (busy == busyCursor) return;
    busyCursor = busy;
    if (busy)
        wxBeginBusyCursor();
    else
        wxEndBusyCursor();
}

void wxYamahaAxkWaveformView::followPlayback() {
    if (shown && framesPlayed) playTimer.Start(PlayTimerMilliseconds);
}

int wxYamahaAxkWaveformView::playLineX(uint64_t played, uint64_t latencyFrames, uint32_t frameCount, int width) {
    if (frameCount == 0 || width <= 0 || played < latencyFrames) return -1;
    const uint64_t heard = std::min<uint64_t>(played - latencyFrames, frameCount - 1);
    return int(heard * uint64_t(width) / frameCount);
}

void wxYamahaAxkWaveformView::onTimer(wxTimerEvent&) { updatePlayLine(); }

void wxYamahaAxkWaveformView::updatePlayLine() {
    const int64_t played = framesPlayed ? framesPlayed() : -1;
    int x = -1;
    if (played >= 0 && shown && shownSpan.count() > 0) {
        const uint64_t latencyFrames = uint64_t(shown->sampleRate * PlaybackLatencySeconds);
        const wxRect area = laneArea();
        // The line's place among the shown frames; none when they are elsewhere.
        if (uint64_t(played) >= latencyFrames) {
            const uint64_t heard = std::min<uint64_t>(uint64_t(played) - latencyFrames, shown->frameCount - 1);
            if (heard >= shownSpan.first() && heard < shownSpan.end()) x = xOfFrame(heard, area);
        }
    } else {
        playTimer.Stop();
    }
    if (x == playX) return;
    playX = x;
    Refresh();
}

void wxYamahaAxkWaveformView::zoom(double factor, uint64_t anchor) {
    shownSpan.zoom(factor, anchor);
    spanChanged();
}

void wxYamahaAxkWaveformView::scroll(int64_t frames) {
    shownSpan.scroll(frames);
    spanChanged();
}

// The scroll bar follows the span (in frames scaled to fit an int) and shows only when zoomed.
void wxYamahaAxkWaveformView::spanChanged() {
    const bool zoomed = shown && !shownSpan.showsAll();
    if (zoomed) {
        const double scale = double(std::max<uint64_t>(1, shownSpan.total() / 1000000 + 1));
        scrollBar->SetScrollbar(int(double(shownSpan.first()) / scale), std::max(1, int(double(shownSpan.count()) / scale)),
                                int(double(shownSpan.total()) / scale), std::max(1, int(double(shownSpan.count()) / scale)));
    }
    if (scrollBar->IsShown() != zoomed) {
        scrollBar->Show(zoomed);
        wxSizeEvent resized(GetSize());
        onSize(resized);
    }
    if (playX >= 0) updatePlayLine();
    Refresh();
}

void wxYamahaAxkWaveformView::onSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    const int barHeight = scrollBar->GetBestSize().y;
    scrollBar->SetSize(0, size.y - barHeight, size.x, barHeight);
    Refresh();
}

void wxYamahaAxkWaveformView::onScrollBar(wxScrollEvent& event) {
    const double scale = double(std::max<uint64_t>(1, shownSpan.total() / 1000000 + 1));
    shownSpan.show(uint64_t(double(event.GetPosition()) * scale), shownSpan.count());
    Refresh();
}

void wxYamahaAxkWaveformView::onWheel(wxMouseEvent& event) {
    if (!shown || shownSpan.total() == 0) {
        event.Skip();
        return;
    }
    const wxRect area = laneArea();
    const int notches = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    if (event.ControlDown() && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) {
        zoom(std::pow(ZoomStep, notches), frameAtX(event.GetX(), area));
        return;
    }
    if (shownSpan.showsAll()) {
        event.Skip();  // nothing to scroll: the panel may want the wheel
        return;
    }
    // Up or left moves back in time.
    const int64_t framesPerStep =
        std::max<int64_t>(1, int64_t(shownSpan.count()) * ScrollStepPixels / std::max(1, area.width));
    scroll(-notches * framesPerStep * (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL ? -1 : 1));
}

void wxYamahaAxkWaveformView::onKey(wxKeyEvent& event) {
    if (!shown || shownSpan.total() == 0 || event.HasModifiers()) {
        event.Skip();
        return;
    }
    const wxRect area = laneArea();
    const uint64_t middle = shownSpan.first() + shownSpan.count() / 2;
    const int64_t framesPerStep =
        std::max<int64_t>(1, int64_t(shownSpan.count()) * ScrollStepPixels / std::max(1, area.width));
    switch (event.GetKeyCode()) {
        case '+': case '=': case WXK_NUMPAD_ADD: zoom(ZoomStep, middle); break;
        case '-': case WXK_NUMPAD_SUBTRACT: zoom(1 / ZoomStep, middle); break;
        case WXK_LEFT: scroll(-framesPerStep); break;
        case WXK_RIGHT: scroll(framesPerStep); break;
        case WXK_HOME: scroll(-int64_t(shownSpan.total())); break;
        case WXK_END: scroll(int64_t(shownSpan.total())); break;
        default: event.Skip(); break;
    }
}

int wxYamahaAxkWaveformView::rulerHeight() const { return GetCharHeight() + TickLength + 4; }

wxRect wxYamahaAxkWaveformView::laneArea() const {
    const wxSize size = GetClientSize();
    const bool letters = shown && shown->channels.size() == 2;
    const int left = letters ? GetTextExtent("R").x + 2 * TextMargin : 0;
    const int bar = scrollBar->IsShown() ? scrollBar->GetSize().y : 0;
    return wxRect(left, 0, std::max(0, size.x - left), std::max(0, size.y - rulerHeight() - bar));
}

int wxYamahaAxkWaveformView::xOfFrame(uint64_t frame, const wxRect& area) const {
    if (shownSpan.count() == 0) return area.x;
    const double place = (double(frame) - double(shownSpan.first())) / double(shownSpan.count());
    return area.x + int(std::floor(place * area.width));
}

uint64_t wxYamahaAxkWaveformView::frameAtX(int x, const wxRect& area) const {
    if (area.width <= 0) return shownSpan.first();
    const double place = std::clamp(double(x - area.x) / area.width, 0.0, 1.0);
    return shownSpan.first() + uint64_t(place * double(shownSpan.count()));
}

// The fine columns cover the frames evenly; the span's share of them is spread over the pixels
// (a column repeats when zoomed in past the columns there are).
std::vector<PeakColumn> wxYamahaAxkWaveformView::spanColumns(unsigned channel, int width) const {
    std::vector<PeakColumn> result;
    if (!shown || width <= 0 || channel >= shown->channels.size() || shown->frameCount == 0) return result;
    const std::vector<PeakColumn>& fine = shown->channels[channel];
    if (shownSpan.showsAll()) return shown->merged(channel, unsigned(width));
    const double columnsPerFrame = double(fine.size()) / double(shown->frameCount);
    result.resize(size_t(width));
    for (int x = 0; x < width; ++x) {
        const double fromFrame = double(shownSpan.first()) + double(shownSpan.count()) * x / width;
        const double toFrame = double(shownSpan.first()) + double(shownSpan.count()) * (x + 1) / width;
        size_t from = std::min(fine.size() - 1, size_t(fromFrame * columnsPerFrame));
        size_t to = std::max(from + 1, std::min(fine.size(), size_t(std::ceil(toFrame * columnsPerFrame))));
        PeakColumn column = fine[from];
        for (size_t i = from + 1; i < to; ++i) {
            column.minimum = std::min(column.minimum, fine[i].minimum);
            column.maximum = std::max(column.maximum, fine[i].maximum);
        }
        result[size_t(x)] = column;
    }
    return result;
}

void wxYamahaAxkWaveformView::drawLane(wxDC& dc, const std::vector<PeakColumn>& columns, const wxRect& lane) {
    const int middle = lane.y + lane.height / 2;
    const int half = std::max(1, lane.height / 2 - 1);
    auto yOf = [&](int value) { return middle - value * half / 32768; };
    dc.SetPen(wxPen(ZeroLineColour));
    dc.DrawLine(lane.x, middle, lane.x + lane.width, middle);
    dc.SetPen(wxPen(PeaksColour));
    for (size_t x = 0; x < columns.size(); ++x) {
        const int top = yOf(columns[x].maximum), bottom = yOf(columns[x].minimum);
        dc.DrawLine(lane.x + int(x), top, lane.x + int(x), bottom + 1);
    }
}

void wxYamahaAxkWaveformView::drawLoop(wxDC& dc, const wxRect& area) {
    if (!hasLoop() || loopEnd <= shownSpan.first() || loopFirst >= shownSpan.end()) return;
    const int left = std::max(area.x, xOfFrame(loopFirst, area));
    const int right = std::min(area.GetRight() + 1, xOfFrame(loopEnd, area));
    // Drawn before the wave, which lies on top of it.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(LoopColour));
    dc.DrawRectangle(left, area.y, std::max(1, right - left), area.height);
    dc.SetPen(wxPen(LoopEdgeColour, 1, wxPENSTYLE_SHORT_DASH));
    if (loopFirst >= shownSpan.first()) dc.DrawLine(left, area.y, left, area.GetBottom() + 1);
    if (loopEnd <= shownSpan.end()) dc.DrawLine(right - 1, area.y, right - 1, area.GetBottom() + 1);
}

// Frames the medium could not deliver: hatched across every lane, with a caption at the top
// left saying what the hatching means.
void wxYamahaAxkWaveformView::drawUnreadable(wxDC& dc, const wxRect& area) {
    bool anyShown = false;
    dc.SetPen(wxPen(UnreadableColour));
    dc.SetBrush(wxBrush(UnreadableColour, wxBRUSHSTYLE_BDIAGONAL_HATCH));
    for (const FrameRange& frames : shown->unreadable) {
        if (frames.end <= shownSpan.first() || frames.first >= shownSpan.end()) continue;
        const int left = std::max(area.x, xOfFrame(frames.first, area));
        const int right = std::min(area.GetRight() + 1, xOfFrame(frames.end, area));
        dc.DrawRectangle(left, area.y, std::max(2, right - left), area.height);
        anyShown = true;
    }
    if (shown->unreadable.empty()) return;
    const wxString caption = wxString::FromUTF8(anyShown ? UnreadableFramesCaption : UnreadableElsewhereCaption);
    const wxSize extent = dc.GetTextExtent(caption);
    const wxRect box(area.x + TextMargin, area.y + TextMargin, extent.x + 2 * TextMargin, extent.y + 2);
    dc.SetPen(wxPen(UnreadableColour));
    dc.SetBrush(wxBrush(CaptionBackgroundColour));
    dc.DrawRectangle(box);
    dc.SetTextForeground(UnreadableColour);
    dc.DrawText(caption, box.x + TextMargin, box.y + 1);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
}

std::vector<RulerTick> wxYamahaAxkWaveformView::rulerMarks() const {
    const wxRect area = laneArea();
    if (!shown || shown->sampleRate == 0 || shownSpan.count() == 0 || area.width <= 0) return {};
    const double rate = shown->sampleRate;
    const double from = double(shownSpan.first()) / rate, to = double(shownSpan.end()) / rate;
    return rulerTicks(from, to, shown->seconds(), area.width / (to - from), RulerLabelSpacing);
}

void wxYamahaAxkWaveformView::drawRuler(wxDC& dc, const wxRect& area) {
    const int top = area.GetBottom() + 1;
    dc.SetPen(wxPen(LaneBorderColour));
    dc.DrawLine(0, top, GetClientSize().x, top);
    if (!shown) return;
    const double rate = shown->sampleRate;
    dc.SetPen(wxPen(ZeroLineColour));
    for (const RulerTick& tick : rulerMarks()) {
        const int x = xOfFrame(uint64_t(std::llround(tick.seconds * rate)), area);
        const wxString text = wxString::FromUTF8(tick.text);
        const int textWidth = dc.GetTextExtent(text).x;
        // A label stays inside the picture: the last one ends at the right edge.
        const int textX = std::clamp(x - textWidth / 2, area.x, GetClientSize().x - textWidth - 1);
        dc.DrawLine(x, top, x, top + TickLength);
        dc.DrawText(text, textX, top + TickLength);
    }
}

void wxYamahaAxkWaveformView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    if (!shownElement) return;
    const wxRect area = laneArea();
    if (!shown) {
        drawCentredText(dc, ReadingText, area);
        return;
    }
    if (!shown->problem.empty()) {
        drawCentredText(dc, wxString::FromUTF8(shown->problem.c_str()), wxRect(wxPoint(0, 0), size));
        return;
    }

    drawLoop(dc, area);
    const size_t channelCount = std::max<size_t>(1, shown->channels.size());
    const int laneHeight = area.height / int(channelCount);
    for (size_t channel = 0; channel < channelCount; ++channel) {
        const wxRect lane(area.x, int(channel) * laneHeight, area.width, laneHeight);
        if (channel > 0) {
            dc.SetPen(wxPen(LaneBorderColour));
            dc.DrawLine(0, lane.y, size.x, lane.y);
        }
        drawLane(dc, spanColumns(unsigned(channel), area.width), lane);  // no frames: the zero line alone
        if (shown->channels.size() == 2)  // in the margin left of the lanes, never over the wave
            dc.DrawText(channel == 0 ? "L" : "R", TextMargin, lane.y + (lane.height - dc.GetCharHeight()) / 2);
    }
    drawUnreadable(dc, area);
    if (area.x > 0) {
        dc.SetPen(wxPen(LaneBorderColour));
        dc.DrawLine(area.x - 1, 0, area.x - 1, area.GetBottom() + 1);
    }
    drawRuler(dc, area);

    if (playX >= 0) {
        dc.SetPen(wxPen(PlayLineColour, 2));
        dc.DrawLine(playX, 0, playX, area.GetBottom() + 1);
    }
}

}  // namespace zeth
