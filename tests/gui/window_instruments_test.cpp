// SPDX-License-Identifier: MIT
// "Export as Instrument...", Export All Samples with instruments and View > "All Parameters",
// in the real window on a private X display. What the window writes is compared with what the
// command-line tool writes, file by file.

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/filepicker.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/statusbr.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "browse/instrument_export.h"
#include "browse/node_path.h"
#include "disk/disk.h"
#include "gui/frame.h"
#include "gui/ids.h"
#include "gui/window_settings.h"
#include "tests/gui/gui_test.h"
#include "tests/gui/main_window.h"
#include "tests/media/testmedia.h"
#include "tests/slow_disk_image.h"
#include "tests/test_support.h"

namespace fs = std::filesystem;

namespace zeth {
namespace {

using testmedia::AssignmentDesc;
using testmedia::SampleDesc;

constexpr const char* Volume = "A/Vol : 'LEAD'";

SampleDesc looped(const std::string& name, const std::string& waveform, uint8_t key) {
    SampleDesc sample = testmedia::monoSample(name, waveform, 44100);
    sample.length = 392;  // a sampler's own file: every parameter present
    sample.params.key = key;
    sample.params.loopMode = 1;
    sample.params.waveLength = 396;
    sample.params.loopStart = 100;
    sample.params.loopLength = 296;
    return sample;
}

// A volume whose samplebank and program use two samples; the program's first entry pushes the
// pan past the right end, a value the export clamps and names.
testmedia::Volume leadVolume() {
    testmedia::Volume volume("LEAD");
    std::vector<int16_t> frames(400);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = int16_t((i % 50) * 600 - 15000);
    volume.addWaveform("Saw", 44100, frames);
    volume.addWaveform("Low", 44100, std::vector<int16_t>(frames.rbegin(), frames.rend()));
    volume.addSample(looped("Lead", "Saw", 72));
    volume.addSample(looped("Bass", "Low", 36));
    volume.addSamplebank({"Bank", {"Lead", "Bass"}});
    AssignmentDesc lead{"Lead", testmedia::TypeSample, 0};
    lead.panOffset = 100;
    volume.addProgram({"Prog", "Prog", 100, 0, 120, {lead, {"Bank", testmedia::TypeSamplebank, 1}}});
    return volume;
}

// Two samples of 2 MB each in one samplebank.
constexpr const char* BigBank = "A/Vol : 'BIG'/Samplebanks/Pair";

std::vector<int16_t> rampFrames(size_t count, int step) {
    std::vector<int16_t> frames(count);
    for (size_t i = 0; i < count; ++i) frames[i] = int16_t(i * step);
    return frames;
}

testmedia::Volume bigVolume() {
    testmedia::Volume volume("BIG");
    volume.addWaveform("One", 44100, rampFrames(1000000, 7));
    volume.addWaveform("Two", 44100, rampFrames(1000000, 13));
    volume.addSample(testmedia::monoSample("One", "One", 44100));
    volume.addSample(testmedia::monoSample("Two", "Two", 44100));
    volume.addSamplebank({"Pair", {"One", "Two"}});
    return volume;
}

// Answers the Export All dialog with a folder and an instruments choice (its index), and every
// other modal dialog with OK, keeping what each was.
class ExportAllAnswer : public ModalRecorder {
public:
    ExportAllAnswer(std::string folder, int instruments) : folder(std::move(folder)), instruments(instruments) {}

protected:
    int Enter(wxDialog* dialog) override {
        auto* picker = dynamic_cast<wxDirPickerCtrl*>(dialog->FindWindow("folder"));
        auto* choice = dynamic_cast<wxRadioBox*>(dialog->FindWindow("instruments"));
        if (picker && choice) {
            seenFolder = picker->GetPath().utf8_string();
            seenChoice = choice->GetSelection();
            picker->SetPath(wxString::FromUTF8(folder));
            choice->SetSelection(instruments);
        }
        return ModalRecorder::Enter(dialog);
    }

public:
    std::string seenFolder;
    int seenChoice = -1;

private:
    std::string folder;
    int instruments;
};

// Lets the real save dialog run and acts in it as a user does: once it is shown, `act`, then OK.
// Answers the window's yes-or-no questions with `answer`, keeping each question.
class SaveDialogUser : public wxModalDialogHook {
public:
    SaveDialogUser(std::function<void(wxFileDialog&)> act, int answer) : act(std::move(act)), answer(answer) {
        Register();
    }
    ~SaveDialogUser() override { Unregister(); }

