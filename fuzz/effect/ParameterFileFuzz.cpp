// Any bytes as a ".tvk" file: either refused with a reason, leaving the
// caller's track alone, or read exactly as they are and fitted to clips of
// any length, from memory and from a file alike.

#include "effect/ParameterFile.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace torvik;
using torvik::fuzz::MemoryFile;
using torvik::fuzz::require;

namespace {

// Each byte is set from its index, i * 7 + 3 cut to 8 bits: byte 0 is 3, byte 1 is 10, byte 40 is
// 283 - 256 = 27. A refused decode that wrote zeros or anything else can then be told apart.
KeyTrack patternTrack()
{
    KeyTrack track;
    for (std::size_t i = 0; i < track.bytes.size(); ++i)
        track.bytes[i] = std::uint8_t(i * 7 + 3);
    return track;
}

void checkFitted(const KeyTrack& track, const SavedParameters& saved, std::int32_t frameCount)
{
    require(track.usedKeys() <= saved.track.usedKeys(), "fitting never adds keys");
    // For a negative frameCount the bound is 0, so the dialog frame must then be exactly 0.
    require(track.dialogFrame() >= 0 && track.dialogFrame() <= std::max(frameCount, 0),
            "the dialog frame lies inside the clip");
    for (int j = 1; j < track.usedKeys(); ++j)
        require(track.keyFrame(j) <= frameCount, "no key but key 0 lies beyond the clip");
    FilterParameters parameters;
    // Nothing is checked about the results; each extreme frame only has to evaluate without fault.
    for (const std::int32_t frame : {std::numeric_limits<std::int32_t>::min(), -1, 0, frameCount / 2, frameCount,
                                     std::numeric_limits<std::int32_t>::max()})
        evaluateAt(frame, track, parameters);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);

    SavedParameters saved;
    const ParameterFileResult result = decodeSavedParameters(file, saved);
    if (result) {
        const auto encoded = encodeParameterFile(saved.track, saved.frameCount);
        // Compares only as many bytes as were encoded, so trailing bytes after the file are free.
        require(std::equal(encoded.begin(), encoded.end(), file.begin()), "a file reads back byte for byte");
    } else {
        require(result.status == ParameterFileStatus::notParameterFile ||
                    result.status == ParameterFileStatus::tooShort,
                "bytes are refused as no parameter file or a short one");
        require(!result.detail.empty() && !messageText(result.status).empty(), "a refusal says why");
    }

    // Clip lengths from the bytes beyond the file, when there are any, and
    // the ends of the range.
    std::vector<std::int32_t> frameCounts{std::numeric_limits<std::int32_t>::min(), -1, 0, 1, 100,
                                          std::numeric_limits<std::int32_t>::max()};
    // Reads little-endian 4-byte words after the file, at most six, since the list starts with six
    // and stops at twelve. Bytes 01 00 00 80 give 0x80000001, which is -2147483647 as an int32.
    for (std::size_t at = parameterFileSize; at + 4 <= size && frameCounts.size() < 12; at += 4)
        frameCounts.push_back(std::int32_t(std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                                           std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24));
    for (const std::int32_t frameCount : frameCounts) {
        KeyTrack track = patternTrack();
        const ParameterFileResult fitted = decodeParameterFile(file, frameCount, track);
        // The frame count must not change whether a file is taken or refused.
        require(fitted.status == result.status, "decoding agrees with reading as saved");
        if (fitted)
            checkFitted(track, saved, frameCount);
        else
            require(track == patternTrack(), "a refused file leaves the track as it was");
    }

    // The same bytes from a file, where only the first of them count.
    static const MemoryFile scratch;
    // The scratch file is kept across runs and rewritten with each input.
    scratch.hold(file);
    KeyTrack loaded = patternTrack();
    const ParameterFileResult fromDisk = loadParameterFile(scratch.path, 100, loaded);
    require(fromDisk.status == result.status, "a file reads as the same bytes in memory");
    KeyTrack decoded = patternTrack();
    // Its status is ignored: on refusal both tracks should still hold the pattern, on success the
    // same fitted track.
    decodeParameterFile(file, 100, decoded);
    require(loaded == decoded, "a file gives the same track");
    return 0;
}
