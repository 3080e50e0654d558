// SPDX-License-Identifier: MIT
#include "writer/object_copy.h"

#include <algorithm>
#include <map>
#include <vector>

#include "content/program.h"
#include "content/sample.h"
#include "content/samplebank.h"
#include "content/sequence.h"
#include "content/waveform.h"
#include "disk/volume.h"
#include "image/unexpected_error.h"
#include "writer/sampler_file_layout.h"
#include "writer/volume_assembly.h"

namespace zeth {

namespace {

// An easy-edit entry of a program: its target's name first.
constexpr uint32_t ProgramEntryLength = 56;

// Construction from the pointer stops at the first NUL, so NUL padding is gone before the loop
// takes off trailing spaces. A name of spaces alone comes back empty.
std::string trimmedName(const char* name) {
    std::string text = name;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The file as a sentence names it: "Sample 'Pad'", a program by its shown name.
std::string describeFile(YamahaAxkFile& file) {
    // The shown name is asked for only once the program is loaded; one that failed to load is
    // named by its record name below.
    if (file.asProgram() && file.loadState.isLoaded()) return quotedName("Program", trimmedName(file.name()).c_str());
    std::string word = file.describe();
    // Only the first word of describe() is kept. Without a space in it, find gives npos and substr
    // keeps the whole text.
    return word.substr(0, word.find(' ')) + " '" + trimmedName(file.recordName()) + "'";
}

// One file of a medium, read as the writer asks for its bytes.
class CopiedFileContent : public NewFileContent {
public:
    // Shares ownership of the reader but holds only a reference to the file, so the file's object
    // has to outlive this content. The length is taken once, here.
    CopiedFileContent(std::shared_ptr<CopyReader> medium, YamahaAxkData& copied)
        : reader(std::move(medium)), file(copied), length(copied.dataLength()) {}
    uint64_t size() const override { return length; }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override {
        // An empty request returns before the reader is asked, so it takes no lock and cannot
        // fail.
        if (count == 0) return;
        reader->copyBytes(file, offset, out, count);
    }

private:
    std::shared_ptr<CopyReader> reader;
    YamahaAxkData& file;
    uint64_t length;
};

// A waveform of a floppy in the form hard disks give it: its shorter header widened to 512 bytes
// with zeros and the word at 0x10 saying so, its PCM as it is.
class HardDiskWaveformContent : public NewFileContent {
public:
    // The header passed must be shorter than WaveformHeaderLength and no longer than the source,
    // or size() would wrap and copyHeader would write past its buffer. addFile tests both before
    // it builds one.
    HardDiskWaveformContent(std::shared_ptr<const NewFileContent> floppyForm, uint32_t floppyHeaderBytes)
        : source(std::move(floppyForm)), sourceHeaderBytes(floppyHeaderBytes) {}
    // With a 100-byte header, say, a source of 1100 bytes has 1000 bytes of PCM and becomes 1512
    // bytes long.
    uint64_t size() const override { return source->size() - sourceHeaderBytes + WaveformHeaderLength; }
    void copy(uint64_t offset, uint8_t* out, size_t count) const override {
        // A request may lie in the header, in the PCM or across both. For offset 500 and count
        // 100, end is 600: 12 bytes come from the rebuilt header, then offset becomes 512 and the
        // other 88 come from the source, starting right after its own header.
        const uint64_t end = offset + count;
        if (offset < WaveformHeaderLength) {
            const size_t headerCount = size_t(std::min<uint64_t>(end, WaveformHeaderLength) - offset);
            copyHeader(offset, out, headerCount);
            offset += headerCount;
            out += headerCount;
        }
        // PCM offsets are moved back by the difference between the two header lengths. A request
        // that ended inside the header has offset equal to end by now and reads nothing more.
        if (offset < end) source->copy(offset - WaveformHeaderLength + sourceHeaderBytes, out, size_t(end - offset));
    }

private:
    // Rebuilds the whole header on each call and hands out the slice asked for, so requests may
    // come in any order and size.
    void copyHeader(uint64_t offset, uint8_t* out, size_t count) const {
        std::vector<uint8_t> header(WaveformHeaderLength, 0);
        source->copy(0, header.data(), sourceHeaderBytes);
        // Written most significant byte first, over what the source held there: 512 becomes 00 00
        // 02 00.
        for (size_t i = 0; i < 4; ++i) header[HeaderLengthWordAt + i] = uint8_t(WaveformHeaderLength >> (8 * (3 - i)));
        std::copy_n(header.begin() + long(offset), count, out);
    }

    std::shared_ptr<const NewFileContent> source;
    uint32_t sourceHeaderBytes;
};

// Types not listed count as a program; addFile, its one caller, is reached only from the add
// methods for the five kinds.
SamplerFileKind kindOf(YamahaAxkFile& file) {
    switch (file.fileType()) {
    case FileTypeWaveform: return SamplerFileKind::Waveform;
    case FileTypeSample: return SamplerFileKind::Sample;
    case FileTypeSamplebank: return SamplerFileKind::Samplebank;
    case FileTypeSequence: return SamplerFileKind::Sequence;
    default: return SamplerFileKind::Program;
    }
}

// Puts the files of one copy together, each once, every named file before the file naming it.
class CopyBuilder {
public:
    explicit CopyBuilder(std::shared_ptr<CopyReader> medium) : reader(std::move(medium)) {}

    size_t addWaveform(YamahaAxkWaveform& waveform, const std::string& namedBy);
    size_t addSample(YamahaAxkSample& sample);
    size_t addSamplebank(YamahaAxkSamplebank& samplebank);
    size_t addProgram(YamahaAxkProgram& program);
    size_t addSequence(YamahaAxkSequence& sequence);
    void addVolume(YamahaAxkVolume& volume);

    // Moves the item out while indexes still holds positions in it, so this is the last call made
    // on a builder.
    NewItem take() { return std::move(item); }

private:
    // Reads the file's contents (and so what it names); a failure says which file.
    void loadNamed(YamahaAxkFile& file, const std::string& namedBy);
    std::optional<size_t> placed(YamahaAxkFile& file) const;
    // Expects a file already loaded, and references whose targets are already in item.files.
    size_t addFile(YamahaAxkFile& file, std::vector<NameReference> references);
    std::string identityOf(YamahaAxkFile& file) const;
    size_t addEntryTarget(YamahaAxkProgram& program, unsigned entry);
    // The names `file` holds of the others as a new medium's folders list them, padded with
    // spaces to 16 characters: a medium that pads them with NULs names them so in its folders
    // too, while a new one would not.
    std::vector<PatchedContent::Patch> referencesAsWritten(YamahaAxkFile& file,
                                                           const std::vector<NameReference>& references);

    // Shared with each CopiedFileContent made here, so the reader lives on after the builder while
    // any content is left.
    std::shared_ptr<CopyReader> reader;
    NewItem item;
    // Where each file already added stands in item.files. Files are only appended, so a position
    // stays valid. The key is the object and not its name, so two files of the same name stay
    // apart.
    std::map<YamahaAxkFile*, size_t> indexes;
};

// The header is read before the contents. On failure the sentence is built from the parts known,
// as in "Sample 'Pad', which Samplebank 'Keys' names, could not be read from 'Disk': reason". An
// empty namedBy drops the middle clause, an empty reason the end.
void CopyBuilder::loadNamed(YamahaAxkFile& file, const std::string& namedBy) {
    try {
        file.readFileHeader();
        file.load();
    } catch (const UnexpectedError& error) {
        std::string sentence = describeFile(file) + (namedBy.empty() ? "" : ", which " + namedBy + " names,") +
                               " could not be read from '" + reader->mediumName() + "'";
        if (!error.sentence.empty()) sentence += ": " + error.sentence;
        raiseUnexpectedError(sentence);
    }
}

std::optional<size_t> CopyBuilder::placed(YamahaAxkFile& file) const {
    const auto found = indexes.find(&file);
    if (found == indexes.end()) return std::nullopt;
    return found->second;
}

std::string CopyBuilder::identityOf(YamahaAxkFile& file) const {
    const YamahaAxkDataImage& image = *file.image;
    // The place is where the first extent starts, or the base offset for an image without extents.
    // Place 2048 and length 700 give the medium's identity followed by "@2048+700", the same text
    // each time that file is copied from that medium.
    const uint64_t place = image.extents.empty() ? image.baseOffset : image.extents.front().offset;
    return reader->mediumIdentity() + "@" + std::to_string(place) + "+" + std::to_string(image.length);
}

std::vector<PatchedContent::Patch> CopyBuilder::referencesAsWritten(YamahaAxkFile& file,
                                                                   const std::vector<NameReference>& references) {
    std::vector<PatchedContent::Patch> patches;
    for (const NameReference& reference : references) {
        // A name that would run past the end of the file is left alone. The sum is made in 64 bits
        // so that a large offset cannot wrap round and pass the test.
        if (uint64_t(reference.offset) + SamplerNameLength > file.dataLength()) continue;
        std::string held(SamplerNameLength, '\0');
        // Read from the file itself, at its own offsets. The widened waveform header would shift
        // them, but waveforms hold no references.
        reader->copyBytes(file, reference.offset, reinterpret_cast<uint8_t*>(held.data()), held.size());
        const std::string written = paddedName(item.files[reference.target].name);
        // Only names that differ are patched: "Pad" followed by 13 NULs gets a patch, "Pad"
        // followed by 13 spaces does not.
        if (held != written) patches.push_back({reference.offset, written});
    }
    return patches;
}

// Wraps the content in layers: the bytes on the medium, then the wider header where a waveform
// needs it, then the patched names. The file is appended last, after the files it names, which
// gives the item its order.
size_t CopyBuilder::addFile(YamahaAxkFile& file, std::vector<NameReference> references) {
    ItemFile made;
    made.kind = kindOf(file);
    made.name = trimmedName(file.recordName());
    made.content = std::make_shared<CopiedFileContent>(reader, file);
    // The second length test keeps the subtraction in HardDiskWaveformContent::size() from going
    // below zero. A file shorter than its stated header is copied as it is.
    if (file.asWaveform() && file.headerLength < WaveformHeaderLength && file.dataLength() >= file.headerLength)
        made.content = std::make_shared<HardDiskWaveformContent>(made.content, file.headerLength);
    // Has to run before the references are moved into the file below.
    std::vector<PatchedContent::Patch> padded = referencesAsWritten(file, references);
    if (!padded.empty()) made.content = std::make_shared<PatchedContent>(made.content, std::move(padded));
    made.references = std::move(references);
    made.identity = identityOf(file);
    item.files.push_back(std::move(made));
    indexes.emplace(&file, item.files.size() - 1);
    return item.files.size() - 1;
}

// A waveform that several samples name is loaded and added by the first of them; the later ones
// get the same index. So namedBy matters only for that first load.
size_t CopyBuilder::addWaveform(YamahaAxkWaveform& waveform, const std::string& namedBy) {
    if (const auto known = placed(waveform)) return *known;
    loadNamed(waveform, namedBy);
    return addFile(waveform, {});
}

size_t CopyBuilder::addSample(YamahaAxkSample& sample) {
    if (const auto known = placed(sample)) return *known;
    loadNamed(sample, "");
    // The waveforms are asked for only after loadNamed, which reads what the sample names. Adding
    // them here puts them ahead of the sample in the item.
    std::vector<NameReference> references{{SampleLeftNameAt, addWaveform(*sample.leftWaveform(), describeFile(sample))}};
    // Without a right waveform the sample gets its left reference alone.
    if (YamahaAxkWaveform* right = sample.rightWaveform())
        references.push_back({SampleRightNameAt, addWaveform(*right, describeFile(sample))});
    return addFile(sample, std::move(references));
}

size_t CopyBuilder::addSamplebank(YamahaAxkSamplebank& samplebank) {
    if (const auto known = placed(samplebank)) return *known;
    loadNamed(samplebank, "");
    // One damaged member stops the whole copy, so no samplebank is copied with a member left out.
    // The sentence names the first one.
    if (!samplebank.damagedMembers.empty())
        raiseUnexpectedError(quotedName("Sample", trimmedName(samplebank.damagedMembers.front().name.c_str()).c_str()) + ", which " +
                             describeFile(samplebank) + " names, could not be read from '" + reader->mediumName() + "'");
    std::vector<NameReference> references;
    for (size_t i = 0; i < samplebank.samples.size(); ++i) {
        YamahaAxkSample& member = *samplebank.samples[i];
        // Loaded here first so that a failure says which samplebank names the member; addSample
        // loads with no namer.
        loadNamed(member, describeFile(samplebank));
        // Member i has its name i member lengths after the first: the third, i = 2, lies two
        // lengths past SamplebankMembersAt.
        references.push_back({uint32_t(SamplebankMembersAt + SamplebankMemberLength * i), addSample(member)});
    }
    return addFile(samplebank, std::move(references));
}

// Finds what one entry of the program names, by type and name in the program's own volume, and
// adds it with all it names in turn. It returns an index or raises.
size_t CopyBuilder::addEntryTarget(YamahaAxkProgram& program, unsigned entry) {
    YamahaAxkEasyEditParameters& target = *program.parameters()->assignment(entry);
    YamahaAxkVolume& volume = *program.volume;
    // Looked up exactly as the entry gives it; only the error sentence trims it.
    const std::string name = target.targetName();
    if (target.targetType() == FileTypeSample) {
        const auto found = volume.samplesByName.find(name);
        // A name listed with a null pointer counts as not held, and falls through to the error at
        // the end.
        if (found != volume.samplesByName.end() && found->second) {
            loadNamed(*found->second, describeFile(program));
            return addSample(*found->second);
        }
    } else if (target.targetType() == FileTypeSamplebank) {
        const auto found = volume.samplebanksByName.find(name);
        if (found != volume.samplebanksByName.end() && found->second) {
            loadNamed(*found->second, describeFile(program));
            return addSamplebank(*found->second);
        }
    }
    // Also reached by an entry whose type is neither sample nor samplebank.
    raiseUnexpectedError(describeFile(program) + " names '" + trimmedName(name.c_str()) + "', which its volume on '" +
                         reader->mediumName() + "' does not hold");
}

size_t CopyBuilder::addProgram(YamahaAxkProgram& program) {
    if (const auto known = placed(program)) return *known;
    loadNamed(program, "");
    // As with a samplebank, a damaged member ends the copy before anything the program names is
    // added.
    if (!program.damagedMembers.empty()) {
        const DamagedMember& damaged = program.damagedMembers.front();
        raiseUnexpectedError(quotedName(damaged.type == FileTypeSamplebank ? "Samplebank" : "Sample",
                                        trimmedName(damaged.name.c_str()).c_str()) +
                             ", which " + describeFile(program) + " names, could not be read from '" +
                             reader->mediumName() + "'");
    }
    std::vector<NameReference> references;
    YamahaAxkProgramParameters& parameters = *program.parameters();
    // Entry j begins 56 * j bytes after the first, so the third, j = 2, is at ProgramEntriesAt +
    // 112. Two entries with the same target get two references to one index.
    for (unsigned j = 0; j < parameters.assignmentCount(); ++j)
        references.push_back({uint32_t(ProgramEntriesAt + ProgramEntryLength * j), addEntryTarget(program, j)});
    return addFile(program, std::move(references));
}

size_t CopyBuilder::addSequence(YamahaAxkSequence& sequence) {
    if (const auto known = placed(sequence)) return *known;
    loadNamed(sequence, "");
    return addFile(sequence, {});
}

// Copies the volume whole or not at all: files and folders found unreadable are reported before
// the first file is added.
void CopyBuilder::addVolume(YamahaAxkVolume& volume) {
    try {
        volume.load();
    } catch (const UnexpectedError& error) {
        raiseUnexpectedError(volume.describe() + " could not be read from '" + reader->mediumName() + "'" +
                             (error.sentence.empty() ? "" : ": " + error.sentence));
    }
    // load() can return normally and still leave files listed here, so its success alone is not
    // enough.
    if (!volume.unreadableFiles.empty()) {
        const UnreadableFile& file = volume.unreadableFiles.front();
        raiseUnexpectedError("'" + trimmedName(file.name.c_str()) + "' in folder " + file.category + " of " +
                             volume.describe() + " could not be read from '" + reader->mediumName() + "'");
    }
    if (!volume.unreadableCategories.empty())
        raiseUnexpectedError("Folder " + volume.unreadableCategories.front() + " of " + volume.describe() +
                             " could not be read from '" + reader->mediumName() + "'");
    // Goes from the named kinds to the naming ones, so the later calls mostly find their targets
    // placed. It also brings in waveforms and samples that nothing names.
    for (YamahaAxkWaveform* waveform : volume.waveforms) addWaveform(*waveform, "");
    for (YamahaAxkSample* sample : volume.samples) addSample(*sample);
    for (YamahaAxkSamplebank* samplebank : volume.samplebanks) addSamplebank(*samplebank);
    for (YamahaAxkSequence* sequence : volume.sequences) addSequence(*sequence);
    for (YamahaAxkProgram* program : volume.programs) addProgram(*program);
}

}  // namespace

CopyReader::CopyReader(std::string mediumName, std::string mediumIdentity)
    : name(std::move(mediumName)), identity(std::move(mediumIdentity)) {}

// Raises when bytes of this request could not be read, rather than passing them on. The lock lets
// contents that share this reader be read from different threads, and keeps the counts compared
// below to one read at a time.
void CopyReader::copyBytes(YamahaAxkData& file, uint64_t offset, uint8_t* out, size_t count) {
    std::lock_guard<std::mutex> lock(reading);
    YamahaAxkDataImage& image = *file.image;
    // Taken before the read, so that the count afterwards tells whether this read met new
    // unreadable bytes.
    const uint64_t unreadableBefore = image.unreadableBytes();
    image.copyBytes(offset, out, count);
    // Raises and does not return. Data that is not a typed sampler file is called "File" with its
    // record name.
    const auto failed = [&](const std::string& why) {
        YamahaAxkFile* typed = file.asFile();
        const std::string what = typed ? describeFile(*typed) : quotedName("File", trimmedName(file.recordName()).c_str());
        raiseUnexpectedError(what + " could not be read from '" + name + "': " + why);
    };
    // Tested before the count, so a lost medium is reported as such and not as an unreadable
    // block.
    if (image.mediumGone()) failed("the drive or its medium went away");
    if (image.unreadableBytes() == unreadableBefore) return;
    // Ends are exclusive. For a request of 1000 to 1512, a loss of 512 bytes at 1500 overlaps and
    // raises, while one starting at 1512 does not. Losses elsewhere in the file do not fail this
    // request.
    for (const ByteRange& lost : image.fileRangesWithin(image.unreadableRanges()))
        if (lost.offset < offset + count && lost.offset + lost.length > offset) failed("a block of the medium is unreadable");
}

// Chooses by the element's type and copies it with everything it names. The contents in the result
// read the medium later and refer to the files of the element, so those must stay alive as long as
// the item is read.
NewItem copyOfElement(YamahaAxkElement& element, const std::shared_ptr<CopyReader>& reader) {
    CopyBuilder builder(reader);
    if (YamahaAxkWaveform* waveform = element.asWaveform()) builder.addWaveform(*waveform, "");
    else if (YamahaAxkSample* sample = element.asSample()) builder.addSample(*sample);
    else if (YamahaAxkSamplebank* samplebank = element.asSamplebank()) builder.addSamplebank(*samplebank);
    else if (YamahaAxkProgram* program = element.asProgram()) builder.addProgram(*program);
    else if (YamahaAxkSequence* sequence = element.asSequence()) builder.addSequence(*sequence);
    else if (YamahaAxkVolume* volume = element.asVolume()) builder.addVolume(*volume);
    else raiseUnexpectedError("'" + std::string(element.name()) + "' is not a waveform, sample, samplebank, program, sequence or volume");
    return builder.take();
}

}  // namespace zeth
