// SPDX-License-Identifier: MIT
#include "tests/media/volume_builder.h"

namespace testmedia {

namespace {

bool hasKnownTag(const Entry& entry) {
  uint32_t tag = entry.effectiveTag();
  return tag == TagData || tag == TagDirectory || tag == TagFile || tag == TagFileAlt;
}

// The volume's name as its directory records hold it.
std::string volumeRecordName(const Volume& volume) { return paddedName(volume.name, kNameWidth, volume.namePadding); }

Entry directoryFor(std::vector<Record> records, uint16_t attributes, const std::string& name,
                   const std::string& path, const ExtentLayout& layout) {
  Entry entry = directoryEntry(directoryBytes(records), attributes, name);
  entry.path = path;
  entry.layout = layout;
  return entry;
}

}  // namespace

VolumeFile& Category::add(const std::string& fileName, Content content) {
  VolumeFile file;
  file.name = fileName;
  file.content = std::move(content);
  files.push_back(std::move(file));
  return files.back();
}

Category& Volume::category(const std::string& categoryName) {
  for (Category& existing : categories)
    if (existing.name == categoryName) return existing;
  Category added;
  added.name = categoryName;
  categories.push_back(std::move(added));
  return categories.back();
}

HeaderFields Volume::fileHeader() const {
  HeaderFields header;
  header.namePadding = namePadding;
  header.waveformHeaderLength = waveformHeaderLength;
  return header;
}

VolumeFile& Volume::addWaveform(const std::string& fileName, uint32_t rate, const std::vector<int16_t>& frames) {
  return category("SMPL").add(fileName, waveformFile(fileName, rate, frames, fileHeader()));
}

VolumeFile& Volume::addWaveform(const std::string& fileName, uint32_t rate, uint64_t frameCount,
                                FrameGenerator frames) {
  return category("SMPL").add(fileName, waveformContent(fileName, rate, frameCount, std::move(frames), fileHeader()));
}

VolumeFile& Volume::addWaveform(const std::string& fileName, Content waveform) {
  return category("SMPL").add(fileName, std::move(waveform));
}

VolumeFile& Volume::addSample(const SampleDesc& desc) {
  SampleDesc padded = desc;
  padded.header.namePadding = namePadding;
  return category("SBNK").add(desc.name, sampleFile(padded));
}

VolumeFile& Volume::addSamplebank(const SamplebankDesc& desc) {
  SamplebankDesc padded = desc;
  padded.header.namePadding = namePadding;
  return category("SBAC").add(desc.name, samplebankFile(padded));
}

VolumeFile& Volume::addProgram(const ProgramDesc& desc) {
  ProgramDesc padded = desc;
  padded.header.namePadding = namePadding;
  return category("PROG").add(desc.name, programFile(padded));
}

VolumeFile& Volume::addSequence(const std::string& fileName, const Bytes& body) {
  return category("SEQU").add(fileName, sequenceFile(fileName, body, fileHeader()));
}

uint32_t addVolumes(Partition& partition, const std::vector<Volume>& volumes, const VolumeLayoutOptions& options) {
  uint32_t next = 0;
  for (const Entry& entry : partition.entries)
    if (hasKnownTag(entry)) ++next;

  // Indexes in the order the entries are appended: root, then depth first.
  const uint32_t root = next++;
  std::vector<uint32_t> volumeIndex, categoryIndex, fileIndex;
  for (const Volume& volume : volumes) {
    volumeIndex.push_back(next++);
    for (const Category& category : volume.categories) {
      categoryIndex.push_back(next++);
      for (size_t f = 0; f < category.files.size(); ++f) fileIndex.push_back(next++);
    }
  }

  const std::string& rootName = options.rootName;
  std::vector<Record> rootRecords = {selfRecord(root, rootName), parentRecord(root, rootName)};
  for (size_t v = 0; v < volumes.size(); ++v)
    rootRecords.push_back(childRecord(volumes[v].recordKind, volumeIndex[v], volumeRecordName(volumes[v])));
  rootRecords.insert(rootRecords.end(), options.extraRootRecords.begin(), options.extraRootRecords.end());
  partition.entries.push_back(directoryFor(rootRecords, 0, rootName, "", ExtentLayout{}));

  size_t c = 0, f = 0;
  for (size_t v = 0; v < volumes.size(); ++v) {
    const Volume& volume = volumes[v];
    std::vector<Record> records = {selfRecord(volumeIndex[v], volumeRecordName(volume)), parentRecord(root, rootName)};
    for (size_t k = 0; k < volume.categories.size(); ++k)
      records.push_back(childRecord(volume.categories[k].recordKind, categoryIndex[c + k], volume.categories[k].name));
    partition.entries.push_back(directoryFor(records, volume.attributes, volume.name, volume.name, volume.layout));

    for (const Category& category : volume.categories) {
      const uint32_t self = categoryIndex[c++];
      const std::string categoryPath = volume.name + "/" + category.name;
      std::vector<Record> categoryRecords = {selfRecord(self, category.name),
                                             parentRecord(volumeIndex[v], volumeRecordName(volume))};
      for (size_t k = 0; k < category.files.size(); ++k) {
        const VolumeFile& file = category.files[k];
        const std::string name = paddedName(file.name, kNameWidth, volume.namePadding);
        categoryRecords.push_back(childRecord(file.recordKind, fileIndex[f + k], name, file.recordFlags));
      }
      partition.entries.push_back(
          directoryFor(categoryRecords, category.attributes, category.name, categoryPath, category.layout));
      for (const VolumeFile& file : category.files) {
        Entry entry = fileEntry(file.content, file.name, file.tag);
        entry.layout = file.layout;
        entry.path = categoryPath + "/" + file.name;
        partition.entries.push_back(std::move(entry));
        ++f;
      }
    }
  }
  return root;
}

DiskReport writeOneVolumeDisk(const Volume& volume, const std::string& path, const std::string& partitionName) {
    Disk disk;
    disk.partitions.resize(1);
    disk.partitions[0].name = partitionName;
    addVolumes(disk.partitions[0], {volume});
    return writeDisk(disk, path);
}

}  // namespace testmedia
