// SPDX-License-Identifier: MIT
#include "audio/multisample_writer.h"

#include <tinyxml2.h>
#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>

#include "audio/instrument_xml.h"
#include "audio/wav_exporter.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "image/c_format.h"
#include "image/staged_output.h"

namespace zeth {

namespace {

constexpr const char* MappingEntryName = "multisample.xml";
constexpr const char* Generator = "A5000 Delvane";
// Every entry carries this date (2000-01-01 00:00 UTC), so that one instrument always gives the
// same bytes, whenever it is written.
constexpr time_t EntryTime = 946684800;

void setNumber(tinyxml2::XMLElement& element, const char* name, unsigned value) {
    element.SetAttribute(name, formattedC("%u", value).c_str());
}

void setRange(tinyxml2::XMLElement& element, unsigned low, unsigned high) {
    setNumber(element, "low", low);
    setNumber(element, "high", high);
}

void addLoop(const InstrumentRegion& region, tinyxml2::XMLElement& sample) {
    tinyxml2::XMLElement& loop = *sample.InsertNewChildElement("loop");
    const bool loops = region.loopFrames && (region.loop == RegionLoop::Continuous || region.loop == RegionLoop::Sustain);
    // Said even when off: a player might take the loop of the WAV file's "smpl" chunk.
    loop.SetAttribute("mode", loops ? "loop" : "off");
    if (!loops) return;
    setNumber(loop, "start", region.loopFrames->start);
    setNumber(loop, "stop", region.loopFrames->end + 1);  // the frame after the loop
}

void addSample(const InstrumentRegion& region, const std::string& file, int groupIndex, tinyxml2::XMLElement& root) {
    tinyxml2::XMLElement& sample = *root.InsertNewChildElement("sample");
    sample.SetAttribute("file", xmlSafeText(file).c_str());
    setNumber(sample, "sample-start", region.playable.start);
    setNumber(sample, "sample-stop", region.playable.end);  // the frame after the last played
    sample.SetAttribute("gain", formattedC("%.2f", region.gainDb).c_str());
    sample.SetAttribute("group", groupIndex);
    sample.SetAttribute("reverse", region.reverse ? "true" : "false");
    sample.SetAttribute("zone-logic", "always-play");
    tinyxml2::XMLElement& key = *sample.InsertNewChildElement("key");
    setNumber(key, "root", region.rootKey);
    setRange(key, region.keyLow, region.keyHigh);
    key.SetAttribute("track", "1");
    key.SetAttribute("tune", formattedC("%.4f", tuningSemitones(region)).c_str());
    setRange(*sample.InsertNewChildElement("velocity"), region.velocityLow, region.velocityHigh);
    setRange(*sample.InsertNewChildElement("select"), 0, 127);
    addLoop(region, sample);
}

void addPanNotes(const Instrument& instrument, std::vector<std::string>& notes) {
    for (const InstrumentGroup& group : instrument.groups)
        for (const InstrumentRegion& region : group.regions)
            if (region.pan != 0)
                notes.push_back("Sample '" + region.sampleName + "': a multisample keeps no pan; it plays centred");
}

// A WAV file of one sample going into the archive, made as libzip reads it: the sample's
// audio is asked for when the entry is opened and let go when it is closed.
class WavEntry {
public:
    WavEntry(YamahaAxkSample& sample, const MultisampleAudio& audioOf) : sample(sample), audioOf(audioOf) {}

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        WavEntry& entry = *static_cast<WavEntry*>(state);
        // Nothing may be thrown through the library: a failure is kept and raised after it.
        try {
            return entry.answer(data, length, command);
        } catch (...) {
            entry.failure = std::current_exception();
            zip_error_set(&entry.error, ZIP_ER_READ, 0);
            return -1;
        }
    }

    std::exception_ptr failure;

private:
    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN: return open();
            case ZIP_SOURCE_READ: return read(static_cast<uint8_t*>(data), length);
            case ZIP_SOURCE_CLOSE: return close();
            case ZIP_SOURCE_STAT: return stat(static_cast<zip_stat_t*>(data));
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
            case ZIP_SOURCE_FREE: return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // The file's size from the sample's own frames, read through its waveforms' extents
    // without reading their audio.
    zip_int64_t stat(zip_stat_t* st) {
        YamahaAxkSample::WavExporter probe(&sample);
        zip_stat_init(st);
        st->size = probe.layout().fileBytes();
        st->mtime = EntryTime;
        st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return sizeof(*st);
    }

