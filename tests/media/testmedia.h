// SPDX-License-Identifier: MIT
#pragma once

// The test media builder: writes sampler disk images (".bin") and volume archives (".a3k")
// from a plain description. It only writes bytes and knows nothing of the reading code.
//
// Layers of the description, from bytes up:
//
//   content.h            Bytes, put/get helpers (big- and little-endian), and Content: the bytes
//                        of one stored file, held in memory, zero runs, or generated on demand
//                        (Content::generated) so large media stream to the file.
//   sampler_files.h      The five sampler file types as bytes: waveformFile / waveformContent
//                        (streaming PCM), sampleFile, samplebankFile, programFile, sequenceFile.
//                        Consistent headers by default; HeaderFields overrides magic, size words
//                        and type code.
//   directory_records.h  32-byte directory records: selfRecord, parentRecord, childRecord,
//                        directoryBytes (raw tags, flags and any index for damaged trees).
//   damage.h             Byte patches and a cut over a finished file (writeDamage).
//   disk_builder.h       Disk -> Partition -> Entry (data, directory, file) with ExtentLayout
//                        (contiguous, split pieces, more than four via an extent block, out of
//                        order placement, a chosen first block, wrong-field overrides) and
//                        off-stride entries; writeDisk (file, streaming, sparse) / buildDisk
//                        (memory) return a DiskReport: per partition the entries with index,
//                        kind, name, length, table offset and extents.
//   volume_builder.h     Volume -> Category ("SMPL", "SBNK", "SBAC", "SEQU", "PROG") -> files;
//                        addVolumes(partition, volumes) appends root, volume dirs (attribute 7),
//                        category dirs and files with consistent indexes and records.
//   Names are NUL-padded unless a Partition's or Volume's `namePadding` is NamePadding::Spaces:
//   then they are padded with spaces to 16 characters (a program's short name to 8), as the
//   sampler writes them. Descriptions and reports keep the names unpadded.
//   archive_builder.h    Archive -> ArchiveRecord; archiveFromVolume(volume, infoText);
//                        writeArchive / buildArchive return an ArchiveReport.
//
// A two-partition disk with one volume in each:
//
//   using namespace testmedia;
//   Volume drums("Drums");
//   drums.addWaveform("Kick", 44100, kickFrames);               // std::vector<int16_t>
//   drums.addSample(monoSample("Kick", "Kick", 44100));         // sample of waveform "Kick"
//   Volume pads("Pads");
//   pads.addWaveform("Pad L", 44100, left);
//   pads.addWaveform("Pad R", 44100, right);
//   SampleDesc pad = stereoSample("Pad", "Pad L", "Pad R", 44100);
//   pad.params.key = 57;
//   pads.addSample(pad);
//   Disk disk;
//   disk.partitions.resize(2);
//   disk.partitions[0].name = "FIRST";
//   disk.partitions[1].name = "SECOND";
//   disk.partitions[1].slot = 3;                                // slots 0 and 3
//   addVolumes(disk.partitions[0], {drums});
//   addVolumes(disk.partitions[1], {pads});
//   DiskReport report;
//   Bytes image = buildDisk(disk, &report);                     // or writeDisk(disk, path)
//   report.partitions[0].entry("Drums/SMPL/Kick").index;        // its table index
//
// An archive of one volume:
//
//   Archive archive = archiveFromVolume(drums, "Made for a test\r\n");
//   archive.records[2].nameFieldSize = 257;                     // damage: block one byte late
//   writeArchive(archive, dir + "/drums.a3k");

#include "tests/media/archive_builder.h"
#include "tests/media/content.h"
#include "tests/media/damage.h"
#include "tests/media/directory_records.h"
#include "tests/media/disk_builder.h"
#include "tests/media/output.h"
#include "tests/media/sampler_files.h"
#include "tests/media/volume_builder.h"
