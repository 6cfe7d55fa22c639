/*
 * Saves and loads parameter files: a header with a frame count, then the key track record. Saving
 * writes the encoded bytes to a newly created temporary file, then syncs it and renames it over
 * the link-resolved target. Loading accepts only a regular file, reads at most parameterFileSize
 * bytes, checks the magic and length, and fitToClip rescales the keys to the current clip. Each
 * result carries a status and a detail text for the dialog.
 */
#include "ParameterFile.h"

#include "ByteOrder.h"
#include "TemporaryNames.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace torvik {
namespace {

std::string describe(const std::filesystem::path& path, std::string_view what, int error)
{
    std::string text = path.string();
    text += ": ";
    text += what;
    if (error != 0) {
        text += ": ";
        text += std::strerror(error);
    }
    return text;
}

ParameterFileResult failure(ParameterFileStatus status, std::string detail) { return {status, std::move(detail)}; }

// A key frame scaled to the new clip, rounded half up; damaged frames may
// scale past int32, so the result is held to its range.
std::int32_t scaledFrame(std::int32_t frame, double scale)
{
    // With a saved count of 60 and a clip of 90 the scale is 1.5: frame 30 gives 45.5, truncated
    // to 45, and frame 31 gives 47.
    const double scaled = double(frame) * scale + 0.5;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Clamped as a double first, since converting a double outside int32's range to int32 is
    // undefined.
    return std::int32_t(std::clamp(scaled, lowest, highest));
}

// Closes a descriptor and removes the temporary file unless it was kept.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target)
    {
        // One counter for every save in the process, atomic so concurrent saves draw different
        // names.
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            path_ = parameterFileTemporary(target, ::getpid(), counter++);
            // O_EXCL makes open fail rather than reuse an existing name; the 0666 mode is reduced
            // by the umask.
            descriptor_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            error_ = descriptor_ < 0 ? errno : 0;
            // Only a name clash tries another name, up to 100 times; any other failure stops at
            // once with its errno kept.
            if (error_ != EEXIST)
                break;
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        close();
        // The temporary is deleted unless replace succeeded, so a failed save removes it.
        if (!kept_)
            ::unlink(path_.c_str());
    }

    bool isOpen() const { return descriptor_ >= 0; }

    void keepMode(mode_t mode) { ::fchmod(descriptor_, mode); }
    int error() const { return error_; }

    bool write(std::span<const std::uint8_t> bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            // Interrupted writes are retried, short writes go on with the rest, and a write of 0
            // bytes counts as EIO.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                error_ = written < 0 ? errno : EIO;
                return false;
            }
            bytes = bytes.subspan(std::size_t(written));
        }
        return true;
    }

    // Flush to disk and put the file in the target's place.
    bool replace(const std::filesystem::path& target)
    {
        // Synced before closing and closed before renaming, so the data is on disk before the
        // target's name points at it; on any failure kept_ stays false.
        if (::fsync(descriptor_) != 0 || !close() || ::rename(path_.c_str(), target.c_str()) != 0) {
            error_ = errno;
            return false;
        }
        kept_ = true;
        return true;
    }

  private:
    bool close()
    {
        if (descriptor_ < 0)
            return true;
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        return result == 0;
    }

    std::filesystem::path path_;
    int descriptor_ = -1;
    int error_ = 0;
    bool kept_ = false;
};

} // namespace

std::string_view messageText(ParameterFileStatus status)
{
    switch (status) {
    case ParameterFileStatus::ok:
        return "";
    case ParameterFileStatus::createFailed:
        return "Create File Error";
    case ParameterFileStatus::writeFailed:
        return "Write File Error";
    case ParameterFileStatus::openFailed:
        return "Open File Error";
    case ParameterFileStatus::notParameterFile:
        return "The File is't Torvik Param";
    case ParameterFileStatus::tooShort:
        return "The File is too short to be Torvik Param";
    }
    return "";
}

std::string_view messageTitle(ParameterFileStatus status)
{
    switch (status) {
    case ParameterFileStatus::ok:
        return "";
    case ParameterFileStatus::createFailed:
    case ParameterFileStatus::writeFailed:
        return "Save As";
    case ParameterFileStatus::openFailed:
        return "Open As";
    case ParameterFileStatus::notParameterFile:
    case ParameterFileStatus::tooShort:
        return "Opa";
    }
    return "";
}

std::string completeParameterFileName(std::string name)
{
    // The extension is added unless the fourth-last character is a dot; a name of fewer than four
    // characters is returned unchanged.
    if (name.size() >= 4 && name[name.size() - 4] != '.')
        name += parameterFileExtension;
    return name;
}

std::array<std::uint8_t, parameterFileSize> encodeParameterFile(const KeyTrack& track, std::int32_t frameCount)
{
    std::array<std::uint8_t, parameterFileSize> file{};
    std::copy(parameterFileMagic.begin(), parameterFileMagic.end(), file.begin());
    writeI32(file, parameterFileFrameCountOffset, frameCount);
    std::copy(track.bytes.begin(), track.bytes.end(), file.begin() + parameterFileTrackOffset);
    return file;
}