    std::string nameShownAtOk;
    std::vector<std::string> questions;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) {
            if (!(box->GetMessageDialogStyle() & wxYES_NO)) return wxID_OK;
            questions.push_back(box->GetMessage().utf8_string());
            return answer;
        }
        auto* files = dynamic_cast<wxFileDialog*>(dialog);
        if (!files) return wxID_OK;
        steps.Bind(wxEVT_TIMER, [this, files, step = 0](wxTimerEvent&) mutable {
            if (!files->IsShown()) return;
            if (step++ == 0) return act(*files);
            if (step < 4) return;  // the toolkit tells the dialog of the change
            steps.Stop();
            nameShownAtOk = files->GetFilename().utf8_string();
            files->EndModal(wxID_OK);
        });
        steps.Start(50);
        return wxID_NONE;  // the dialog runs
    }
    void Exit(wxDialog*) override {}

private:
    std::function<void(wxFileDialog&)> act;
    int answer;
    wxTimer steps;
};

// Answers the save dialog of Export as Instrument with a path and a filter (its index), and
// every other modal dialog with OK, keeping what each was and what the save dialog offered.
class SaveAnswer : public ModalRecorder {
public:
    SaveAnswer(std::string path, int filter) : path(std::move(path)), filter(filter) {}

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
            offeredFilters = files->GetWildcard().utf8_string();
            offeredFilter = files->GetFilterIndex();
            choosePath(*files, path);
            files->SetFilterIndex(filter);
        }
        return ModalRecorder::Enter(dialog);
    }

public:
    std::string offeredFilters;
    int offeredFilter = -1;

private:
    std::string path;
    int filter;
};

class WindowInstrumentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new std::string(testsupport::makeTempDir());
        for (const auto& [file, volume] : {std::pair{"/disk.bin", leadVolume()}, std::pair{"/big.bin", bigVolume()}}) {
            testmedia::Disk disk;
            disk.partitions.resize(1);
            disk.partitions[0].name = "USER";
            testmedia::addVolumes(disk.partitions[0], {volume});
            testmedia::writeDisk(disk, *dir + file);
        }
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        if (wxFileExists(WindowSettings::filePath())) wxRemoveFile(WindowSettings::filePath());
        open();
    }
    void TearDown() override { close(); }
    void open() {
        frame = openMainWindow();
        frame->refreshDrives();
        ASSERT_EQ(0, frame->openDiskImage(*dir + "/disk.bin"));
        processPendingEvents();
        diskNode = frame->browsing().imagesNode().childNodes.at(0).get();
    }
    void close() {
        if (frame) frame->Destroy();
        frame = nullptr;
        processPendingEvents();
    }
    void select(const std::string& path, BrowseNode* start = nullptr) {
        const Outcome<BrowseNode*> found = resolveNodePath(start ? *start : *diskNode, path);
        ASSERT_TRUE(found.ok()) << found.message << path;
        ASSERT_TRUE(frame->tree().ensureItem(*found.value->parentNode));
        frame->tree().selectAndExpand(*found.value->parentNode);
        processPendingEvents();
        ASSERT_TRUE(frame->makeNodeCurrent(*found.value, &frame->list()));
        processPendingEvents();
    }
    void command(int id, bool checked = false) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetInt(checked);
        frame->GetEventHandler()->ProcessEvent(event);
        processPendingEvents();
    }
    // The panel's rows as the tool's info prints them.
    std::string panelRows() {
        std::string text;
        for (long i = 0; i < frame->panel().parameterList()->GetItemCount(); ++i)
            text += frame->panel().parameterList()->GetItemText(i, 0).utf8_string() + "\t" +
                    frame->panel().parameterList()->GetItemText(i, 1).utf8_string() + "\n";
        return text;
    }
    std::string statusText() { return frame->GetStatusBar()->GetStatusText().utf8_string(); }
    // Export as Instrument of the current node into `path`, to its end.
    void exportInstrument(const std::string& path, InstrumentFormat format) {
        frame->exportCurrentInstrument(path, format);
        ASSERT_TRUE(processEventsUntil([&] { return !frame->instrumentExportTask().isBusy(); }, std::chrono::seconds(30)));
    }
    // The big disk opened in the window from a copy read through a drive of 2 MB/s, slower
    // than a ZIP drive: its samplebank takes about two seconds to read.
    void openBigDiskOnSlowDrive() {
        const std::string path = testsupport::makeTempDir() + "/big.bin";
        testsupport::writeFile(path, testsupport::readFile(*dir + "/big.bin"));
        ASSERT_EQ(0, frame->openDiskImage(path));
        bigDiskNode = frame->browsing().alreadyOpen(path);
        ASSERT_NE(nullptr, bigDiskNode);
        auto slow = std::make_unique<testsupport::SlowDiskImage>(2e6);
        ASSERT_EQ(0, slow->openFile(path.c_str()));
        ASSERT_EQ(0, frame->browsing().mediumOf(*bigDiskNode)->disk->openSource(std::move(slow)));
        select(BigBank, bigDiskNode);
    }
    void pressEscape() {
        wxKeyEvent key(wxEVT_CHAR_HOOK);
        key.m_keyCode = WXK_ESCAPE;
        key.SetEventObject(&frame->list());
        frame->list().GetEventHandler()->ProcessEvent(key);
    }
    // Starts exporting the big samplebank into `out`, and lets the window go on until the export
    // has read part of it.
    void startBigExport(const std::string& out) {
        frame->exportCurrentInstrument(out, InstrumentFormat::Sfz);
        ASSERT_TRUE(frame->instrumentExportTask().isBusy());
        ASSERT_TRUE(processEventsUntil([&] { return statusText().find(" 1 of 2 samples read") != std::string::npos; },
                                       std::chrono::seconds(30)))
            << statusText();
    }
    std::string toolInfo(const std::string& path, bool all) {
        std::vector<std::string> args = {"info", *dir + "/disk.bin", path};
        if (all) args.push_back("--all");
        testsupport::CliRun run = testsupport::runProgram(DELVANE_CLI_PATH, args);
        EXPECT_EQ(0, run.status) << run.err;
        return run.out;
    }
    // The files the tool's export-instrument writes into a folder of their own.
    std::map<std::string, std::string> toolInstrument(const std::string& path, const std::string& name,
                                                      const std::string& disk = "/disk.bin") {
        const std::string out = testsupport::makeTempDir();
        testsupport::CliRun run =
            testsupport::runProgram(DELVANE_CLI_PATH, {"export-instrument", *dir + disk, path, out + "/" + name});
        EXPECT_EQ(0, run.status) << run.err;
        return filesBelow(out);
    }

    static std::string* dir;
    wxYamahaAxkFrame* frame = nullptr;
    BrowseNode* diskNode = nullptr;
    BrowseNode* bigDiskNode = nullptr;
};

std::string* WindowInstrumentsTest::dir = nullptr;

TEST_F(WindowInstrumentsTest, AllParametersShowsWhatInfoAllShowsAndIsRememberedAcrossRuns) {
    const std::string lead = std::string(Volume) + "/Samples/Lead";
    const std::string usual = toolInfo(lead, false), all = toolInfo(lead, true);
    ASSERT_GT(all.size(), usual.size() + 200);  // many more rows
    ASSERT_EQ(0u, all.find(usual));
    EXPECT_FALSE(frame->showsAllParameters());
    select(lead);
    EXPECT_EQ(usual, panelRows());
    // Switching it redraws the shown panel at once.
    command(IdAllParameters, true);
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdAllParameters)->IsChecked());
    EXPECT_EQ(all, panelRows());
    // A samplebank gets every parameter too.
    select(std::string(Volume) + "/Samplebanks/Bank");
    EXPECT_EQ(toolInfo(std::string(Volume) + "/Samplebanks/Bank", true), panelRows());

    close();
    open();
    EXPECT_TRUE(frame->showsAllParameters());
    EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdAllParameters)->IsChecked());
    select(lead);
    EXPECT_EQ(all, panelRows());
    command(IdAllParameters, false);
    EXPECT_EQ(usual, panelRows());
    close();
    open();
    EXPECT_FALSE(frame->GetMenuBar()->FindItem(IdAllParameters)->IsChecked());
}

