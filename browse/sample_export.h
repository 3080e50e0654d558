#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace zeth {

class OpenedMedium;
class YamahaAxkPartition;
class YamahaAxkSample;
class YamahaAxkVolume;

// Writes one sample as a WAV file the way the window's "Export as .wav" does: the sample holds
// its waveform data for the export and, unless it held them before, lets them go afterwards. Refuses an
// output that is the medium itself. Returns 0 on success, 1 when the file was not written,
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
        std::string problem;  // why not, when not
    };

    BatchExport(std::string mediumPath, std::string outDir);

    // Finds the samples to write; parts that cannot be read are noted in problems().
    void gatherMedium(OpenedMedium& medium);

    const std::vector<Job>& jobs() const { return gathered; }
    const std::vector<std::string>& problems() const { return gatherProblems; }

    // Writes job `index`, making its folders.
    Outcome writeJob(size_t index);

private:
    void gatherPartition(YamahaAxkPartition& partition, char letter);
    void gatherVolume(YamahaAxkVolume& volume, const std::string& parentFolder);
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