void rescaleTrack(KeyTrack& track, std::int32_t savedFrameCount, std::int32_t frameCount)
{
    const int used = track.usedKeys();
    // A saved count of 0 or less leaves the frames as they are, with no division by it.
    if (savedFrameCount > 0) {
        const double scale = double(frameCount) / double(savedFrameCount);
        for (int j = 0; j < used; ++j)
            track.setKeyFrame(j, scaledFrame(track.keyFrame(j), scale));
    }
    // The dialog frame is held to 0..frameCount, so a negated frame from a closed dialog becomes
    // 0; a negative clip length counts as 0.
    track.setDialogFrame(std::clamp(track.dialogFrame(), 0, std::max(frameCount, 0)));
    // Slot 0 always stays; the first later key past the clip's end cuts the count there, so keys
    // at 0, 40, 80 in a 60-frame clip leave 2.
    for (int j = 1; j < used; ++j) {
        if (track.keyFrame(j) > frameCount) {
            track.setKeyCount(j);
            break;
        }
    }
}

ParameterFileResult decodeSavedParameters(std::span<const std::uint8_t> file, SavedParameters& saved)
{
    const auto magic = std::as_bytes(std::span(parameterFileMagic));
    // The magic is checked before the length, so a short file that starts wrongly is reported as
    // not a parameter file.
    if (file.size() < magic.size() || !std::equal(magic.begin(), magic.end(), std::as_bytes(file).begin()))
        return failure(ParameterFileStatus::notParameterFile, "it does not start with \"KOR Torvik Params\"");
    if (file.size() < parameterFileSize)
        return failure(ParameterFileStatus::tooShort, "it holds " + std::to_string(file.size()) + " of the " +
                                                          std::to_string(parameterFileSize) + " bytes");
    saved.frameCount = readI32(file, parameterFileFrameCountOffset);
    std::copy_n(file.begin() + parameterFileTrackOffset, KeyTrack::size, saved.track.bytes.begin());
    return {};
}

namespace {

// A file read as saved, fitted to a clip of frameCount frames; on failure
// the track is left alone.
ParameterFileResult fitToClip(ParameterFileResult result, const SavedParameters& saved, std::int32_t frameCount,
                              KeyTrack& track)
{
    if (result) {
        track = saved.track;
        rescaleTrack(track, saved.frameCount, frameCount);
    }
    return result;
}

} // namespace

ParameterFileResult decodeParameterFile(std::span<const std::uint8_t> file, std::int32_t frameCount, KeyTrack& track)
{
    SavedParameters saved;
    return fitToClip(decodeSavedParameters(file, saved), saved, frameCount, track);
}

std::filesystem::path writtenFile(const std::filesystem::path& path)
{
    // As many links as the system itself follows.
    std::filesystem::path file = path;
    for (int hop = 0; hop < 40; ++hop) {
        // Stops at the first path that is not a link or whose link cannot be read; a relative
        // target is taken from the link's directory.
        std::error_code error;
        if (!std::filesystem::is_symlink(file, error))
            break;
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error)
            break;
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return file;
}

ParameterFileResult saveParameterFile(const std::filesystem::path& path, const KeyTrack& track, std::int32_t frameCount)
{
    // Writing to the link's final target replaces that file and leaves the link in place.
    const std::filesystem::path target = writtenFile(path);
    TemporaryFile file(target);
    if (!file.isOpen())
        return failure(ParameterFileStatus::createFailed, describe(path, "cannot create the file", file.error()));
    // Replacing a file must not widen (or narrow) who may read it.
    struct stat existing {};
    // Only an existing regular file passes on its permission bits; otherwise the temporary keeps
    // the mode open gave it.
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        file.keepMode(existing.st_mode & 07777);
    if (!file.write(encodeParameterFile(track, frameCount)) || !file.replace(target))
        return failure(ParameterFileStatus::writeFailed, describe(path, "cannot write the file", file.error()));
    return {};
}

ParameterFileResult readParameterFile(const std::filesystem::path& path, SavedParameters& saved)
{
    // Opened without waiting, so that a FIFO or a device named as a
    // parameter file is refused instead of blocking its reader (a host's
    // render thread, a command that only a kill would end).
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return failure(ParameterFileStatus::openFailed, describe(path, "cannot open the file", errno));
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return failure(ParameterFileStatus::openFailed, path.string() + ": not a regular file");
    }
    // Only the file's first bytes matter, however long it is.
    std::array<std::uint8_t, parameterFileSize> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = ::read(descriptor, bytes.data() + got, bytes.size() - got);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0) {
            const int error = errno;
            ::close(descriptor);
            return failure(ParameterFileStatus::openFailed, describe(path, "cannot read the file", error));
        }
        if (read == 0)
            break;
        got += std::size_t(read);
    }
    ::close(descriptor);
    // Only the bytes read are passed, so a short file reports its real size as tooShort.
    ParameterFileResult result = decodeSavedParameters(std::span(bytes).first(got), saved);
    if (!result)
        result.detail = path.string() + ": " + result.detail;
    return result;
}

ParameterFileResult loadParameterFile(const std::filesystem::path& path, std::int32_t frameCount, KeyTrack& track)
{
    SavedParameters saved;
    return fitToClip(readParameterFile(path, saved), saved, frameCount, track);
}

} // namespace torvik