TEST_F(WindowInstrumentsTest, ExportAsInstrumentWritesWhatTheToolWrites) {
    struct Case {
        const char* node;
        const char* file;
        InstrumentFormat format;
        std::vector<std::string> files;
        bool notes;  // values clamped or dropped: said in a box
    };
    const std::vector<Case> cases = {
        {"Samplebanks/Bank", "bank.sfz", InstrumentFormat::Sfz, {"Bass.wav", "Lead.wav", "bank.sfz"}, false},
        {"Samplebanks/Bank", "bank.sf2", InstrumentFormat::SoundFont, {"bank.sf2"}, false},
        {"Programs/Prog", "prog.sfz", InstrumentFormat::Sfz, {"Bass.wav", "Lead.wav", "prog.sfz"}, true},
        {"Programs/Prog", "prog.sf2", InstrumentFormat::SoundFont, {"prog.sf2"}, true},
        {"Samples/Lead", "lead.sf2", InstrumentFormat::SoundFont, {"lead.sf2"}, false},
        {"Samplebanks/Bank", "bank.dspreset", InstrumentFormat::DecentSampler,
         {"bank Samples/Bass.wav", "bank Samples/Lead.wav", "bank.dspreset"}, false},
        {"Programs/Prog", "prog.multisample", InstrumentFormat::Multisample, {"prog.multisample"}, true},
    };
    std::optional<InstrumentFormat> previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(Volume) + "/" + c.node;
        const std::map<std::string, std::string> expected = toolInstrument(path, c.file);
        const std::string out = testsupport::makeTempDir();
        select(path);
        // The File menu's item and the node's menu offer it; the save dialog asks for the file,
        // offering every format, the one chosen last first. The name is typed without its
        // extension: the filter chosen decides the format, and its extension is added.
        const std::string stem = std::string(c.file).substr(0, std::string(c.file).rfind('.'));
        SaveAnswer boxes(out + "/" + stem, int(instrumentFormatIndex(c.format)));
        EXPECT_TRUE(frame->GetMenuBar()->FindItem(IdExportInstrument)->IsEnabled());
        std::unique_ptr<wxMenu> menu = frame->nodeMenu(*frame->shownNode());
        EXPECT_NE(nullptr, menu->FindItem(IdExportInstrument));
        command(IdExportInstrument);
        ASSERT_GE(boxes.shown.size(), 1u);
        EXPECT_EQ("wxFileDialog", boxes.shown[0].kind);
        EXPECT_EQ(instrumentFileFilter(), boxes.offeredFilters);
        if (previous) {
            EXPECT_EQ(int(instrumentFormatIndex(*previous)), boxes.offeredFilter);
        }
        previous = c.format;
        ASSERT_TRUE(processEventsUntil([&] { return !frame->instrumentExportTask().isBusy(); }, std::chrono::seconds(30)));

        std::map<std::string, std::string> written = filesBelow(out);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : written) names.push_back(name);
        EXPECT_EQ(c.files, names);
        EXPECT_EQ(expected, written);
        EXPECT_EQ(0u, statusText().find("Written: '" + out + "/" + c.file + "'")) << statusText();
        ASSERT_EQ(c.notes ? 2u : 1u, boxes.shown.size());
        if (c.notes) {
            EXPECT_EQ("Export as Instrument", boxes.shown[1].caption);
            EXPECT_NE(std::string::npos, boxes.shown[1].message.find("pan")) << boxes.shown[1].message;
        }
    }
}

// In the save dialog: the folder, then the name typed over the one suggested.
std::function<void(wxFileDialog&, const std::string&)> typeName(const std::string& name) {
    return [name](wxFileDialog& dialog, const std::string& folder) {
        dialog.SetDirectory(folder);
        wxUIActionSimulator keys;
        keys.Char('a', wxMOD_CONTROL);
        keys.Text(name.c_str());
    };
}

