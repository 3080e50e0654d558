// SPDX-License-Identifier: MIT
#include "image/size_text.h"

#include "image/c_format.h"

namespace zeth {

void formatSize(uint64_t bytes, char* out) {
    const double value = double(bytes);
    const double unit = 1024.0;
    const size_t room = 27;
    if (value < unit)
        formatC(out, room, "%.0lf Bytes", value);
    else if (value / unit < unit)
        formatC(out, room, "%.2lf KBytes", value / unit);
    else if (value / (unit * unit) < unit)
        formatC(out, room, "%.2lf MBytes", value / (unit * unit));
    else if (value / (unit * unit * unit) < unit)
        formatC(out, room, "%.2lf GBytes", value / (unit * unit * unit));
    else if (value / (unit * unit * unit * unit) < unit)
        formatC(out, room, "%.2lf TBytes", value / (unit * unit * unit * unit));
    else
        formatC(out, room, "%.0lf Bytes", value);
}

std::string sizeText(uint64_t bytes) {
    char text[32];
    formatSize(bytes, text);
    return text;
}

}  // namespace zeth
