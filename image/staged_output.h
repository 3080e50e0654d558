// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace zeth {

// The one way this program writes a file. A new or replaced file is put together under a
// temporary name in the folder of its target, synced, and renamed over the target only when
// whole: an output that fails or is given up leaves no file, and the file it would replace stays
// exactly as it was. Standard output ("-") and an existing target that cannot be renamed over
// (a device such as /dev/null, a pipe) are written in place.
// The program never writes to a medium it reads: before the first byte, and again just before
// the rename, an output whose file is one an open medium reads (see medium_files.h), by any path,
// link or device node, is refused with a sentence saying so.
class StagedOutput {
public:
    // The output named `path`; nothing is touched until open().
    explicit StagedOutput(std::string path);
    // Gives up an output that was not committed.
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    // Refuses a medium's file, else creates the temporary file (or opens the target in place).
    // False with the sentence in problem().
    bool open();
    // Where the bytes go once open: its descriptor, or a buffered stream over it (made on the
    // first call; use one or the other).
    int descriptor() const { return fd; }
    std::FILE* stream();

    // Flushes, syncs and closes the file, then checks the target again and renames the temporary
    // over it. False with the sentence in problem(); the output is then given up.
    bool commit();
    // The steps of commit(), for a group of files placed together: finish() writes the file out
    // and closes it, targetAllowed() checks the target again, place() checks and renames.
    bool finish();
    bool targetAllowed();
    bool place();
    // Removes the temporary file; the target stays as it was. Done on destruction too.
    void abandon();

    // Whether the bytes written so far are exactly those of the file at `path` (false when that
    // cannot be read). For an output being staged.
    bool sameBytesAs(const std::string& path);
    // Puts a staged output at `path` instead, a name in the same folder as its own: refused (with
    // the sentence, the output given up) as open() refuses a medium's file, and when that name is
    // not a regular file or does not lead into the folder of the temporary file.
    bool moveTo(const std::string& path);
    // True while the bytes go to a temporary file (not written in place).
    bool staged() const { return !temporaryPath.empty(); }

    const std::string& path() const { return outputPath; }
    bool isOpen() const { return fd >= 0; }
    // True when the output was refused as a medium's file.
    bool refused() const { return refusedOntoMedium; }
    // Why the output could not be opened or committed, in a sentence; empty while all is well.
    const std::string& problem() const { return problemText; }
    // The system's reason for the last failure (errno), 0 for a refusal.
    int error() const { return failure; }

private:
    bool refuseMediumFile(const struct stat& info);
    bool openInPlace();
    bool openStaged(const struct stat* existing);
    bool fail(int error);
    bool closeFile();

    std::string outputPath;
    std::string targetPath;     // the file a staged output replaces, symbolic links followed
    std::string temporaryPath;  // empty when written in place
    int fd = -1;
    std::FILE* file = nullptr;  // owns `fd` once made
    bool refusedOntoMedium = false;
    std::string problemText;
    int failure = 0;
};

// Files put in place together: every one is written, then all are checked and renamed one after
// another, so that a group that fails or is given up before then leaves the folder as it was.
class StagedOutputGroup {
public:
    // Adds and opens the output `path`; false with the sentence in problem().
    bool open(const std::string& path);
    StagedOutput& last() { return *outputs.back(); }
    // Gives up `output`, one of the group's, and leaves it out of the group: its target stays
    // as it was and it is no longer committed.
    void drop(StagedOutput& output);
    // Finishes every file, checks every target again, then renames each; false with problem().
    bool commit();
    void abandon();
    const std::string& problem() const { return problemText; }
    std::vector<std::string> paths() const;

private:
    bool failWith(const StagedOutput& output);

    std::vector<std::unique_ptr<StagedOutput>> outputs;
    std::string problemText;
};

// "Could not write '<path>': <reason>", without the reason when `error` is 0.
std::string couldNotWriteMessage(const std::string& path, int error);

}  // namespace zeth
