// SPDX-License-Identifier: MIT
#include "gui/window_settings.h"

#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include <memory>

namespace zeth {

namespace {

constexpr int LargestSide = 30000;  // a saved size or place beyond this is not believed

std::unique_ptr<wxFileConfig> openSettings() {
    return std::make_unique<wxFileConfig>("a5k-delvane", wxEmptyString, WindowSettings::filePath(), wxEmptyString,
                                          wxCONFIG_USE_LOCAL_FILE);
}

int readSide(wxFileConfig& config, const wxString& key) {
    long value = WindowSettings::Unset;
    if (!config.Read(key, &value) || value <= 0 || value > LargestSide) return WindowSettings::Unset;
    return int(value);
}

// The keys of the file list's column widths.
struct ColumnKey {
    ListColumn column;
    const char* key;
};
constexpr ColumnKey ColumnKeys[] = {{ListColumn::Name, "/Columns/Name"},
                                    {ListColumn::Size, "/Columns/Size"},
                                    {ListColumn::Rate, "/Columns/Rate"},
                                    {ListColumn::Channels, "/Columns/Channels"},
                                    {ListColumn::Length, "/Columns/Length"}};

// "sfz" or "sf2", as instrumentFormatNamed reads it back.
wxString formatName(InstrumentFormat format) {
    return wxString(instrumentExtension(format)).Mid(1);
}

}  // namespace

wxString WindowSettings::filePath() {
    wxString folder;
    if (!wxGetEnv("XDG_CONFIG_HOME", &folder) || folder.empty()) folder = wxGetHomeDir() + "/.config";
    return folder + "/a5k-delvane/window.conf";
}

WindowSettings WindowSettings::load() {
    WindowSettings settings;
    if (!wxFileName::FileExists(filePath())) return settings;
    std::unique_ptr<wxFileConfig> config = openSettings();
    settings.size = wxSize(readSide(*config, "/Window/Width"), readSide(*config, "/Window/Height"));
    if (settings.size.x == Unset || settings.size.y == Unset) settings.size = wxSize(Unset, Unset);
    config->Read("/Window/Maximised", &settings.maximised, false);
    settings.treeWidth = readSide(*config, "/Window/TreeWidth");
    settings.listWidth = readSide(*config, "/Window/ListWidth");
    settings.rowsHeight = readSide(*config, "/Window/RowsHeight");
    for (const ColumnKey& column : ColumnKeys) {
        const int width = readSide(*config, column.key);
        if (width != Unset) settings.columnWidths[column.column] = width;
    }
    config->Read("/Export/Folder", &settings.exportFolder);
    settings.exportInstruments = instrumentFormatNamed(config->Read("/Export/Instruments", "").utf8_string());
    settings.instrumentFormat =
        instrumentFormatNamed(config->Read("/Export/InstrumentFormat", "").utf8_string()).value_or(InstrumentFormat::Sfz);
    config->Read("/View/AllParameters", &settings.allParameters, false);
    return settings;
}

bool WindowSettings::save() const {
    const wxFileName file(filePath());
    if (!wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) return false;
    std::unique_ptr<wxFileConfig> config = openSettings();
    config->Write("/Window/Width", long(size.x));
    config->Write("/Window/Height", long(size.y));
    config->Write("/Window/Maximised", maximised);
    config->Write("/Window/TreeWidth", long(treeWidth));
    config->Write("/Window/ListWidth", long(listWidth));
    if (rowsHeight != Unset) config->Write("/Window/RowsHeight", long(rowsHeight));
    for (const ColumnKey& column : ColumnKeys) {
        const auto width = columnWidths.find(column.column);
        if (width != columnWidths.end()) config->Write(column.key, long(width->second));
    }
    config->Write("/Export/Folder", exportFolder);
    config->Write("/Export/Instruments", exportInstruments ? formatName(*exportInstruments) : "none");
    config->Write("/Export/InstrumentFormat", formatName(instrumentFormat));
    config->Write("/View/AllParameters", allParameters);
    return config->Flush();
}

}  // namespace zeth
