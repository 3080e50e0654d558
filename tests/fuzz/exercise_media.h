// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace fuzzing {

// How a medium is opened: as an image file, as a volume archive (the window's two Open
// commands), or by its content (the command-line tool, files named to the window).
enum class OpenAs { DiskImage, Archive, ByContent };

// Opens the file the way the front ends do and asks of it everything they can ask: the
// outline, a save of a disk, and at every node of the browsing tree its children, labels,
// sizes, list rows and columns, its panel with and without every parameter under each sampler
// model, its damage notice, its path (which must lead back to a node of the same label) and
// the shell's completions; every sample's waveform outline and WAV export, read directly and
// on a second opening of the medium; every sample, samplebank and program exported as an
// instrument in every format, again on a second opening as the window does; and the batch
// export of the whole medium. Exports are written into a private temporary folder, removed
// afterwards. Damaged data may only end a step with the unexpected error where a front end
// catches it; anything else propagates, and a crash is a crash.
void exerciseMedium(const std::string& path, OpenAs openAs);

// A disk image is opened by its content, an archive as an archive.
void exerciseDiskImage(const std::string& path);
void exerciseArchive(const std::string& path);

// Reads `text` as a cue sheet and as a CloneCD control file.
void exerciseCdSheets(const std::string& text);

// A CD image given as one input: a sheet, a NUL byte, then the data. The sheet is written into
// a private temporary folder under the name its kind takes (disc.cue or disc.ccd), the data
// beside it under the name the sheet gives it (a cue sheet's FILE, when it is a plain file
// name; a control file's data is disc.img), and the sheet is opened as a disk image.
void exerciseCdImage(const std::string& input);

// A new medium's manifest with the files it names, given as one input: the manifest's text, then
// each file as "\n@@ NAME\n" and its bytes (NAME relative, of letters, digits, ' ', '.', '_', '-'
// and '/'). The files and the manifest (m.json) are written into a private temporary folder; the
// manifest is read as a disk's when it has "partitions", else as a floppy's, and made as make-disk
// and make-floppy make it, written and read back; each file is also loaded alone as an audio
// file and an instrument, and what loads written as a new disk and floppy. A manifest naming a
// file outside the folder (from the root, upwards, or through an escape) is not read.
void exerciseManifest(const std::string& input);

// The input as a SoundFont file and as an SFZ file (whose regions may name "tone.wav", a short
// WAV file beside it), each imported as an instrument: every preset, the first with a program,
// the second. A file that does not hold an instrument may only raise the unexpected error.
void exerciseInstrument(const std::string& input);

}  // namespace fuzzing
