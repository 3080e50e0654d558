// SPDX-License-Identifier: MIT
#include "browse/time_ruler.h"

#include <algorithm>
#include <cmath>

#include "image/c_format.h"

namespace zeth {

namespace {

constexpr double SecondsPerMinute = 60, SecondsPerHour = 3600;

// Decimals of seconds a label needs to tell marks `step` seconds apart.
int decimalsFor(double step) {
    int decimals = 0;
    for (double unit = 1; decimals < 6 && step < unit * 0.999; unit /= 10) ++decimals;
    return decimals;
}

// "m:ss.d" (or "h:mm:ss.d") with `decimals` decimals of seconds.
std::string clockText(double seconds, int decimals) {
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(seconds * scale) / scale;
    const auto hours = static_cast<long long>(rounded / SecondsPerHour);
    const auto minutes = static_cast<long long>((rounded - double(hours) * SecondsPerHour) / SecondsPerMinute);
    const double rest = rounded - double(hours) * SecondsPerHour - double(minutes) * SecondsPerMinute;
    const int width = decimals ? decimals + 3 : 2;  // "ss" or "ss.dd"
    char text[64];
    if (hours > 0)
        formatC(text, sizeof text, "%lld:%02lld:%0*.*f", hours, minutes, width, decimals, rest);
    else
        formatC(text, sizeof text, "%lld:%0*.*f", minutes, width, decimals, rest);
    return text;
}

std::string secondsText(double seconds, int decimals) {
    char text[48];
    formatC(text, sizeof text, "%.*f s", decimals, seconds);
    return text;
}

std::string millisecondsText(double seconds, int decimals) {
    char text[48];
    formatC(text, sizeof text, "%.*f ms", decimals, seconds * 1000);
    return text;
}

}  // namespace

std::string lengthText(double seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 0.0095) {
        // Tenths of a millisecond only where they say something: "2.8 ms", but "8 ms".
        const double tenths = std::round(seconds * 10000);
        return millisecondsText(seconds, std::fmod(tenths, 10) == 0 ? 0 : 1);
    }
    if (seconds < 0.9995) return millisecondsText(seconds, 0);
    if (seconds < SecondsPerMinute - 0.005) return secondsText(seconds, 2);
    return clockText(seconds, 2);
}

double rulerStep(double minimumSeconds) {
    static const double minuteSteps[] = {1, 2, 5, 10, 15, 30, 60};
    if (minimumSeconds >= SecondsPerMinute) {
        for (double step : minuteSteps)
            if (step * SecondsPerMinute >= minimumSeconds) return step * SecondsPerMinute;
        return std::ceil(minimumSeconds / SecondsPerHour) * SecondsPerHour;
    }
    static const double secondSteps[] = {1, 2, 5, 10, 15, 30};
    if (minimumSeconds >= 1) {
        for (double step : secondSteps)
            if (step >= minimumSeconds) return step;
        return SecondsPerMinute;
    }
    // Below a second: 1, 2 or 5 of a power of ten, never finer than a microsecond.
    double unit = 1e-6;
    while (true) {
        for (double factor : {1.0, 2.0, 5.0})
            if (unit * factor >= minimumSeconds * 0.999999) return unit * factor;
        unit *= 10;
    }
}

std::vector<RulerTick> rulerTicks(double from, double to, double total, double pixelsPerSecond,
                                  double minimumSpacing) {
    std::vector<RulerTick> ticks;
    if (!(to > from) || !(pixelsPerSecond > 0)) return ticks;
    const double step = rulerStep(minimumSpacing / pixelsPerSecond);
    const double first = std::ceil(from / step - 1e-9) * step;
    for (double index = 0;; ++index) {
        const double seconds = first + index * step;
        if (seconds > to + step * 1e-9) break;
        std::string text;
        if (total < 1)
            text = millisecondsText(seconds, std::max(0, decimalsFor(step * 1000)));
        else if (total < SecondsPerMinute)
            text = secondsText(seconds, decimalsFor(step));
        else
            text = clockText(seconds, decimalsFor(step));
        ticks.push_back({seconds, text});
    }
    return ticks;
}

}  // namespace zeth
