#pragma once

// What an output name asks for: its extension picks the format, and a
// name with a %d conversion (shot_%04d.png) asks for one PNG file a frame.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvik::cli {

enum class OutputKind {
    mov,         // ProRes 4444 with alpha
    webm,        // VP9 with alpha
    mkv,         // lossless FFV1 with alpha
    mp4,         // H.264, no alpha
    gif,         // no alpha
    png,         // one RGBA picture: the last frame rendered
    pngSequence, // one RGBA picture a frame
};

struct OutputTarget {
    std::filesystem::path path;
    OutputKind kind = OutputKind::png;
    // The encoder, where the format has a choice; empty for its first.
    std::string codec;
};

// The target of an output name, with an encoder by name (--codec) or the
// format's own; a UsageError names what is wrong with either.
OutputTarget parseOutputTarget(const std::string& name, const std::string& codec = {});

// An encoder a format can hold, with the pixel format it is fed, and the
// one it is fed for a picture deeper than 8 bits (AV_PIX_FMT_NONE where it
// is written at 8 bits whatever the picture's depth).
struct CodecChoice {
    const char* codec;
    int pixelFormat; // an AVPixelFormat
    bool alpha;
    bool lossless;
    int deepPixelFormat = -1;
    int deepBits = 8; // bits a channel written from a deep picture
};

// All that is known of an output format: the extension that picks it, the
// encoders of its picture, and how it carries the input's sound and
// subtitles.
struct OutputFormat {
    OutputKind kind;
    // Lower case; a sequence's is its files'.
    std::string_view extension;
    // The first is the default.
    std::span<const CodecChoice> codecs;
    // The encoders for sound that cannot be copied as it is, the first the
    // libraries have; none for a format that carries no sound.
    std::span<const char* const> audioEncoders;
    // The text format its subtitles are kept in, for text subtitles of
    // another codec; AV_CODEC_ID_NONE for a format that carries none.
    int textSubtitles; // an AVCodecID
};

const OutputFormat& outputFormat(OutputKind kind);

// The target's encoder: its --codec, or the first its format lists.
const CodecChoice& codecOf(const OutputTarget& target);

// The encoders each format can hold, first the one it uses by default.
std::string codecList(OutputKind kind);

bool keepsAlpha(const OutputTarget& target);

// Where a picture deeper than the target's encoder keeps would keep its
// depth: the format's other encoders that do, else the formats that do
// ("--codec libx265 keeps up to 10 bits").
std::string deeperChoices(const OutputTarget& target);

// The file name of frame `number` in a sequence: the pattern's one %d (with
// an optional zero-padded width, %04d) replaced, %% kept as one %. The
// pattern is never handed to a formatting function, so any other % in a
// user's name is refused by parseOutputTarget rather than interpreted.
std::string sequenceFileName(std::string_view pattern, long long number);

// The number a file name stands for in a pattern (both without folders):
// the one whose sequenceFileName is exactly that name.
std::optional<long long> sequenceNumberOf(std::string_view pattern, std::string_view fileName);

// The numbers of the files of a pattern (with its folder) that exist, in
// increasing order.
std::vector<long long> existingSequenceNumbers(const std::filesystem::path& pattern);

} // namespace torvik::cli
