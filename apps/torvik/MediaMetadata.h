#pragma once

// What a media file says about itself besides its pictures and sound, kept
// in the output: its title and other tags, its video stream's language and
// name, the timecode of its first frame, how its picture is turned for
// display (a phone's 90°) and the order of its fields.

#include "Ffmpeg.h"
#include "OutputTarget.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace torvik::cli {

using Tags = std::vector<std::pair<std::string, std::string>>;

struct MediaMetadata {
    Tags formatTags;
    Tags videoTags;
    // Of the first frame, as the file writes it ("01:00:00:00"); empty
    // when it has none.
    std::string timecode;
    // The display matrix, as the FFmpeg libraries keep it.
    std::optional<std::array<std::int32_t, 9>> displayMatrix;
    AVFieldOrder fieldOrder = AV_FIELD_UNKNOWN;
};

// What the file says; nothing where it cannot be read as media.
MediaMetadata readMetadata(const std::filesystem::path& path);

// The timecode `frames` frames after `timecode`, counted at `rate`; the
// same text where it is not one.
std::string timecodeAfter(const std::string& timecode, AVRational rate, std::int64_t frames);

// The tags of a dictionary that describe the content (title, language,
// artist, ...), without those that describe how the old file was made
// (encoder, durations, statistics, brands), which the new one writes
// itself.
Tags descriptiveTags(const AVDictionary* tags);
void setTags(AVDictionary** to, const Tags& tags);

// Whether a field order is one of an interlaced picture.
bool interlaced(AVFieldOrder order);

// The degrees a display matrix turns the picture (counter-clockwise), 0
// when it has none.
double rotationOf(const MediaMetadata& metadata);
// "turned 90° clockwise".
std::string turnText(const MediaMetadata& metadata);

// Writes the metadata into an output container and its video stream,
// before its header; returns what the container cannot hold, for a
// warning.
std::vector<std::string> writeMetadata(const MediaMetadata& metadata, OutputKind kind, AVFormatContext* container,
                                       AVStream* video);

} // namespace torvik::cli