    zip_int64_t open() {
        audio = audioOf ? audioOf(sample) : sample.holdPcm();
        if (!audio) {
            zip_error_set(&error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        wav = std::make_unique<YamahaAxkSample::WavExporter>(*audio);
        wav->describeSample(sample);
        layout = wav->layout();
        head = wav->headBytes(layout);
        tail = wav->tailBytes(layout);
        offset = 0;
        return 0;
    }

    // The head, then the audio data, then the tail, from `offset` on.
    zip_int64_t read(uint8_t* out, zip_uint64_t length) {
        const uint64_t dataEnd = head.size() + layout.dataBytes;
        const uint64_t fileEnd = dataEnd + tail.size();
        const uint64_t count = std::min<uint64_t>({length, fileEnd - offset, YamahaAxkSample::WavExporter::BlockBytes});
        uint64_t done = 0;
        while (done < count) {
            const uint64_t at = offset + done;
            uint64_t part = 0;
            if (at < head.size()) {
                part = std::min<uint64_t>(count - done, head.size() - at);
                std::memcpy(out + done, head.data() + at, part);
            } else if (at < dataEnd) {
                part = std::min<uint64_t>(count - done, dataEnd - at);
                wav->pcmBlock(at - head.size(), uint32_t(part), out + done);
            } else {
                part = std::min<uint64_t>(count - done, fileEnd - at);
                std::memcpy(out + done, tail.data() + (at - dataEnd), part);
            }
            done += part;
        }
        offset += count;
        return zip_int64_t(count);
    }

    zip_int64_t close() {
        wav.reset();
        audio.reset();
        return 0;
    }

    YamahaAxkSample& sample;
    const MultisampleAudio& audioOf;
    zip_error_t error{};
    std::shared_ptr<const Pcm> audio;
    std::unique_ptr<YamahaAxkSample::WavExporter> wav;
    WavLayout layout;
    std::vector<uint8_t> head, tail;
    uint64_t offset = 0;
};

// The archive libzip writes, straight into a staged output's descriptor: a new archive (there is
// nothing to read back), its bytes written, sought and told there. The output is committed by
// the caller once the archive is closed, so that nothing of a failed archive appears.
class StagedArchive {
public:
    explicit StagedArchive(int fd) : fd(fd) {}

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
        return static_cast<StagedArchive*>(state)->answer(data, length, command);
    }

    // The system's reason for the last failure, 0 for none.
    int systemError() const { return failure; }

private:
    zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_WRITABLE;
            case ZIP_SOURCE_STAT: return fail(ZIP_ER_READ, ENOENT);  // no archive yet: a new one is made
            case ZIP_SOURCE_OPEN:
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_COMMIT_WRITE:
            case ZIP_SOURCE_FREE:
            case ZIP_SOURCE_READ:
            case ZIP_SOURCE_TELL: return 0;
            case ZIP_SOURCE_BEGIN_WRITE:
            case ZIP_SOURCE_ROLLBACK_WRITE:
            case ZIP_SOURCE_REMOVE: return truncate();
            case ZIP_SOURCE_WRITE: return write(static_cast<const uint8_t*>(data), length);
            case ZIP_SOURCE_SEEK_WRITE: return seek(data, length);
            case ZIP_SOURCE_TELL_WRITE: {
                const off_t at = ::lseek(fd, 0, SEEK_CUR);
                return at < 0 ? fail(ZIP_ER_TELL, errno) : zip_int64_t(at);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&error, data, length);
            default: return fail(ZIP_ER_OPNOTSUPP, 0);
        }
    }

    zip_int64_t fail(int zipError, int systemError) {
        zip_error_set(&error, zipError, systemError);
        if (systemError != ENOENT) failure = systemError;
        return -1;
    }

    // A device written in place (EINVAL) has no length to cut.
    zip_int64_t truncate() {
        if (::lseek(fd, 0, SEEK_SET) != 0) return fail(ZIP_ER_SEEK, errno);
        if (::ftruncate(fd, 0) != 0 && errno != EINVAL) return fail(ZIP_ER_WRITE, errno);
        return 0;
    }

