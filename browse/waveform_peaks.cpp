// SPDX-License-Identifier: MIT
#include "browse/waveform_peaks.h"

#include <algorithm>
#include <limits>

#include "browse/opened_medium.h"
#include "content/pcm.h"
#include "content/sample.h"
#include "content/waveform.h"
#include "image/cd_image.h"
#include "image/data_image.h"
#include "image/disk_image.h"
#include "image/unexpected_error.h"

namespace zeth {

const char* const WaveformDamagedMessage = "The waveform could not be read: the medium looks damaged.";
const char* const UnreadableFramesCaption = "Hatched: could not be read from the medium (silence here)";
const char* const UnreadableElsewhereCaption = "Parts not shown here could not be read from the medium";
const char* const MediumGoneWhileReadingMessage =
    "The waveform could not be read to its end: the medium went away while it was read.";

namespace {

constexpr uint64_t ChunkFrames = 256 * 1024;  // frames read per channel at a time (512 KiB)

// The column holding `frame`.
uint64_t columnOf(uint64_t frame, uint64_t frameCount, unsigned columns) {
    uint64_t column = std::min<uint64_t>(columns - 1, frame * columns / frameCount);
    while (column > 0 && columnStartFrame(column, frameCount, columns) > frame) --column;
    while (column + 1 < columns && columnStartFrame(column + 1, frameCount, columns) <= frame) ++column;
    return column;
}

// Folds the frames [first, first + count), read into `frames`, into the columns.
void accumulate(const int16_t* frames, uint64_t first, uint64_t count, uint64_t frameCount,
                std::vector<PeakColumn>& columns) {
    const unsigned columnCount = unsigned(columns.size());
    const uint64_t end = first + count;
    for (uint64_t column = columnOf(first, frameCount, columnCount); column < columnCount; ++column) {
        const uint64_t from = std::max(first, columnStartFrame(column, frameCount, columnCount));
        const uint64_t to = std::min(end, columnStartFrame(column + 1, frameCount, columnCount));
        if (from >= to) break;
        int lowest = columns[column].minimum, highest = columns[column].maximum;
        for (const int16_t* at = frames + (from - first); at < frames + (to - first); ++at) {
            lowest = std::min<int>(lowest, *at);
            highest = std::max<int>(highest, *at);
        }
        columns[column] = {int16_t(lowest), int16_t(highest)};
    }
}

// The one pass over the channels' data, a chunk of frames at a time.
WaveformPeaks peaksOf(const std::vector<ChannelFrames>& channels, uint32_t frameCount, uint32_t sampleRate,
                      unsigned columns, const std::atomic<bool>* cancel) {
    WaveformPeaks peaks;
    peaks.frameCount = frameCount;
    peaks.sampleRate = sampleRate;
    const unsigned columnCount = unsigned(std::min<uint64_t>(columns, frameCount));
    const PeakColumn empty{std::numeric_limits<int16_t>::max(), std::numeric_limits<int16_t>::min()};
    peaks.channels.assign(channels.size(), std::vector<PeakColumn>(columnCount, empty));
    if (columnCount == 0) return peaks;
    std::vector<int16_t> frames(std::min<uint64_t>(ChunkFrames, frameCount));
    for (uint64_t first = 0; first < frameCount; first += ChunkFrames) {
        if (cancel && cancel->load()) {
            peaks.channels.clear();
            return peaks;
        }
        const uint64_t count = std::min<uint64_t>(ChunkFrames, frameCount - first);
        for (size_t channel = 0; channel < channels.size(); ++channel) {
            channels[channel].read(first, uint32_t(count), frames.data());
            accumulate(frames.data(), first, count, frameCount, peaks.channels[channel]);
        }
    }
    return peaks;
}

}  // namespace

std::vector<FrameRange> framesOfFileRanges(const std::vector<ByteRange>& fileRanges, uint64_t dataStart,
                                           uint32_t dataSize) {
    std::vector<FrameRange> frames;
    const uint64_t dataEnd = dataStart + dataSize;
    for (const ByteRange& range : fileRanges) {
        const uint64_t from = std::max(range.offset, dataStart), to = std::min(range.end(), dataEnd);
        if (from >= to) continue;
        const FrameRange missing{(from - dataStart) / 2, (to - dataStart + 1) / 2};
        if (!frames.empty() && frames.back().end >= missing.first)
            frames.back().end = std::max(frames.back().end, missing.end);
        else
            frames.push_back(missing);
    }
    return frames;
}

namespace {

// The ranges in order, overlapping and touching ones joined.
std::vector<FrameRange> joined(std::vector<FrameRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const FrameRange& a, const FrameRange& b) { return a.first < b.first; });
    std::vector<FrameRange> out;
    for (const FrameRange& range : ranges) {
        if (!out.empty() && out.back().end >= range.first)
            out.back().end = std::max(out.back().end, range.end);
        else
            out.push_back(range);
    }
    return out;
}

}  // namespace

