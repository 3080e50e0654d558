// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/instrument.h"

namespace zeth {

class Pcm;
class StagedOutput;

// One sample's audio while a multisample is written: asked for once per sample, as its WAV
// file goes into the archive, and let go before the next is asked for; null when the writing
// is to stop (it then fails, leaving no file).
using MultisampleAudio = std::function<std::shared_ptr<const Pcm>(YamahaAxkSample&)>;

// The multisample.xml of an instrument: a <group> per group and a <sample> per region naming
// its WAV file by `wavName` (inside the archive), with its keys, velocities, root key, tuning,
// gain, played frames, loop and backward play. What the format cannot hold (pan, MIDI
// channels, one-shot play, a loop that ends at the key's release) is said in `notes`.
std::string multisampleXml(const Instrument& instrument, const std::function<std::string(YamahaAxkSample*)>& wavName,
                           std::vector<std::string>& notes);

// The instrument as a multisample file at `path`: a ZIP holding multisample.xml and a WAV file
// of each sample, named by `wavName`, stored uncompressed so that players can stream them.
// The samples' audio comes from `audioOf`, one sample at a time (by default each sample's own).
// Returns 0 when the file was written whole, 1 when not (nothing is left behind); a damaged
// sample raises the unexpected error. Written through a StagedOutput.
int writeMultisample(const Instrument& instrument, const std::string& path,
                     const std::function<std::string(YamahaAxkSample*)>& wavName, std::vector<std::string>& notes,
                     const MultisampleAudio& audioOf = {});
// The same into `output`, open already, its archive streamed into the output's file; the caller
// commits it (or gives it up on a failure, errno then saying why when the system refused).
int writeMultisample(const Instrument& instrument, StagedOutput& output,
                     const std::function<std::string(YamahaAxkSample*)>& wavName, std::vector<std::string>& notes,
                     const MultisampleAudio& audioOf = {});

}  // namespace zeth