    zip_int64_t write(const uint8_t* bytes, zip_uint64_t length) {
        zip_uint64_t done = 0;
        while (done < length) {
            const ssize_t part = ::write(fd, bytes + done, length - done);
            if (part < 0 && errno == EINTR) continue;
            if (part <= 0) return fail(ZIP_ER_WRITE, part < 0 ? errno : ENOSPC);
            done += zip_uint64_t(part);
        }
        return zip_int64_t(length);
    }

    zip_int64_t seek(void* data, zip_uint64_t length) {
        const zip_source_args_seek_t* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &error);
        if (!args) return -1;
        return ::lseek(fd, off_t(args->offset), args->whence) < 0 ? fail(ZIP_ER_SEEK, errno) : 0;
    }

    int fd;
    zip_error_t error{};
    int failure = 0;
};

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

bool addStoredEntry(zip_t* archive, const std::string& name, zip_source_t* source) {
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) == 0 &&
           zip_file_set_mtime(archive, zip_uint64_t(index), EntryTime, 0) == 0;
}

// The archive of `staged`, opened as a new one; null when libzip cannot open it.
zip_t* openStagedArchive(StagedArchive& staged) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(StagedArchive::callback, &staged, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error) : nullptr;
    if (source && !archive) zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

}  // namespace

std::string multisampleXml(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& wavName,
                           std::vector<std::string>& notes) {
    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration());
    tinyxml2::XMLElement& root = *document.NewElement("multisample");
    document.InsertEndChild(&root);
    root.SetAttribute("name", xmlSafeText(instrument.name).c_str());
    root.InsertNewChildElement("generator")->SetText(Generator);
    root.InsertNewChildElement("category");
    root.InsertNewChildElement("creator");
    for (const InstrumentGroup& group : instrument.groups)
        root.InsertNewChildElement("group")->SetAttribute("name", xmlSafeText(group.name).c_str());
    for (size_t g = 0; g < instrument.groups.size(); ++g)
        for (const InstrumentRegion& region : instrument.groups[g].regions)
            addSample(region, wavName(region.sample), int(g), root);
    addPanNotes(instrument, notes);
    addXmlFormatNotes(instrument, "A multisample", true, notes);
    addXmlSoundNotes(instrument, "A multisample", XmlSoundKept::Nothing, notes);
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    return printer.CStr();
}

int writeMultisample(const Instrument& instrument, const std::string& path,
                     const std::function<std::string(YamahaAxkSample*)>& wavName, std::vector<std::string>& notes,
                     const MultisampleAudio& audioOf) {
    StagedOutput output(path);
    if (!output.open()) return 1;
    if (writeMultisample(instrument, output, wavName, notes, audioOf) != 0) return 1;
    return output.commit() ? 0 : 1;
}

int writeMultisample(const Instrument& instrument, StagedOutput& output,
                     const std::function<std::string(YamahaAxkSample*)>& wavName, std::vector<std::string>& notes,
                     const MultisampleAudio& audioOf) {
    const std::string mapping = multisampleXml(instrument, wavName, notes);
    if (!output.isOpen()) return 1;
    StagedArchive staged(output.descriptor());
    std::unique_ptr<zip_t, ArchiveDiscarder> archive(openStagedArchive(staged));
    if (!archive) return 1;
    bool added = addStoredEntry(archive.get(), MappingEntryName,
                                zip_source_buffer(archive.get(), mapping.data(), mapping.size(), 0));
    std::vector<std::unique_ptr<WavEntry>> entries;
    for (YamahaAxkSample* sample : instrument.samples()) {
        if (!added) break;
        entries.push_back(std::make_unique<WavEntry>(*sample, audioOf));
        zip_source_t* source = zip_source_function(archive.get(), WavEntry::callback, entries.back().get());
        added = source && addStoredEntry(archive.get(), wavName(sample), source);
    }
    if (!added || zip_close(archive.get()) != 0) {
        archive.reset();  // discarded; the caller gives the output up
        for (const std::unique_ptr<WavEntry>& entry : entries)
            if (entry->failure) std::rethrow_exception(entry->failure);
        errno = staged.systemError();
        return 1;
    }
    archive.release();  // closed, and freed by zip_close
    return 0;
}

}  // namespace zeth
