// SPDX-License-Identifier: MIT
#include "browse/instrument_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "audio/sf2_writer.h"
#include "audio/sfz_writer.h"
#include "browse/output_guard.h"
#include "browse/sample_export.h"
#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"

namespace zeth {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string writeProblem(const std::string& path) {
    std::string problem = "Could not write '" + path + "'";
    if (errno != 0) problem += std::string(": ") + std::strerror(errno);
    return problem;
}

bool writeText(const std::string& path, const std::string& text) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    const bool closed = std::fclose(file.release()) == 0;
    if (!(written && closed)) std::remove(path.c_str());
    return written && closed;
}

}  // namespace

std::optional<InstrumentFormat> instrumentFormatNamed(const std::string& name) {
    const std::string lower = lowerCase(name);
    if (lower == "sfz") return InstrumentFormat::Sfz;
    if (lower == "sf2") return InstrumentFormat::SoundFont;
    return std::nullopt;
}

const char* instrumentExtension(InstrumentFormat format) {
    return format == InstrumentFormat::Sfz ? ".sfz" : ".sf2";
}

std::optional<Instrument> instrumentOf(YamahaAxkFile& file) {
    if (YamahaAxkSample* sample = file.asSample()) return instrumentOfSample(*sample);
    if (YamahaAxkSamplebank* samplebank = file.asSamplebank()) return instrumentOfSamplebank(*samplebank);
    if (YamahaAxkProgram* program = file.asProgram()) return instrumentOfProgram(*program);
    return std::nullopt;
}

InstrumentWrite writeInstrumentFile(const Instrument& instrument, InstrumentFormat format,
                                    const std::string& mediumPath, const std::string& outPath,
                                    const std::function<std::string(YamahaAxkSample*)>& wavPath,
                                    const std::vector<std::string>& openMedia) {
    InstrumentWrite result;
    result.notes = instrument.notes;
    result.problem = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    if (!result.problem.empty()) return result;
    errno = 0;
    if (format == InstrumentFormat::Sfz) {
        result.written = writeText(outPath, sfzText(instrument, wavPath));
    } else {
        result.written = writeSoundFont(instrument, outPath, result.notes) == 0;
    }
    if (result.written) {
        result.files.push_back(outPath);
    } else {
        result.problem = writeProblem(outPath);
    }
    return result;
}

InstrumentWrite exportInstrument(YamahaAxkFile& file, InstrumentFormat format, const std::string& mediumPath,
                                 const std::string& outPath, const std::vector<std::string>& openMedia) {
    std::optional<Instrument> instrument = instrumentOf(file);
    if (!instrument) return {false, "'" + std::string(file.name()) + "' is not a sample, samplebank or program", {}, {}};
    std::map<YamahaAxkSample*, std::string> wavNames;
    const std::string folder = folderOf(outPath);
    if (format == InstrumentFormat::Sfz) {
        // Each sample's WAV beside the instrument; two samples of the same name get " (2)".
        std::set<std::string> used;
        for (YamahaAxkSample* sample : instrument->samples()) {
            const std::string base = fileNameFor(sample->name());
            std::string name = base + ".wav";
            for (unsigned n = 2; used.count(name); ++n) name = base + " (" + std::to_string(n) + ").wav";
            used.insert(name);
            wavNames[sample] = name;
        }
    }
    // No file is written when any of them would land on a medium being read.
    std::string refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, outPath);
    for (auto it = wavNames.begin(); refusal.empty() && it != wavNames.end(); ++it)
        refusal = refuseOutputOntoOpenMedia(mediumPath, openMedia, folder + "/" + it->second);
    if (!refusal.empty()) return {false, refusal, {}, {}};
    std::vector<std::string> wavFiles, wavNotes;
    if (format == InstrumentFormat::Sfz) {
        for (YamahaAxkSample* sample : instrument->samples()) {
            const std::string wavFile = folder + "/" + wavNames[sample];
            std::string droppedLoop;
            const BrowseResult written = writeSampleWav(*sample, mediumPath, wavFile, &droppedLoop, openMedia);
            if (!written.ok()) return {false, written.message, {}, wavFiles};
            wavFiles.push_back(wavFile);
            if (!droppedLoop.empty()) wavNotes.push_back(droppedLoop);
        }
    }
    InstrumentWrite result = writeInstrumentFile(*instrument, format, mediumPath, outPath,
                                                 [&](YamahaAxkSample* sample) { return wavNames[sample]; }, openMedia);
    result.files.insert(result.files.begin(), wavFiles.begin(), wavFiles.end());
    // The instrument's own notes already name a loop it left out; a WAV's note would repeat it.
    for (const std::string& note : wavNotes)
        if (std::find(result.notes.begin(), result.notes.end(), note) == result.notes.end()) result.notes.push_back(note);
    return result;
}

std::string instrumentExportSummary(const InstrumentWrite& write, const std::vector<std::string>& warnings) {
    std::string text;
    if (!write.written) {
        text = write.problem;
    } else {
        const size_t wavFiles = write.files.size() - 1;  // the instrument is the last
        text = "Written: '" + write.files.back() + "'";
        if (wavFiles) text += " and " + std::to_string(wavFiles) + (wavFiles == 1 ? " WAV file" : " WAV files") + " beside it";
    }
    for (const std::vector<std::string>* lines : {&write.notes, &warnings})
        for (const std::string& line : *lines) text += "\n" + line;
    return text;
}

}  // namespace zeth
