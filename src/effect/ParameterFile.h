#pragma once

// Parameter files (".tvk"): a whole key track with the frame count of the
// clip it was saved from, so that it can be loaded into a clip of any length
// with its keys rescaled. 13097 bytes: the magic "KOR Torvik Params" (17
// characters, no terminator), the saved frame count (int32), the track.

#include "KeyTrack.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace torvik {

inline constexpr std::string_view parameterFileMagic = "KOR Torvik Params";
inline constexpr std::string_view parameterFileExtension = ".tvk";
inline constexpr std::size_t parameterFileFrameCountOffset = 17;
inline constexpr std::size_t parameterFileTrackOffset = 21;
inline constexpr std::size_t parameterFileSize = parameterFileTrackOffset + KeyTrack::size;

enum class ParameterFileStatus {
    ok,
    createFailed,     // the file (or its temporary twin) could not be created
    writeFailed,      // writing or replacing it failed; any old file is untouched
    openFailed,       // the file could not be opened for reading
    notParameterFile, // its first 17 bytes are not the magic
    tooShort,         // the magic is there but the track is cut short
};

struct ParameterFileResult {
    ParameterFileStatus status = ParameterFileStatus::ok;
    std::string detail; // what went wrong and where, for a log or a console

    explicit operator bool() const { return status == ParameterFileStatus::ok; }
};

// The message box text and title a dialog shows for a failed result.
std::string_view messageText(ParameterFileStatus status);
std::string_view messageTitle(ParameterFileStatus status);

// A name of at least four characters whose fourth character from the end is
// not "." gets ".tvk" appended; any other name is kept as it is.
std::string completeParameterFileName(std::string name);

std::array<std::uint8_t, parameterFileSize> encodeParameterFile(const KeyTrack& track, std::int32_t frameCount);

// A file's track and frame count as they were saved, keys not rescaled.
struct SavedParameters {
    KeyTrack track{};
    std::int32_t frameCount = 0;
};

ParameterFileResult decodeSavedParameters(std::span<const std::uint8_t> file, SavedParameters& saved);

// Read a file's bytes into the track and fit its keys to a clip of
// frameCount frames (see rescaleTrack). On failure the track is unchanged.
ParameterFileResult decodeParameterFile(std::span<const std::uint8_t> file, std::int32_t frameCount, KeyTrack& track);

// Fit a track saved from a clip of savedFrameCount frames to one of
// frameCount: key frames scaled by frameCount / savedFrameCount and rounded
// (kept as they are when the saved count is 0 or less, which gives no
// scale), the dialog frame brought inside 0..frameCount, and the keys after
// the first one beyond frameCount dropped. Key 0 always stays.
void rescaleTrack(KeyTrack& track, std::int32_t savedFrameCount, std::int32_t frameCount);

// The file a write to path lands in: path itself, or, when path is a
// symbolic link (to a link...), the file it finally names, which need not
// exist yet.
std::filesystem::path writtenFile(const std::filesystem::path& path);

// Write the file so that it appears whole or not at all: the bytes go to a
// temporary file beside it, which then replaces it. A link is written
// through to its file, and a file that exists keeps its permissions.
ParameterFileResult saveParameterFile(const std::filesystem::path& path, const KeyTrack& track,
                                      std::int32_t frameCount);

// The file as it was saved; on failure saved is unchanged.
ParameterFileResult readParameterFile(const std::filesystem::path& path, SavedParameters& saved);

ParameterFileResult loadParameterFile(const std::filesystem::path& path, std::int32_t frameCount, KeyTrack& track);

} // namespace torvik
