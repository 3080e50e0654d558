// SPDX-License-Identifier: MIT
#pragma once

// High-level volumes: volume name -> category directories -> files. addVolumes lays out the
// root directory, the volume directories (attribute 7), the category directories and the
// file entries of a partition with consistent indexes and directory records.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/media/content.h"
#include "tests/media/directory_records.h"
#include "tests/media/disk_builder.h"
#include "tests/media/sampler_files.h"

namespace testmedia {

struct VolumeFile {
  std::string name;  // record name (up to 24 characters); usually the header name too
  Content content;
  ExtentLayout layout;
  uint32_t tag = TagFile;  // TagFile or TagFileAlt
  uint8_t recordKind = RecordChild5;
  uint8_t recordFlags = 0;
};

struct Category {
  std::string name;  // "SMPL", "SBNK", "SBAC", "SEQU" or "PROG" (anything for damaged volumes)
  std::vector<VolumeFile> files;
  uint8_t recordKind = RecordChild10;
  uint16_t attributes = 0;
  ExtentLayout layout;  // of the directory's own records

  VolumeFile& add(const std::string& fileName, Content content);
};

struct Volume {
  explicit Volume(std::string volumeName = "") : name(std::move(volumeName)) {}

  std::string name;
  std::vector<Category> categories;
  uint16_t attributes = 7;
  uint8_t recordKind = RecordChild9;
  ExtentLayout layout;  // of the volume directory's records
  // How the volume's and its files' names are written: in the directory records and in the
  // files the add functions below build. Files given as ready bytes keep their own.
  NamePadding namePadding = NamePadding::Nul;
  // The header length of the waveforms the add functions build: 512 on hard disks, 204 on
  // the samplers' floppies.
  uint32_t waveformHeaderLength = 512;

  // The category of this name, appended when missing.
  Category& category(const std::string& categoryName);
  // Typed files, stored under their own name in SMPL, SBNK, SBAC, PROG or SEQU.
  VolumeFile& addWaveform(const std::string& fileName, uint32_t rate, const std::vector<int16_t>& frames);
  VolumeFile& addWaveform(const std::string& fileName, Content waveform);  // e.g. from waveformContent
  VolumeFile& addWaveform(const std::string& fileName, uint32_t rate, uint64_t frameCount, FrameGenerator frames);
  VolumeFile& addSample(const SampleDesc& desc);
  VolumeFile& addSamplebank(const SamplebankDesc& desc);
  VolumeFile& addProgram(const ProgramDesc& desc);
  VolumeFile& addSequence(const std::string& fileName, const Bytes& body);

 private:
  HeaderFields fileHeader() const;  // the header defaults with this volume's padding
};

struct VolumeLayoutOptions {
  std::string rootName = "ROOT";
  // Extra records appended to the root's records (e.g. a file record directly in the root).
  std::vector<Record> extraRootRecords;
};

// Appends the root, then for each volume its directory, and for each category its directory
// followed by its files (depth first) to the partition's entries. Indexes continue from the
// entries already in the partition (those with a known tag). Returns the root's index.
uint32_t addVolumes(Partition& partition, const std::vector<Volume>& volumes,
                    const VolumeLayoutOptions& options = {});

// Writes a disk of one partition named `partitionName` that holds `volume` alone.
DiskReport writeOneVolumeDisk(const Volume& volume, const std::string& path, const std::string& partitionName = "PART");

}  // namespace testmedia