TEST_F(WindowInstrumentsTest, TheNamesExtensionDecidesTheFormatAndTheFilterChangesTheExtension) {
    const std::string SoundFontStart = "RIFF", SfzStart = "// ";
    struct Case {
        const char* what;
        std::function<void(wxFileDialog&, const std::string& folder)> act;
        int answer;               // to a question, if one is asked
        std::string shownAtOk;    // the name in the dialog when OK is pressed
        bool asked;
        std::string written;      // the instrument file, or empty for nothing written
        const std::string* start;
    };
    const std::vector<Case> cases = {
        {"the filter switched to SoundFont",
         [](wxFileDialog& d, const std::string& folder) { d.SetDirectory(folder); d.SetFilterIndex(1); }, wxID_YES,
         "Prog.sf2", false, "Prog.sf2", &SoundFontStart},
        {"a SoundFont name typed under the SFZ filter, written as its name says",
         typeName("sb.sf2"), wxID_YES, "sb.sf2", true,
         "sb.sf2", &SoundFontStart},
        {"a SoundFont name typed under the SFZ filter, declined",
         typeName("sb.sf2"), wxID_NO, "sb.sf2", true, "",
         nullptr},
        {"a name without extension", typeName("kit"), wxID_YES, "kit", false, "kit.sfz", &SfzStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        close();  // each case in a first run's window: the SFZ filter chosen
        wxRemoveFile(WindowSettings::filePath());
        open();
        const std::string out = testsupport::makeTempDir();
        select(std::string(Volume) + "/Programs/Prog");
        {
            SaveDialogUser user([&](wxFileDialog& d) { c.act(d, out); }, c.answer);
            command(IdExportInstrument);
            EXPECT_EQ(c.shownAtOk, user.nameShownAtOk);
            EXPECT_EQ(c.asked ? 1u : 0u, user.questions.size()) << (user.questions.empty() ? "" : user.questions[0]);
            ASSERT_TRUE(
                processEventsUntil([&] { return !frame->instrumentExportTask().isBusy(); }, std::chrono::seconds(30)));
        }
        const std::map<std::string, std::string> written = filesBelow(out);
        if (c.written.empty()) {
            EXPECT_TRUE(written.empty());
            continue;
        }
        if (!written.count(c.written)) {
            ADD_FAILURE() << "no " << c.written;
            continue;
        }
        EXPECT_EQ(0u, written.at(c.written).find(*c.start)) << written.at(c.written).substr(0, 40);
    }
}

TEST_F(WindowInstrumentsTest, ExportAsInstrumentIsOfferedOnlyForSamplesSamplebanksAndPrograms) {
    struct Case {
        std::string node;
        bool offered;
    };
    const std::vector<Case> cases = {
        {std::string(Volume) + "/Samples/Lead", true}, {std::string(Volume) + "/Programs/Prog", true},
        {std::string(Volume) + "/Waveforms/Saw", false}, {std::string(Volume) + "/Samples", false},
        {Volume, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        select(c.node);
        wxUpdateUIEvent update(IdExportInstrument);
        update.SetEventObject(frame);
        frame->ProcessWindowEvent(update);
        EXPECT_EQ(c.offered, update.GetEnabled());
        std::unique_ptr<wxMenu> menu = frame->nodeMenu(*frame->shownNode());
        EXPECT_EQ(c.offered, menu->FindItem(IdExportInstrument) != nullptr);
    }
}

TEST_F(WindowInstrumentsTest, AnOpenMediumIsNeverWrittenOver) {
    // A second image open in the window, under the names an export would write.
    const std::string out = testsupport::makeTempDir();
    for (const char* name : {"open.sf2", "Bass.wav"}) fs::copy_file(*dir + "/disk.bin", out + "/" + name);
    ASSERT_EQ(0, frame->openDiskImage(out + "/open.sf2"));
    ASSERT_EQ(0, frame->openDiskImage(out + "/Bass.wav"));
    processPendingEvents();
    const std::map<std::string, std::string> before = filesBelow(out);
    const std::string medium = testsupport::readFile(*dir + "/disk.bin");
    struct Case {
        std::string file;
        InstrumentFormat format;
    };
    // The instrument itself on an open medium; an SFZ whose second WAV beside it would be one
    // (the first is not written either).
    for (const Case& c : {Case{out + "/open.sf2", InstrumentFormat::SoundFont},
                          Case{out + "/bank.sfz", InstrumentFormat::Sfz}, Case{*dir + "/disk.bin", InstrumentFormat::Sfz}}) {
        SCOPED_TRACE(c.file);
        select(std::string(Volume) + "/Samplebanks/Bank");
        ModalRecorder boxes;
        exportInstrument(c.file, c.format);
        ASSERT_EQ(1u, boxes.shown.size());
        EXPECT_EQ("Export as Instrument", boxes.shown[0].caption);
        EXPECT_NE(std::string::npos, boxes.shown[0].message.find("nothing was written")) << boxes.shown[0].message;
        // Nothing written, nothing changed (whole media: compared without printing them).
        EXPECT_TRUE(before == filesBelow(out));
        EXPECT_TRUE(medium == testsupport::readFile(*dir + "/disk.bin"));
    }
}

TEST_F(WindowInstrumentsTest, ExportAllWithSfzWritesTheInstrumentsBesideTheWavs) {
    const std::string cliOut = testsupport::makeTempDir();
    testsupport::CliRun run =
        testsupport::runProgram(DELVANE_CLI_PATH, {"export-all", "--instruments", "sfz", *dir + "/disk.bin", cliOut});
    ASSERT_EQ(0, run.status) << run.err;
    const std::map<std::string, std::string> expected = filesBelow(cliOut);
    ASSERT_TRUE(expected.count("A - USER/LEAD/Bank.sfz"));
    ASSERT_TRUE(expected.count("A - USER/LEAD/Prog.sfz"));

    // The dialog opens empty the first time, is answered with a folder and "SFZ", and the
    // export writes what the tool writes.
    const std::string out = testsupport::makeTempDir();
    {
        ExportAllAnswer answer(out, 1);
        select(Volume);
        command(IdExportAllSamples);
        EXPECT_EQ("", answer.seenFolder);
        EXPECT_EQ(0, answer.seenChoice);
        ASSERT_EQ(2u, answer.shown.size());
        EXPECT_EQ("Export All Samples", answer.shown[1].caption);
        EXPECT_NE(std::string::npos, answer.shown[1].message.find("Instruments written: 2 of 2"))
            << answer.shown[1].message;
    }
    EXPECT_EQ(expected, filesBelow(out));
    EXPECT_EQ("Exported 2 of 2 samples and 2 of 2 instruments to " + out, statusText());

    // Folder and choice are offered again, in this run and then in the next.
    std::string folderOffered = out;
    int choiceOffered = 1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const std::string next = testsupport::makeTempDir();
        {
            ExportAllAnswer answer(next, 2);
            select(Volume);
            command(IdExportAllSamples);
            EXPECT_EQ(folderOffered, answer.seenFolder);
            EXPECT_EQ(choiceOffered, answer.seenChoice);
        }
        folderOffered = next;
        choiceOffered = 2;
        close();
        open();
    }
}

}  // namespace
}  // namespace zeth

