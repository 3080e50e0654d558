// SPDX-License-Identifier: MIT
#include "browse/instrument_name.h"

namespace zeth {

namespace {

// "SoundFont 2 (.sf2)", as the save dialog's filter names the format.
std::string formatTitle(InstrumentFormat format) {
    const InstrumentFormatInfo& info = instrumentFormatInfo(format);
    return std::string(info.description) + " (" + info.extension + ")";
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<InstrumentFormat> instrumentFormatOfName(const std::string& name) {
    return instrumentFormatOfPath(fileNameOf(name));
}

InstrumentNameChoice chooseInstrumentOutput(const std::string& path, InstrumentFormat filterFormat) {
    InstrumentNameChoice choice;
    const std::optional<InstrumentFormat> named = instrumentFormatOfName(path);
    if (!named) {
        choice.format = filterFormat;
        choice.path = path + instrumentExtension(filterFormat);
        return choice;
    }
    choice.format = *named;
    choice.path = path;
    if (*named == filterFormat) return choice;
    choice.decision = InstrumentNameChoice::Decision::Ask;
    choice.question = "'" + fileNameOf(path) + "' is named as " + formatTitle(*named) + ", but the filter chosen is " +
                      formatTitle(filterFormat) + ".\n\nWrite it as " + instrumentFormatInfo(*named).description +
                      ", as its name says?";
    return choice;
}

std::string instrumentNameForFilter(const std::string& name, InstrumentFormat filterFormat) {
    if (name.empty()) return name;
    const std::optional<InstrumentFormat> named = instrumentFormatOfName(name);
    const std::string stem = named ? name.substr(0, name.size() - std::string(instrumentExtension(*named)).size()) : name;
    return stem + instrumentExtension(filterFormat);
}

}  // namespace zeth
