// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "writer/new_medium.h"

namespace zeth {

// A new sampler floppy: a 1.44 MB DOS (FAT12) image laid out as the sampler lays out the
// floppies it writes. Its boot sector is the sampler's own (no boot signature, no file-system
// text), two identical FATs, a root folder holding a blank volume-label entry, the catalogue
// "YAMAHA.SYM", the sampler's empty "A3000_SY.002", then one DOS file per sampler file with the
// extensions .003, .004 … (each sample followed by the waveforms it names), every file in one
// run of clusters from cluster 2 on, every date and time zero. A floppy holds samples and
// waveforms only.

constexpr uint64_t FloppyImageBytes = 1474560;

// The 8-character DOS stem a floppy gives the sampler file `name`: its first 8 characters,
// padded with spaces to 8, each space and each character DOS names cannot hold made '_', lower
// case made upper case ("SINE" is "SINE____", "SMP 255582    -L" is "SMP_2555").
std::string floppyDosStem(const std::string& name);

struct FloppySpace {
    uint64_t usedBytes = 0;   // the clusters the volume's files take, in bytes
    uint64_t totalBytes = 0;  // the clusters a floppy has for them, in bytes
};

// How much of a floppy the volume's files take. Reads no more of a file than a waveform's header;
// a waveform whose header cannot be read or makes no sense raises with the sentence.
FloppySpace floppySpaceOf(const NewFloppy& floppy);

// Raises UnexpectedError with the sentence when `floppy` cannot be written: a file that is not a
// sample or a waveform, more files than the floppy's folder holds, a name longer than the
// sampler's, or files that need more than the floppy holds (both sizes said).
void checkFitsOnFloppy(const NewFloppy& floppy);

// Writes the whole image to `fd` from byte 0 (a pipe from where it stands), after
// checkFitsOnFloppy: nothing is written when that raises. Sets `fraction` from 0 to 1 as it goes;
// false when `stop` was set before the end. A file that cannot be read, or a write that fails,
// raises UnexpectedError with its sentence.
bool writeFloppyImage(const NewFloppy& floppy, int fd, std::atomic<double>& fraction, const std::atomic<bool>& stop);

}  // namespace zeth
