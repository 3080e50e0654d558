// SPDX-License-Identifier: MIT
#include "browse/instrument_name.h"

namespace zeth {

namespace {

constexpr size_t ExtensionLength = 4;  // ".sfz", ".sf2"

const char* formatTitle(InstrumentFormat format) {
    return format == InstrumentFormat::Sfz ? "an SFZ instrument" : "a SoundFont 2";
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<InstrumentFormat> instrumentFormatOfName(const std::string& name) {
    if (name.size() <= ExtensionLength || name[name.size() - ExtensionLength] != '.') return std::nullopt;
    return instrumentFormatNamed(name.substr(name.size() - ExtensionLength + 1));
}

InstrumentNameChoice chooseInstrumentOutput(const std::string& path, InstrumentFormat filterFormat) {
    InstrumentNameChoice choice;
    const std::optional<InstrumentFormat> named = instrumentFormatOfName(fileNameOf(path));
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
                      formatTitle(filterFormat) + ".\n\nWrite it as " + formatTitle(*named) +
                      ", as its name says?";
    return choice;
}

std::string instrumentNameForFilter(const std::string& name, InstrumentFormat filterFormat) {
    if (name.empty()) return name;
    const std::string stem = instrumentFormatOfName(name) ? name.substr(0, name.size() - ExtensionLength) : name;
    return stem + instrumentExtension(filterFormat);
}

}  // namespace zeth
