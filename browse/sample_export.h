#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zeth {

class BrowseNode;
class OpenedMedium;
class YamahaAxkDisk;
class YamahaAxkPartition;
class YamahaAxkSample;
class YamahaAxkVolume;

// Writes one sample as a WAV file the way the window's "Export as .wav" does, from its audio in
// memory (that the sample holds, or a copy for the export alone). Refuses an output that is the
// medium itself. Returns 0 on success, 1 when the file was not written,
// with the message in `problem` ("Could not write '<path>': <reason>"); a damaged sample
// raises the unexpected error.
int writeSampleWav(YamahaAxkSample& sample, const std::string& mediumPath, const std::string& outPath,
                   std::string& problem);

// A name from the medium as one component of a file path: trailing spaces (the padding of
// names on real media) are dropped, '/' and control bytes become '_', and names a file system
// reserves ("", ".", "..") get a leading '_'.
std::string fileNameFor(const std::string& name);

// Every sample of a medium written as WAV files into a folder:
// OUTDIR/<letter> - <partition name>/<volume name>/<sample name>.wav for a disk,
// OUTDIR/<volume name>/<sample name>.wav for an archive; a second file of the same name gets
// " (2)", and so on. Damaged parts are skipped and reported; the others are still written.
class BatchExport {
public:
    struct Job {
        YamahaAxkSample* sample;
        std::string folder;
        std::string path;
    };
    struct Outcome {
        bool written = false;
        bool damaged = false;  // not written because the sample's data could not be read
        std::string problem;   // why not, when not
    };

    BatchExport(std::string mediumPath, std::string outDir);

    // Finds the samples to write; parts that cannot be read are noted in problems().
    void gatherMedium(OpenedMedium& medium);
    // The samples below one node of a medium's tree (a disk, partition, volume, category
    // folder, samplebank or program), each at the very path gatherMedium gives it, so that
    // exporting part of a medium writes a part of what exporting all of it writes. A sample
    // reached twice (through two programs) is written once; other nodes give no samples.
    void gatherNode(BrowseNode& node);

    const std::vector<Job>& jobs() const { return gathered; }
    const std::vector<std::string>& problems() const { return gatherProblems; }

    // Writes job `index`, making its folders.
    Outcome writeJob(size_t index);

private:
    void gatherDisk(YamahaAxkDisk& disk);
    void gatherPartition(YamahaAxkPartition& partition, char letter);
    // `only`, when given, keeps the jobs of those samples; the others are given their paths
    // all the same, so that the " (2)" numbering stays that of the whole volume.
    void gatherVolume(YamahaAxkVolume& volume, const std::string& parentFolder,
                      const std::set<const YamahaAxkSample*>* only = nullptr);
    void gatherBelowVolume(BrowseNode& node, BrowseNode& volumeNode);
    std::string partitionFolder(YamahaAxkPartition& partition, char letter) const;
    // The folder holding a volume's folder: its partition's for a disk, OUTDIR for an archive.
    // The volumes of the partition before it that share its folder are given their paths first.
    std::string volumeParentFolder(BrowseNode& volumeNode);
    std::string uniquePath(const std::string& folder, const std::string& name);
    void attempt(const std::string& what, const std::function<void()>& work);
    std::string damagedMessage(const std::string& what) const;

    std::string mediumPath;
    std::string outDir;
    std::vector<Job> gathered;
    std::vector<std::string> gatherProblems;
    std::set<std::string> usedPaths;
};

}  // namespace zeth
