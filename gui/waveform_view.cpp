#include "gui/waveform_view.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/utils.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "image/c_format.h"

namespace zeth {

namespace {

constexpr int TimeStripHeight = 16;  // the length text under the lanes
constexpr int TextMargin = 4;
constexpr int PlayTimerMilliseconds = 30;
const wxColour PeaksColour(38, 96, 178);
const wxColour ZeroLineColour(150, 150, 150);
const wxColour LaneBorderColour(205, 205, 205);
const wxColour PlayLineColour(214, 40, 40);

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

wxString secondsText(double seconds) {
    char text[32];
    formatC(text, sizeof text, "%.2f s", seconds);
    return text;
}

}  // namespace

wxYamahaAxkWaveformView::wxYamahaAxkWaveformView(wxWindow* parent, FramesPlayed played)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, ViewHeight), wxBORDER_THEME | wxFULL_REPAINT_ON_RESIZE,
               "waveform"),
      framesPlayed(std::move(played)),
      playTimer(this) {
    SetMinSize(wxSize(-1, ViewHeight));
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &wxYamahaAxkWaveformView::onPaint, this);
    Bind(wxEVT_TIMER, &wxYamahaAxkWaveformView::onTimer, this);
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
    if (element) {
        auto found = kept.find(element);
        if (found != kept.end())
            shown = found->second;
        else
            startReading(*element, mediumPath);
    }
    Refresh();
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
    Refresh();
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
    std::string problem;
    job = PrivatePeaksReader::prepare(element, mediumPath, problem);
    if (!job) {
        auto failed = std::make_shared<WaveformPeaks>();
        failed->problem = problem;
        kept[&element] = shown = failed;
        return;
    }
    reading = true;
    setBusy(true);
    const uint64_t request = generation;
    YamahaAxkElement* pictured = &element;
    try {
        reader = std::thread([this, reading = job, request, pictured] {
            auto peaks = std::make_shared<const WaveformPeaks>(reading->read(WaveformPeaks::FineColumns, cancelReading));
            if (cancelReading.load()) return;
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
    if (request != generation) return;
    if (reader.joinable()) reader.join();  // it has nothing left to do but end
    reading = false;
    job.reset();
    setBusy(false);
    kept[element] = peaks;
    if (element == shownElement) {
        shown = peaks;
        audio = std::move(heldAudio);
    }
    Refresh();
    if (element == shownElement && readEnded) readEnded();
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

void wxYamahaAxkWaveformView::onTimer(wxTimerEvent&) {
    const int64_t played = framesPlayed ? framesPlayed() : -1;
    int x = -1;
    if (played >= 0 && shown) {
        const uint64_t latencyFrames = uint64_t(shown->sampleRate * PlaybackLatencySeconds);
        x = playLineX(uint64_t(played), latencyFrames, shown->frameCount, GetClientSize().x);
    } else {
        playTimer.Stop();
    }
    if (x == playX) return;
    playX = x;
    Refresh();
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

void wxYamahaAxkWaveformView::onPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    const wxRect lanes(0, 0, size.x, std::max(0, size.y - TimeStripHeight));
    if (!shownElement) return;
    if (!shown) {
        drawCentredText(dc, ReadingText, lanes);
        return;
    }
    if (!shown->problem.empty()) {
        drawCentredText(dc, wxString::FromUTF8(shown->problem.c_str()), wxRect(wxPoint(0, 0), size));
        return;
    }

    const size_t channelCount = std::max<size_t>(1, shown->channels.size());
    const int laneHeight = lanes.height / int(channelCount);
    for (size_t channel = 0; channel < channelCount; ++channel) {
        const wxRect lane(0, int(channel) * laneHeight, size.x, laneHeight);
        if (channel > 0) {
            dc.SetPen(wxPen(LaneBorderColour));
            dc.DrawLine(0, lane.y, size.x, lane.y);
        }
        if (channel < shown->channels.size()) drawLane(dc, shown->merged(unsigned(channel), unsigned(size.x)), lane);
        else drawLane(dc, {}, lane);  // no frames: the zero line alone
        if (shown->channels.size() == 2)
            dc.DrawText(channel == 0 ? "L" : "R", TextMargin, lane.y + 1);
    }

    // The length along the bottom, from 0 to the end.
    dc.SetPen(wxPen(LaneBorderColour));
    dc.DrawLine(0, lanes.GetBottom() + 1, size.x, lanes.GetBottom() + 1);
    const int textY = lanes.GetBottom() + 2 + (TimeStripHeight - 2 - dc.GetCharHeight()) / 2;
    dc.DrawText("0 s", TextMargin, textY);
    const wxString length = secondsText(shown->seconds());
    dc.DrawText(length, size.x - TextMargin - dc.GetTextExtent(length).x, textY);

    if (playX >= 0) {
        dc.SetPen(wxPen(PlayLineColour, 2));
        dc.DrawLine(playX, 0, playX, lanes.GetBottom() + 1);
    }
}

}  // namespace zeth
