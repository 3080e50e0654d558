// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "browse/browse_result.h"
#include "content/pcm.h"
#include "image/byte_range_set.h"

namespace zeth {

class DiskImage;
class YamahaAxkDataImage;
class YamahaAxkElement;
class YamahaAxkSample;
class YamahaAxkWaveform;

// The lowest and highest sample value of one stretch of frames.
struct PeakColumn {
    int16_t minimum = 0;
    int16_t maximum = 0;
};

// Frames [first, end) of a sample or waveform.
struct FrameRange {
    uint64_t first = 0;
    uint64_t end = 0;
    bool operator==(const FrameRange& other) const { return first == other.first && end == other.end; }
};

// The outline of a sample's audio: per channel, the lowest and highest value of each of a
// fixed number of equal stretches of frames ("columns"), fine enough that any picture width is
// drawn by merging neighbouring columns, without reading the audio again.
struct WaveformPeaks {
    static constexpr unsigned FineColumns = 4096;

    uint32_t frameCount = 0;
    uint32_t sampleRate = 0;
    std::vector<std::vector<PeakColumn>> channels;  // each with columnCount() columns
    std::string problem;                            // why there is no outline; empty when read
    // Frames of any channel that lay in blocks the medium could not deliver, in order: the
    // outline shows them as silence, which they were read as.
    std::vector<FrameRange> unreadable;

    unsigned columnCount() const { return channels.empty() ? 0 : unsigned(channels[0].size()); }
    double seconds() const { return sampleRate ? double(frameCount) / sampleRate : 0.0; }
    // The channel's columns merged to `width` columns; with fewer fine columns than `width`,
    // neighbouring pixels repeat a column.
    std::vector<PeakColumn> merged(unsigned channel, unsigned width) const;
};

// What a picture shows for a sample or waveform that cannot be read.
extern const char* const WaveformDamagedMessage;
// What a picture says of the frames it could not read, when they are in view and when not.
extern const char* const UnreadableFramesCaption;
extern const char* const UnreadableElsewhereCaption;

// The frames of a channel whose data ([dataStart, dataStart + dataSize) of its file) has the
// file's bytes `fileRanges` missing: a frame is missing when either of its two bytes is.
std::vector<FrameRange> framesOfFileRanges(const std::vector<ByteRange>& fileRanges, uint64_t dataStart,
                                           uint32_t dataSize);

// The first frame of column `column` when `frameCount` frames are cut into `columns` columns.
uint64_t columnStartFrame(uint64_t column, uint64_t frameCount, unsigned columns);

// The peaks of a sample (one channel per waveform, the right one read with the left one's
// frame numbers, 0 where it is shorter) or of a single waveform, in one pass with bulk reads
// through the element's own byte source, or from its data held in memory. At most `columns` columns,
// fewer when there are fewer frames. Raises the unexpected error when the element cannot be
// read. Reads the medium: call it on the thread that owns the element tree.
WaveformPeaks computePeaks(YamahaAxkSample& sample, unsigned columns = WaveformPeaks::FineColumns);
WaveformPeaks computePeaks(YamahaAxkWaveform& waveform, unsigned columns = WaveformPeaks::FineColumns);

// The peaks of a sample or waveform read on another thread. The byte sources of a medium keep
// a one-block cache and a position and are not safe to share between threads; so the reader
// opens the medium file a second time for itself and takes copies of the waveforms' extent
// lists, and from then on touches nothing of the element tree. (Holding the audio on the GUI
// thread first would be the other way, but that reads the whole audio while the window waits.)
class PrivatePeaksReader {
public:
    // On the thread that owns the element tree: loads the element and copies what reading its
    // audio needs. Fails, with the reason, when the element is neither a sample nor a waveform
    // or its medium cannot be opened again; damaged when it cannot be loaded.
    static Outcome<std::unique_ptr<PrivatePeaksReader>> prepare(YamahaAxkElement& element,
                                                                const std::string& mediumPath);
    ~PrivatePeaksReader();
    PrivatePeaksReader(const PrivatePeaksReader&) = delete;
    PrivatePeaksReader& operator=(const PrivatePeaksReader&) = delete;

    // On any thread, once: holds the audio in memory (see heldAudio), then gives its peaks, or
    // a `problem` when the data cannot be read (a damaged extent list, unreadable blocks).
    // Returns early with empty channels once `cancel` is set.
    WaveformPeaks read(unsigned columns, const std::atomic<bool>& cancel);

    // The bytes read() has to hold, and those held so far (read on any thread while it holds).
    uint64_t bytesToHold() const;
    uint64_t bytesHeld() const { return held.load(); }
    // After read(): the audio it held, to play or write without reading the medium again;
    // null when read() was cancelled or the data could not be read.
    std::shared_ptr<const Pcm> heldAudio() const { return audio; }
    // From prepare() on, on any thread: the audio read() holds, readable as far as it has come
    // (see Pcm::framesReady), to play while the read goes on. Its fill ends failed, with the
    // reason, when the data cannot be read whole or the medium goes away, and cancelled when
    // the read is.
    const std::shared_ptr<const Pcm>& audioBeingRead() const { return filler->pcm(); }

private:
    PrivatePeaksReader();
    std::shared_ptr<const Pcm> holdAudio(const std::atomic<bool>& cancel);

    std::unique_ptr<DiskImage> medium;
    std::vector<std::unique_ptr<YamahaAxkDataImage>> channelImages;
    std::vector<uint64_t> channelStarts;  // where each channel's data begin in its image
    std::unique_ptr<PcmFiller> filler;    // over channelImages
    std::atomic<uint64_t> held{0};
    std::shared_ptr<const Pcm> audio;
    std::vector<uint32_t> dataSizes;
    uint64_t totalBytes = 0;
    uint32_t frameCount = 0;
    uint32_t sampleRate = 0;
};

}  // namespace zeth