uint64_t columnStartFrame(uint64_t column, uint64_t frameCount, unsigned columns) {
    return column * frameCount / columns;
}

std::vector<PeakColumn> WaveformPeaks::merged(unsigned channel, unsigned width) const {
    std::vector<PeakColumn> out;
    const std::vector<PeakColumn>& fine = channels.at(channel);
    if (fine.empty() || width == 0) return out;
    out.reserve(width);
    for (unsigned x = 0; x < width; ++x) {
        const uint64_t from = columnStartFrame(x, fine.size(), width);
        const uint64_t to = std::max(from + 1, columnStartFrame(x + 1, fine.size(), width));
        PeakColumn pixel = fine[from];
        for (uint64_t column = from + 1; column < to; ++column) {
            pixel.minimum = std::min(pixel.minimum, fine[column].minimum);
            pixel.maximum = std::max(pixel.maximum, fine[column].maximum);
        }
        out.push_back(pixel);
    }
    return out;
}

WaveformPeaks computePeaks(YamahaAxkSample& sample, unsigned columns) {
    const std::vector<ChannelFrames> channels = sample.channelFrames();
    return peaksOf(channels, sample.frameCount(), sample.sampleRate(), columns, nullptr);
}

WaveformPeaks computePeaks(YamahaAxkWaveform& waveform, unsigned columns) {
    return peaksOf({waveform.channelFrames()}, waveform.frameCount(), waveform.sampleRate(), columns, nullptr);
}

PrivatePeaksReader::PrivatePeaksReader() = default;
PrivatePeaksReader::~PrivatePeaksReader() = default;