namespace zeth {
namespace {

// On a slow drive the window goes on while an instrument is exported, the status bar counting
// the samples read, and the files are those the tool writes.
TEST_F(WindowInstrumentsTest, OnASlowDriveTheWindowGoesOnWhileAnInstrumentIsExported) {
    openBigDiskOnSlowDrive();
    for (const auto& [file, format] : {std::pair{"pair.sfz", InstrumentFormat::Sfz},
                                       std::pair{"pair.sf2", InstrumentFormat::SoundFont}}) {
        SCOPED_TRACE(file);
        const std::map<std::string, std::string> expected = toolInstrument(BigBank, file, "/big.bin");
        const std::string out = testsupport::makeTempDir();
        ModalRecorder boxes;
        TickCounter counter;
        frame->exportCurrentInstrument(out + "/" + file, format);
        ASSERT_TRUE(frame->instrumentExportTask().isBusy());  // back at once, the reading under way
        std::vector<std::string> statuses;
        ASSERT_TRUE(processEventsUntil(
            [&] {
                statuses.push_back(statusText());
                return !frame->instrumentExportTask().isBusy();
            },
            std::chrono::seconds(30)));
        EXPECT_GT(counter.ticks, 20u);  // the window handled its timer all along
        for (const char* shown : {"Exporting instrument '", ": 0 of 2 samples read, ", ": 1 of 2 samples read, "})
            EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                                    [&](const std::string& status) { return status.find(shown) != std::string::npos; }))
                << shown;
        EXPECT_EQ(0u, statusText().find("Written: '" + out + "/" + file + "'")) << statusText();
        EXPECT_TRUE(boxes.shown.empty());
        const std::map<std::string, std::string> written = filesBelow(out);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : written) names.push_back(name);
        const std::vector<std::string> expectedNames =
            format == InstrumentFormat::Sfz ? std::vector<std::string>{"One.wav", "Two.wav", "pair.sfz"}
                                            : std::vector<std::string>{"pair.sf2"};
        EXPECT_EQ(expectedNames, names);
        EXPECT_TRUE(expected == written);  // whole files: compared without printing them
    }
}

