// A key track of any 13076 bytes, then a run of key operations on it, as a
// settings dialog would make them on a damaged track. Every operation stays
// inside the record and keeps the promises the dialog relies on.

#include "effect/KeyTrack.h"
#include "effect/ParameterTable.h"
#include "support/FuzzCheck.h"
#include "support/FuzzInput.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

using namespace torvik;
using torvik::fuzz::anyParameters;
using torvik::fuzz::require;

namespace {

// The bytes of key 0, its frame and keyed values, which only storing into
// slot 0 may change. Compared as bytes, since a float may be NaN.
std::vector<std::uint8_t> keyZero(const KeyTrack& track)
{
    // Key 0's frame is the four bytes at keyFramesOffset; after them come the slot-0 bytes of each
    // parameter that is not keyed per clip, in table order.
    std::vector<std::uint8_t> bytes(track.bytes.begin() + KeyTrack::keyFramesOffset,
                                    track.bytes.begin() + KeyTrack::keyFramesOffset + 4);
    for (const ParameterInfo& row : parameterTable()) {
        if (row.keying == Keying::clip)
            continue;
        // A colour row has three channels, each at its own trackOffset; a real row is 4 bytes wide
        // and any other kind one byte. So a colour row that is not real adds 3 bytes, and a real
        // row adds 4.
        const int channels = row.kind == ParameterKind::colour ? 3 : 1;
        const int width = row.kind == ParameterKind::real ? 4 : 1;
        for (int c = 0; c < channels; ++c)
            bytes.insert(bytes.end(), track.bytes.begin() + row.trackOffset[std::size_t(c)],
                         track.bytes.begin() + row.trackOffset[std::size_t(c)] + width);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    KeyTrack track;
    // An input shorter than the track fills only the front of its bytes.
    std::copy_n(data, std::min(size, KeyTrack::size), track.bytes.begin());
    // With no bytes after the track there are no operations to run, so an input of exactly the
    // track's size stops here too.
    if (size <= KeyTrack::size)
        return 0;
    FuzzedDataProvider input(data + KeyTrack::size, size - KeyTrack::size);

    // Shared by every operation: evaluateAt and readKey write into it, and whatever they leave
    // carries over to later steps.
    FilterParameters parameters;
    while (input.remaining_bytes() > 0) {
        // Every step takes a frame first, even in the cases that ignore it.
        const std::int32_t frame = input.ConsumeIntegral<std::int32_t>();
        // Both are taken before the operation, so each case can compare the result with the track
        // as it was.
        const KeyTrack before = track;
        const auto zero = keyZero(track);
        // Eleven operations, 0 to 10 inclusive, each chosen with the same weight.
        switch (input.ConsumeIntegralInRange(0, 10)) {
        case 0:
            evaluateAt(frame, track, parameters);
            require(track == before, "evaluating reads only");
            break;
        case 1: {
            const FilterParameters values = anyParameters(input);
            setKey(track, frame, values);
            require(track.usedKeys() >= before.usedKeys() && track.usedKeys() <= before.usedKeys() + 1,
                    "setting a key adds at most one");
            // When the track was already at maxKeys, every byte must be unchanged, not only the
            // count.
            if (before.usedKeys() >= KeyTrack::maxKeys)
                require(track == before, "a full track is left as it is");
            break;
        }
        case 2:
            removeKey(track, frame);
            require(track.usedKeys() >= 1, "a key always remains");
            require(track.usedKeys() == before.usedKeys() || track.usedKeys() == before.usedKeys() - 1,
                    "removing takes at most one key");
            // Removal may shift later keys, but the bytes of key 0 must be untouched, whatever
            // frame is asked for.
            require(keyZero(track) == zero, "key 0 stays");
            require(!hasKey(before, frame) || track.usedKeys() == before.usedKeys() - 1,
                    "a key that is there is removed");
            break;
        case 3:
            // Key 0 is never reported as a key at frame 0, so hasKey covers only the keys that can
            // be removed.
            require(!hasKey(track, 0), "frame 0 holds no removable key");
            if (hasKey(track, frame)) {
                bool inUse = false;
                // Starts at 1, so key 0's frame is not counted as a match.
                for (int i = 1; i < track.usedKeys(); ++i)
                    inUse = inUse || track.keyFrame(i) == frame;
                require(inUse, "a removable key is one of the keys in use");
            }
            break;
        case 4: {
            // With no key before frame, previousKey may answer frame itself, which the check below
            // allows; nextKey has no such way out.
            const std::int32_t previous = previousKey(track, frame);
            const std::int32_t next = nextKey(track, frame);
            bool previousIsKey = false;
            bool nextIsKey = false;
            for (int i = 0; i < track.usedKeys(); ++i) {
                previousIsKey = previousIsKey || track.keyFrame(i) == previous;
                nextIsKey = nextIsKey || track.keyFrame(i) == next;
            }
            require((previousIsKey || previous == frame) && nextIsKey, "moves land on keys");
            break;
        }
        case 5:
            releaseDialogFrame(track);
            require(track.dialogFrame() <= 0, "a released frame is not positive");
            break;
        case 6:
            removeAllKeys(track);
            require(track.usedKeys() == 1 && keyZero(track) == zero, "only key 0 remains, as it was");
            break;
        case 7: {
            // Any int, negative or past usedKeys, so readKey is handed slots outside the keys in
            // use.
            const int slot = input.ConsumeIntegral<int>();
            readKey(track, slot, parameters);
            break;
        }
        case 8: {
            const int slot = input.ConsumeIntegral<int>();
            const auto table = parameterTable();
            const ParameterInfo& row = table[input.ConsumeIntegralInRange<std::size_t>(0, table.size() - 1)];
            // May write into any slot, but must not change how many keys there are.
            storeValue(track, slot, row, anyParameters(input));
            require(track.keyCount() == before.keyCount(), "storing a value keeps the keys");
            break;
        }
        case 9:
            // Not checked: any frame, negative included, becomes the dialog frame that later steps
            // work from.
            track.setDialogFrame(frame);
            break;
        case 10: {
            // Zero-filled, so anything loadTrack reads from it was written by saveTrack.
            std::array<std::uint8_t, KeyTrack::size> block{};
            saveTrack(track, block);
            KeyTrack copy;
            loadTrack(block, copy);
            require(copy == track, "a settings block holds the whole track");
            break;
        }
        }
    }
    return 0;
}
