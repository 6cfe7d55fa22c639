/*
 * Reads what a media file says about itself through its own demuxer and writes it into an output
 * container before that container's header. readMetadata opens the file, picks the best video
 * stream, and keeps only the tags that describesMaking does not reject. It also keeps the first
 * timecode it finds, the display matrix and the field order. writeMetadata copies these into the
 * output, writes the display matrix only for MP4 and MOV, and returns a sentence for each property
 * the chosen format cannot hold. timecodeAfter, rotationOf and turnText work on the gathered
 * values alone.
 */
#include "MediaMetadata.h"

#include "MediaInput.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/timecode.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace torvik::cli {
namespace {

// FFmpeg 6.1 moved a stream's side data into its codec parameters.
#if LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(60, 31, 102)
const std::uint8_t* displayMatrixOf(const AVStream& stream)
{
    const AVPacketSideData* data = av_packet_side_data_get(
        stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    // The matrix is nine 32-bit values, 36 bytes. A shorter entry counts as absent, so the memcpy
    // in readMetadata never reads past its end.
    return data != nullptr && data->size >= 36 ? data->data : nullptr;
}

std::uint8_t* newDisplayMatrix(AVStream& stream)
{
    // Adds a 36-byte entry to the stream's codec parameters. A null result means it could not be
    // made, and writeMetadata then writes no turn.
    AVPacketSideData* data = av_packet_side_data_new(
        &stream.codecpar->coded_side_data, &stream.codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX, 36, 0);
    return data != nullptr ? data->data : nullptr;
}
#else
const std::uint8_t* displayMatrixOf(const AVStream& stream)
{
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // The same 36-byte check as above; a stream without the entry leaves size at 0 and gives null.
    return size >= 36 ? data : nullptr;
}

std::uint8_t* newDisplayMatrix(AVStream& stream)
{
    return av_stream_new_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, 36);
}
#endif

bool startsWith(std::string_view text, std::string_view start)
{
    // Only `text` is lowered, so `start` must be written in lower case: startsWith("BPS-eng",
    // "bps-") holds, but a capital in `start` could never match.
    return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Tags of the old file's making: its encoder, brands and track handlers,
// the durations, sizes and rates that Matroska tools write per stream, and
// those this program writes itself (the timecode, moved on to the first
// frame rendered).
bool describesMaking(std::string_view key)
{
    static constexpr std::string_view making[] = {"encoder",
                                                  "duration",
                                                  "major_brand",
                                                  "minor_version",
                                                  "compatible_brands",
                                                  "vendor_id",
                                                  "handler_name",
                                                  "timecode",
                                                  "rotate",
                                                  "alpha_mode",
                                                  "bps",
                                                  "number_of_frames",
                                                  "number_of_bytes",
                                                  "_statistics_tags",
                                                  "_statistics_writing_app",
                                                  "_statistics_writing_date_utc"};
    // Requiring equal sizes makes the prefix test an exact, case-insensitive match: "Encoder" is
    // dropped, while "encoder_options" is kept.
    for (const std::string_view name : making)
        if (key.size() == name.size() && startsWith(key, name))
            return true;
    // BPS-eng and the like.
    return startsWith(key, "bps-") || startsWith(key, "duration-") || startsWith(key, "number_of_");
}

} // namespace

Tags descriptiveTags(const AVDictionary* tags)
{
    Tags kept;
    const AVDictionaryEntry* entry = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // walks on from it. A null dictionary yields no entries.
    while ((entry = av_dict_get(tags, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr)
        if (!describesMaking(entry->key))
            kept.emplace_back(entry->key, entry->value);
    return kept;
}

void setTags(AVDictionary** to, const Tags& tags)
{
    for (const auto& [key, value] : tags)
        av_dict_set(to, key.c_str(), value.c_str(), 0);
}

bool interlaced(AVFieldOrder order) { return order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE; }

MediaMetadata readMetadata(const std::filesystem::path& path)
{
    MediaMetadata metadata;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "pattern_type", "none", 0);
    int opened = 0;
    InputContext format = openInputFile(path, options, opened);
    av_dict_free(&options);
    // A file that cannot be opened or probed, or that has no video stream, gives empty metadata
    // rather than an error.
    if (opened < 0 || avformat_find_stream_info(format.get(), nullptr) < 0)
        return metadata;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return metadata;
    const AVStream& video = *format->streams[index];
    metadata.formatTags = descriptiveTags(format->metadata);
    metadata.videoTags = descriptiveTags(video.metadata);
    // The video's own, else the file's, else a timecode track's.
    const AVDictionaryEntry* timecode = av_dict_get(video.metadata, "timecode", nullptr, 0);
    if (timecode == nullptr)
        timecode = av_dict_get(format->metadata, "timecode", nullptr, 0);
    // Walks every stream, data streams included, and stops at the first that holds a timecode, so
    // a timecode track is found when neither the video nor the file has one.
    for (unsigned i = 0; timecode == nullptr && i < format->nb_streams; ++i)
        timecode = av_dict_get(format->streams[i]->metadata, "timecode", nullptr, 0);
    if (timecode != nullptr)
        metadata.timecode = timecode->value;
    if (const std::uint8_t* matrix = displayMatrixOf(video)) {
        std::array<std::int32_t, 9> values{};
        // The 36 bytes fill the nine values exactly, in the layout the libavutil display functions
        // read.
        std::memcpy(values.data(), matrix, sizeof values);
        metadata.displayMatrix = values;
    }
    metadata.fieldOrder = video.codecpar->field_order;
    return metadata;
}

std::string timecodeAfter(const std::string& timecode, AVRational rate, std::int64_t frames)
{
    AVTimecode parsed{};
    // Anything that does not parse, or a count of zero, comes back unchanged. For example,
    // "01:00:00:00" at 25/1 after 50 frames becomes "01:00:02:00".
    if (timecode.empty() || frames == 0 || av_timecode_init_from_string(&parsed, rate, timecode.c_str(), nullptr) < 0)
        return timecode;
    char text[AV_TIMECODE_STR_SIZE] = {};
    // Counts beyond int's range are clamped rather than wrapped.
    av_timecode_make_string(&parsed, text, int(std::min<std::int64_t>(frames, std::numeric_limits<int>::max())));
    return text;
}

double rotationOf(const MediaMetadata& metadata)
{
    if (!metadata.displayMatrix)
        return 0;
    const double degrees = av_display_rotation_get(metadata.displayMatrix->data());
    // A matrix that is not a rotation gives NaN, which is treated as no turn.
    return std::isnan(degrees) ? 0 : degrees;
}

std::string turnText(const MediaMetadata& metadata)
{
    // The matrix turns counter-clockwise; a phone held upright says -90.
    const double degrees = rotationOf(metadata);
    // The magnitude is rounded and the sign picks the direction: -90 gives "turned 90° clockwise"
    // and 90 gives "turned 90° counter-clockwise".
    return "turned " + std::to_string(std::lround(std::abs(degrees))) + "° " +
           (degrees < 0 ? "clockwise" : "counter-clockwise");
}

std::vector<std::string> writeMetadata(const MediaMetadata& metadata, OutputKind kind, AVFormatContext* container,
                                       AVStream* video)
{
    std::vector<std::string> dropped;
    setTags(&container->metadata, metadata.formatTags);
    setTags(&video->metadata, metadata.videoTags);
    // The file's timecode: Matroska keeps it as a tag, MP4 and QuickTime in
    // a timecode track.
    if (!metadata.timecode.empty())
        av_dict_set(&container->metadata, "timecode", metadata.timecode.c_str(), 0);
    // A matrix that turns by 0° is not carried over and raises no warning.
    if (metadata.displayMatrix && rotationOf(metadata) != 0) {
        if (kind == OutputKind::mp4 || kind == OutputKind::mov) {
            // If the entry cannot be made, the turn is left out with no warning.
            if (std::uint8_t* matrix = newDisplayMatrix(*video))
                std::memcpy(matrix, metadata.displayMatrix->data(), 36);
        } else {
            dropped.push_back("the input is shown " + turnText(metadata) +
                              ", which this format cannot say: its frames are written as stored, and play turned " +
                              "(.mp4 and .mov keep the turn)");
        }
    }
    if (interlaced(metadata.fieldOrder)) {
        // The order is set on the stream whatever the format; for WebM and GIF the warning below
        // is added as well.
        video->codecpar->field_order = metadata.fieldOrder;
        // WebM has no field order, and a GIF no fields.
        if (kind == OutputKind::webm || kind == OutputKind::gif)
            dropped.push_back(std::string("the input is interlaced (") +
                              (metadata.fieldOrder == AV_FIELD_TT || metadata.fieldOrder == AV_FIELD_TB
                                   ? "top field first"
                                   : "bottom field first") +
                              "), which this format cannot say: it is written as progressive");
    }
    // Empty when the container keeps everything it was given.
    return dropped;
}

} // namespace torvik::cli
