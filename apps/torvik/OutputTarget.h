#pragma once

// What an output name asks for: its extension picks the format, and a
// name with a %d conversion (shot_%04d.png) asks for one PNG file a frame.

#include <filesystem>
#include <string>
#include <string_view>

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
};

// The target of an output name; a UsageError names what is wrong with it.
OutputTarget parseOutputTarget(const std::string& name);

bool keepsAlpha(OutputKind kind);

// The file name of frame `number` in a sequence: the pattern's one %d (with
// an optional zero-padded width, %04d) replaced, %% kept as one %. The
// pattern is never handed to a formatting function, so any other % in a
// user's name is refused by parseOutputTarget rather than interpreted.
std::string sequenceFileName(std::string_view pattern, long long number);

} // namespace torvik::cli
