#include "Temporaries.h"

#include "Errors.h"
#include "Interruption.h"
#include "OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

// A sequence's journal, in its folder: written once every frame is there,
// just before the frames are moved into place.
constexpr const char* journalName = ".journal";
constexpr const char* journalDraftName = ".journal.part";
constexpr std::string_view journalHeader = "torvik frames 1\n";

std::string folderOf(const fs::path& path)
{
    return path.parent_path().empty() ? std::string(".") : path.parent_path().string();
}

std::string systemError(int error) { return std::generic_category().message(error); }

// What to say when a folder cannot be written in. An output named like a
// URL is never sent anywhere: it is a file name like any other, and its
// "folder" rarely exists.
std::string cannotWriteIn(const fs::path& output, int error)
{
    std::string message = "cannot write in " + folderOf(output) + ": " + systemError(error);
    if (output.string().find("://") != std::string::npos)
        message += " (" + output.string() + " is taken as a file name: outputs are always files)";
    return message;
}

class Descriptor {
  public:
    explicit Descriptor(int descriptor = -1) : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    int get() const { return descriptor_; }
    explicit operator bool() const { return descriptor_ >= 0; }

  private:
    int descriptor_;
};

// 0, or the error that stopped the writing.
int writeAll(int descriptor, std::span<const std::uint8_t> bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        bytes = bytes.subspan(std::size_t(written));
    }
    return 0;
}

// How many names a writer tries before it gives up: a clash means someone
// else made that name (a planted link, say), and a fresh one is picked.
constexpr int attempts = 100;