Outcome<std::unique_ptr<PrivatePeaksReader>> PrivatePeaksReader::prepare(YamahaAxkElement& element,
                                                                         const std::string& mediumPath) {
    std::unique_ptr<PrivatePeaksReader> reader(new PrivatePeaksReader);
    std::vector<YamahaAxkWaveform*> waveforms;
    try {
        if (YamahaAxkSample* sample = element.asSample()) {
            sample->load();
            waveforms.push_back(sample->leftWaveform());
            if (sample->rightWaveform()) waveforms.push_back(sample->rightWaveform());
            reader->frameCount = sample->frameCount();
            reader->sampleRate = sample->sampleRate();
        } else if (YamahaAxkWaveform* waveform = element.asWaveform()) {
            waveforms.push_back(waveform);
            reader->frameCount = waveform->frameCount();
            reader->sampleRate = waveform->sampleRate();
        } else {
            return BrowseResult::failed("Only samples and waveforms have a waveform to show.");
        }
        for (YamahaAxkWaveform* waveform : waveforms) {
            waveform->image->loadExtents();
            waveform->boundedDataSize();  // a length the medium cannot hold is damage, not an allocation
        }
    } catch (const UnexpectedError& error) {
        return BrowseResult::damaged(error.sentence.empty() ? WaveformDamagedMessage : error.sentence);
    }

    // Every file of a disk or an archive lies directly on the medium's own source, so the
    // extents' offsets are offsets in the medium file.
    auto* shared = dynamic_cast<DiskImage*>(waveforms[0]->image->parent);
    if (!shared || mediumPath.empty()) return BrowseResult::damaged(WaveformDamagedMessage);
    // A reader of its own on the same medium: a drive opened through the disk service cannot be
    // opened again by its path, and a CD image presents its sectors' data again.
    reader->medium = shared->duplicate();
    if (!reader->medium) return BrowseResult::failed("The waveform could not be read: " + couldNotOpenMessage(mediumPath));
    std::vector<PcmFiller::Source> sources;
    for (YamahaAxkWaveform* waveform : waveforms) {
        auto copy = std::make_unique<YamahaAxkDataImage>(*waveform->image);
        copy->parent = reader->medium.get();
        sources.push_back({copy.get(), waveform->headerLength, waveform->dataSize()});
        reader->channelStarts.push_back(waveform->headerLength);
        reader->dataSizes.push_back(waveform->dataSize());
        reader->channelImages.push_back(std::move(copy));
    }
    try {
        reader->filler = std::make_unique<PcmFiller>(reader->sampleRate, reader->frameCount, std::move(sources));
    } catch (const std::bad_alloc&) {
        return BrowseResult::failed("The waveform could not be read: not enough memory to hold it.");
    }
    reader->totalBytes = reader->filler->bytesToRead();
    return Outcome<std::unique_ptr<PrivatePeaksReader>>(std::move(reader));
}

uint64_t PrivatePeaksReader::bytesToHold() const { return totalBytes; }

// All channels are copied into memory together, a stretch at a time, so that the copy shows
// its progress, stops when asked and can be played from its start while it goes on; the peaks
// are then read from memory.
std::shared_ptr<const Pcm> PrivatePeaksReader::holdAudio(const std::atomic<bool>& cancel) {
    for (PcmFiller::Step step = PcmFiller::Step::More; step != PcmFiller::Step::Done;) {
        if (cancel.load()) {
            filler->end(PcmFill::State::Cancelled);
            return nullptr;
        }
        step = filler->readNext(held);
        if (step == PcmFiller::Step::MediumGone) raiseUnexpectedError(MediumGoneWhileReadingMessage);
    }
    filler->end(PcmFill::State::Complete);
    return filler->pcm();
}

WaveformPeaks PrivatePeaksReader::read(unsigned columns, const std::atomic<bool>& cancel) {
    WaveformPeaks peaks;
    try {
        std::shared_ptr<const Pcm> pcm = holdAudio(cancel);
        if (!pcm) return peaks;
        peaks = peaksOf(pcm->allChannels(), frameCount, sampleRate, columns, &cancel);
        audio = std::move(pcm);
    } catch (const UnexpectedError& error) {
        audio.reset();
        peaks = WaveformPeaks{};
        peaks.problem = error.sentence.empty() ? WaveformDamagedMessage : error.sentence;
        filler->end(PcmFill::State::Failed, peaks.problem);
        return peaks;
    }
    // Blocks that could not be read came back as 0: the picture marks where, so that the
    // silence there is not taken for the sample's own.
    std::vector<FrameRange> missing;
    for (size_t channel = 0; channel < channelImages.size(); ++channel) {
        const std::vector<ByteRange> fileRanges = channelImages[channel]->fileRangesWithin(medium->unreadableRanges());
        for (const FrameRange& frames : framesOfFileRanges(fileRanges, channelStarts[channel], dataSizes[channel]))
            if (frames.first < frameCount) missing.push_back({frames.first, std::min<uint64_t>(frames.end, frameCount)});
    }
    // Audio with zeros where blocks were lost is not kept to play: Listen reads again and says so.
    if (!missing.empty()) audio.reset();
    peaks.unreadable = joined(std::move(missing));
    return peaks;
}

}  // namespace zeth