// Esc or File > "Cancel Instrument Export" stops the export: nothing is written, and the files
// of the same names that were there before (the one the user agreed to replace included) stay
// as they were.
TEST_F(WindowInstrumentsTest, ACancelledInstrumentExportLeavesTheFolderAsItWas) {
    openBigDiskOnSlowDrive();
    const struct {
        const char* how;
        std::function<void()> cancel;
    } cases[] = {
        {"Esc", [&] { pressEscape(); }},
        {"File > Cancel Instrument Export", [&] { command(IdCancelInstrumentExport); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.how);
        const std::string out = testsupport::makeTempDir();
        testsupport::writeFile(out + "/pair.sfz", "the instrument replaced");
        testsupport::writeFile(out + "/One.wav", "a file beside it");
        const std::map<std::string, std::string> before = filesBelow(out);
        ModalRecorder boxes;
        startBigExport(out + "/pair.sfz");
        test.cancel();
        EXPECT_FALSE(frame->instrumentExportTask().isBusy());
        EXPECT_EQ("Export cancelled: nothing was written", statusText());
        processPendingEvents();
        EXPECT_EQ(before, filesBelow(out));
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// One instrument export at a time: a second request says so and asks nothing; the first goes on.
TEST_F(WindowInstrumentsTest, ASecondInstrumentExportWaitsForTheFirst) {
    openBigDiskOnSlowDrive();
    const std::string out = testsupport::makeTempDir();
    ModalRecorder boxes;
    startBigExport(out + "/first.sfz");
    frame->exportCurrentInstrument(out + "/second.sfz", InstrumentFormat::Sfz);
    EXPECT_EQ("An instrument is being exported already: wait for it, or press Esc to cancel it", statusText());
    command(IdExportInstrument);
    EXPECT_TRUE(boxes.shown.empty());  // no file dialog
    EXPECT_EQ("An instrument is being exported already: wait for it, or press Esc to cancel it", statusText());
    ASSERT_TRUE(processEventsUntil([&] { return !frame->instrumentExportTask().isBusy(); }, std::chrono::seconds(30)));
    EXPECT_EQ(0u, statusText().find("Written: '" + out + "/first.sfz'")) << statusText();
    EXPECT_EQ((std::vector<std::string>{"One.wav", "Two.wav", "first.sfz"}), [&] {
        std::vector<std::string> names;
        for (const auto& [name, bytes] : filesBelow(out)) names.push_back(name);
        return names;
    }());
}

// Closing the window stops the export: its thread ends with the window and no file is left.
TEST_F(WindowInstrumentsTest, ClosingTheWindowDuringAnInstrumentExportEndsItCleanly) {
    openBigDiskOnSlowDrive();
    const unsigned threadsBefore = threadsOfThisProcess();
    const std::string out = testsupport::makeTempDir();
    startBigExport(out + "/pair.sfz");
    EXPECT_GT(threadsOfThisProcess(), threadsBefore);
    close();
    EXPECT_LE(threadsOfThisProcess(), threadsBefore);
    EXPECT_TRUE(filesBelow(out).empty());
}

}  // namespace
}  // namespace zeth