// Renames `from` in one folder to `to` in another. Without `overwrite` it
// never replaces what is there: renameat2's RENAME_NOREPLACE, or, on a file
// system without it, a hard link (which fails on an existing name) with the
// old name removed, or, with no hard links either, a check just before the
// rename. 0, or the error (EEXIST when something is in the way).
int moveWithoutReplacing(int fromFolder, const char* from, int toFolder, const char* to, bool overwrite)
{
    if (overwrite)
        return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
    if (::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    if (::linkat(fromFolder, from, toFolder, to, 0) == 0) {
        ::unlinkat(fromFolder, from, 0);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    struct stat there {};
    if (::fstatat(toFolder, to, &there, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    return ::renameat(fromFolder, from, toFolder, to) == 0 ? 0 : errno;
}

std::optional<ino_t> inodeAt(int folder, const std::string& name)
{
    struct stat entry {};
    if (::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return entry.st_ino;
}

// What a sequence's journal says: the frames to move into place (with
// their inode numbers, by which a frame already moved is known as this
// render's own) and, with -y, the files of the pattern to remove.
struct Journal {
    bool overwrite = false;
    std::string pattern;
    std::vector<std::pair<std::string, ino_t>> frames;
    std::vector<std::string> stale;
};

// Names are written with their length, so that any byte may be in them.
void appendName(std::string& text, const std::string& name)
{
    text += std::to_string(name.size());
    text += ' ';
    text += name;
    text += '\n';
}

std::string journalText(const Journal& journal)
{
    std::string text(journalHeader);
    text += journal.overwrite ? "overwrite 1\n" : "overwrite 0\n";
    text += "pattern ";
    appendName(text, journal.pattern);
    for (const auto& [name, inode] : journal.frames) {
        text += "frame " + std::to_string(inode) + ' ';
        appendName(text, name);
    }
    for (const std::string& name : journal.stale) {
        text += "stale ";
        appendName(text, name);
    }
    return text;
}

class JournalReader {
  public:
    explicit JournalReader(std::string_view text) : text_(text) {}

    bool word(std::string_view expected)
    {
        if (text_.substr(0, expected.size()) != expected)
            return false;
        text_.remove_prefix(expected.size());
        return true;
    }
    std::optional<unsigned long long> number()
    {
        unsigned long long value = 0;
        const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
        if (error != std::errc() || end == text_.data())
            return std::nullopt;
        text_.remove_prefix(std::size_t(end - text_.data()));
        return value;
    }
    // "LENGTH NAME\n"
    std::optional<std::string> name()
    {
        const std::optional<unsigned long long> length = number();
        if (!length || !word(" ") || *length > text_.size())
            return std::nullopt;
        std::string name(text_.substr(0, *length));
        text_.remove_prefix(*length);
        if (!word("\n"))
            return std::nullopt;
        return name;
    }
    bool done() const { return text_.empty(); }

  private:
    std::string_view text_;
};

// A frame's name must be a file of the pattern in the output's own folder.
bool isFrameOf(const std::string& pattern, const std::string& name)
{
    return name.find('/') == std::string::npos && sequenceNumberOf(pattern, name).has_value();
}

std::optional<Journal> parseJournal(std::string_view text)
{
    JournalReader reader(text);
    Journal journal;
    if (!reader.word(journalHeader) || !reader.word("overwrite "))
        return std::nullopt;
    const std::optional<unsigned long long> overwrite = reader.number();
    if (!overwrite || *overwrite > 1 || !reader.word("\npattern "))
        return std::nullopt;
    journal.overwrite = *overwrite == 1;
    std::optional<std::string> pattern = reader.name();
    if (!pattern || pattern->find('/') != std::string::npos)
        return std::nullopt;
    journal.pattern = std::move(*pattern);
    while (!reader.done()) {
        if (reader.word("frame ")) {
            const std::optional<unsigned long long> inode = reader.number();
            std::optional<std::string> name;
            if (!inode || !reader.word(" ") || !(name = reader.name()) || !isFrameOf(journal.pattern, *name))
                return std::nullopt;
            journal.frames.emplace_back(std::move(*name), ino_t(*inode));
        } else if (reader.word("stale ")) {
            std::optional<std::string> name = reader.name();
            if (!name || !isFrameOf(journal.pattern, *name))
                return std::nullopt;
            journal.stale.push_back(std::move(*name));
        } else {
            return std::nullopt;
        }
    }
    return journal;
}

std::optional<Journal> readJournal(int folder)
{
    const Descriptor file(::openat(folder, journalName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        text.append(buffer, std::size_t(got));
    }
    return parseJournal(text);
}

// How moving a sequence into place ended.
struct Move {
    int error = 0;     // 0 when every frame is in place
    std::string frame; // the frame at fault
    bool undone = false;
};

// Moves the frames the journal lists from the sequence's folder into the
// output's, skipping those already there. Without -y, a frame whose name
// was taken meanwhile undoes the move: the frames this render put in place
// are removed again (known by their inodes), so that what is there stays
// as it was. With -y the files of the pattern it did not write go.
Move moveSequence(int sequenceFolder, int outputFolder, const Journal& journal)
{
    std::vector<const std::pair<std::string, ino_t>*> moved;
    Move result;
    for (const auto& frame : journal.frames) {
        const std::optional<ino_t> waiting = inodeAt(sequenceFolder, frame.first);
        if (!waiting) {
            if (inodeAt(outputFolder, frame.first) == frame.second)
                moved.push_back(&frame);
            continue;
        }
        result.error = moveWithoutReplacing(sequenceFolder, frame.first.c_str(), outputFolder, frame.first.c_str(),
                                            journal.overwrite);
        if (result.error != 0) {
            result.frame = frame.first;
            break;
        }
        moved.push_back(&frame);
    }
    if (result.error == EEXIST) {
        for (const auto* frame : moved)
            if (inodeAt(outputFolder, frame->first) == frame->second)
                ::unlinkat(outputFolder, frame->first.c_str(), 0);
        result.undone = true;
        return result;
    }
    if (result.error != 0)
        return result;
    for (const std::string& name : journal.stale)
        ::unlinkat(outputFolder, name.c_str(), 0);
    return result;
}

bool removeFolder(const fs::path& folder)
{
    std::error_code error;
    return fs::remove_all(folder, error) > 0 && !error;
}

// A run whose process is gone left its files behind. This process has made
// none yet when it looks, so a name with its own id (a reused one) is a
// leftover too. A process of another user answers EPERM: it is alive.
bool isGone(pid_t process)
{
    if (process == ::getpid())
        return true;
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

struct Leftover {
    fs::path path;
    fs::file_type type;
    std::string_view suffix;
};

// The entries of `folder` that `recognise` takes for temporaries, made by
// a process that is gone.
template <class Recognise>
std::vector<Leftover> leftoversIn(const fs::path& folder, Recognise recognise)
{
    std::vector<Leftover> found;
    std::error_code error;
    fs::directory_iterator entries(folder.empty() ? fs::path(".") : folder, error);
    if (error)
        return found;
    for (const fs::directory_entry& entry : entries) {
        const std::optional<TemporaryName> temporary = recognise(entry.path().filename().string());
        if (!temporary)
            continue;
        const fs::file_type type = entry.symlink_status(error).type();
        if (!error && isGone(temporary->process))
            found.push_back({entry.path(), type, temporary->suffix});
    }
    return found;
}

// A sequence's folder left by a run that is gone: if that run had begun
// moving its frames into place, the move is finished (or undone), so the
// sequence is whole; then the folder goes.
bool settleSequenceFolder(const fs::path& folder, const fs::path& output)
{
    const Descriptor sequence(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat owner {};
    if (sequence && ::fstat(sequence.get(), &owner) == 0 && owner.st_uid == ::geteuid()) {
        if (const std::optional<Journal> journal = readJournal(sequence.get())) {
            const Descriptor outputFolder(::open(folderOf(output).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!outputFolder)
                return false;
            // A move that cannot be finished now is left for a later run.
            const Move move = moveSequence(sequence.get(), outputFolder.get(), *journal);
            if (move.error != 0 && !move.undone)
                return false;
        }
    }
    return removeFolder(folder);
}

} // namespace

TemporaryFile::TemporaryFile(const fs::path& output, std::string_view suffix) : output_(output)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        path_ = output.parent_path() / renderTemporaryName(output, ::getpid(), attempt, suffix);
        descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (descriptor_ >= 0)
            return;
        if (errno != EEXIST)
            break;
    }
    const int error = errno;
    path_.clear();
    throw Failure(cannotWriteIn(output, error));
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : output_(std::move(other.output_)), path_(std::exchange(other.path_, {})),
      descriptor_(std::exchange(other.descriptor_, -1))
{
}

TemporaryFile::~TemporaryFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (!path_.empty())
        ::unlink(path_.c_str());
}

void TemporaryFile::write(std::span<const std::uint8_t> bytes)
{
    if (const int error = writeAll(descriptor_, bytes); error != 0)
        throw Failure("cannot write " + output_.string() + ": " + systemError(error));
}

void TemporaryFile::read(std::uint64_t offset, std::span<std::uint8_t> bytes) const
{
    while (!bytes.empty()) {
        const ssize_t got = ::pread(descriptor_, bytes.data(), bytes.size(), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw Failure("cannot write " + output_.string() + ": its frames cannot be read back: " +
                          (got < 0 ? systemError(errno) : std::string("they are cut short")));
        bytes = bytes.subspan(std::size_t(got));
        offset += std::uint64_t(got);
    }
}

void TemporaryFile::place(const fs::path& target, bool overwrite)
{
    const int closed = ::close(std::exchange(descriptor_, -1));
    if (closed != 0)
        throw Failure("cannot write " + output_.string() + ": " + systemError(errno));
    if (const int error = moveWithoutReplacing(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), overwrite);
        error != 0) {
        if (error == EEXIST)
            throw Failure(target.string() + " appeared while rendering; use -y to overwrite it");
        throw Failure("cannot put " + target.string() + " in place: " + systemError(error));
    }
    path_.clear();
}

SequenceFolder::SequenceFolder(const fs::path& pattern, long long firstNumber) : pattern_(pattern)
{
    const fs::path first = pattern.parent_path() / sequenceFileName(pattern.filename().string(), firstNumber);
    int error = 0;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        path_ = first.parent_path() / renderTemporaryName(first, ::getpid(), attempt, framesSuffix);
        // Private until its frames move out, so nobody else can put a file
        // (or a link) in it.
        error = ::mkdir(path_.c_str(), 0700) == 0 ? 0 : errno;
        if (error != EEXIST)
            break;
    }
    if (error == 0) {
        descriptor_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor_ >= 0)
            return;
        error = errno;
        ::rmdir(path_.c_str());
    }
    path_.clear();
    throw Failure(cannotWriteIn(first, error));
}

SequenceFolder::~SequenceFolder()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    // A move that failed half-way keeps its journal for the next run.
    if (!path_.empty() && !leftForNextRun_)
        removeFolder(path_);
}

void SequenceFolder::writeFrame(long long number, std::span<const std::uint8_t> bytes)
{
    const std::string name = sequenceFileName(pattern_.filename().string(), number);
    const int file = ::openat(descriptor_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    int error = file >= 0 ? writeAll(file, bytes) : errno;
    if (file >= 0 && ::close(file) != 0 && error == 0)
        error = errno;
    if (error != 0)
        throw Failure("cannot write " + (pattern_.parent_path() / name).string() + ": " + systemError(error));
    names_.push_back(name);
}

void SequenceFolder::commit(bool overwrite)
{
    const Descriptor outputFolder(::open(folderOf(pattern_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!outputFolder)
        throw Failure(cannotWriteIn(pattern_, errno));
    Journal journal;
    journal.overwrite = overwrite;
    journal.pattern = pattern_.filename().string();
    for (const std::string& name : names_) {
        // What is in the way is found before anything moves, so that the
        // old sequence stays whole.
        struct stat there {};
        if (::fstatat(outputFolder.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(there.st_mode))
                throw Failure((pattern_.parent_path() / name).string() + " is a folder; nothing was written");
            if (!overwrite)
                throw Failure((pattern_.parent_path() / name).string() + " exists; use -y to overwrite it");
        }
        const std::optional<ino_t> inode = inodeAt(descriptor_, name);
        if (!inode)
            throw Failure("cannot put " + (pattern_.parent_path() / name).string() + " in place: it is gone");
        journal.frames.emplace_back(name, *inode);
    }
    // -y replaces the whole sequence: frames of an earlier, longer render
    // that this one did not write go.
    if (overwrite) {
        const std::set<std::string> written(names_.begin(), names_.end());
        for (const long long number : existingSequenceNumbers(pattern_)) {
            std::string name = sequenceFileName(journal.pattern, number);
            if (!written.contains(name))
                journal.stale.push_back(std::move(name));
        }
    }
    // The last moment a stop can still drop the output: once the journal
    // is there, the sequence is put in place, by this run or the next.
    checkStop();
    const std::string text = journalText(journal);
    {
        const Descriptor draft(
            ::openat(descriptor_, journalDraftName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        int error =
            draft ? writeAll(draft.get(), {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}) : errno;
        if (error == 0 && ::renameat(descriptor_, journalDraftName, descriptor_, journalName) != 0)
            error = errno;
        if (error != 0)
            throw Failure("cannot write " + pattern_.string() + ": " + systemError(error));
    }
    const Move move = moveSequence(descriptor_, outputFolder.get(), journal);
    if (move.undone)
        throw Failure((pattern_.parent_path() / move.frame).string() + " appeared while rendering; " +
                      "use -y to overwrite it");
    if (move.error != 0) {
        leftForNextRun_ = true;
        throw Failure("cannot put " + (pattern_.parent_path() / move.frame).string() +
                      " in place: " + systemError(move.error) + "; the next render to " + pattern_.string() +
                      " finishes putting the sequence in place");
    }
}

std::vector<fs::path> removeRenderLeftovers(const fs::path& output)
{
    std::vector<fs::path> removed;
    std::error_code error;
    for (const Leftover& leftover :
         leftoversIn(output.parent_path(), [&](std::string_view name) { return renderTemporaryOf(output, name); })) {
        // Links are removed, never followed; anything else of the name is
        // not a temporary of ours.
        bool gone = false;
        if (leftover.type == fs::file_type::symlink ||
            (leftover.type == fs::file_type::regular && leftover.suffix != framesSuffix))
            gone = fs::remove(leftover.path, error) && !error;
        else if (leftover.type == fs::file_type::directory && leftover.suffix == framesSuffix)
            gone = settleSequenceFolder(leftover.path, output);
        if (gone)
            removed.push_back(leftover.path);
    }
    return removed;
}

std::vector<fs::path> removeParameterFileLeftovers(const fs::path& file)
{
    std::vector<fs::path> removed;
    std::error_code error;
    for (const Leftover& leftover :
         leftoversIn(file.parent_path(), [&](std::string_view name) { return parameterFileTemporaryOf(file, name); }))
        if ((leftover.type == fs::file_type::regular || leftover.type == fs::file_type::symlink) &&
            fs::remove(leftover.path, error) && !error)
            removed.push_back(leftover.path);
    return removed;
}

} // namespace torvik::cli
