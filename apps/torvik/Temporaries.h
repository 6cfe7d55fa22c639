#pragma once

// The temporaries a render writes beside its output, how they become the
// output, and what a later run does with those of a run that was killed.
//
// Nothing appears under the output's name until the work is complete, and
// then all at once: a file is written under a hidden name beside the output
// and renamed into place; the frames of a sequence are written into a hidden
// folder and moved into place together, after a journal that lets the next
// run finish the move if this one is killed part-way. The final step never
// replaces a file that appeared meanwhile unless overwriting was asked for.
//
// A temporary is created exclusively (never through a link planted at its
// name, never over a file that is there), and its name holds the process id
// of the run that made it, so a later run can tell a leftover of a run that
// is gone from the work of a run still going. Only names made exactly as
// the writers make them (effect/TemporaryNames) are ever touched, and links
// are removed, never followed.

#include "effect/TemporaryNames.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::cli {

// A file made for writing beside `output`, removed again unless it is put
// in place. Errors name the output, not the hidden file.
class TemporaryFile {
  public:
    TemporaryFile(const std::filesystem::path& output, std::string_view suffix);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    ~TemporaryFile();

    int descriptor() const { return descriptor_; }
    const std::filesystem::path& path() const { return path_; }

    void write(std::span<const std::uint8_t> bytes);
    // Reads back `bytes.size()` bytes from `offset`.
    void read(std::uint64_t offset, std::span<std::uint8_t> bytes) const;
    // Closes the file and renames it to `target`; over a file that is there
    // only when `overwrite` is set.
    void place(const std::filesystem::path& target, bool overwrite);

  private:
    std::filesystem::path output_;
    std::filesystem::path path_;
    int descriptor_ = -1;
};

// The hidden folder the frames of a sequence are written into, beside the
// sequence's first file.
class SequenceFolder {
  public:
    // `pattern` with its folder, and the number of the first frame.
    SequenceFolder(const std::filesystem::path& pattern, long long firstNumber);
    SequenceFolder(const SequenceFolder&) = delete;
    SequenceFolder& operator=(const SequenceFolder&) = delete;
    ~SequenceFolder();

    void writeFrame(long long number, std::span<const std::uint8_t> bytes);
    // Moves every frame written into place together; with `overwrite`,
    // the files of the pattern that this render did not write go too.
    void commit(bool overwrite);

  private:
    std::filesystem::path pattern_;
    std::filesystem::path path_;
    int descriptor_ = -1;
    std::vector<std::string> names_;
    bool leftForNextRun_ = false;
};

// Beside a render's output (the first file of a frame pattern), the
// temporaries of runs that are gone: files and spools are removed; a
// sequence's folder is removed, or, if its run was killed while moving its
// frames into place, the move is finished (or undone where a file it would
// replace appeared without -y), so that the sequence is the old one or the
// new one whole. Returns what was removed.
std::vector<std::filesystem::path> removeRenderLeftovers(const std::filesystem::path& output);

// Beside a parameter file: the "NAME.tmp-PID-N" files it is written
// through. Returns what was removed.
std::vector<std::filesystem::path> removeParameterFileLeftovers(const std::filesystem::path& file);

} // namespace torvik::cli
