/*
 * Serves a clip's frames by number, at whatever size is asked, to a C callback. The constructor
 * learns the frame count once; frame() decodes forward with one decoder and keeps decoded frames
 * in a map until about 512 MB is held. deliver() copies the frame it returns into the caller's
 * pixel map.
 */
#include "SourceFrames.h"

#include "Errors.h"

#include <algorithm>
#include <cstring>

namespace torvik::cli {
namespace {

// Enough for a long clip at preview size (a 300 × 225 frame is 270 KB).
constexpr std::size_t keptLimit = std::size_t(512) << 20;

} // namespace

SourceFrames::SourceFrames(std::filesystem::path input) : input_(std::move(input))
{
    MediaInput probe(input_);
    still_ = probe.isStill();
    frameRate_ = probe.frameRate();
    frames_ = still_ ? 1 : probe.frameCountHint();
    // A hint of zero or less means the file did not say, so the frames are counted by reading it.
    if (frames_ <= 0)
        frames_ = MediaInput::countFrames(input_);
    if (frames_ <= 0)
        throw Failure(input_.string() + ": cannot tell how many frames it holds");
}

const Frame* SourceFrames::frame(std::int64_t number, int width, int height)
{
    // Numbers outside the clip take its nearest end: -3 gives frame 0, and frames_ + 5 the last.
    number = std::clamp<std::int64_t>(number, 0, frames_ - 1);
    // Kept frames and the decoder are scaled to the old size, so a new size drops them all.
    if (size_ != std::pair{width, height}) {
        kept_.clear();
        keptBytes_ = 0;
        decoder_.reset();
        size_ = {width, height};
    }
    if (const auto found = kept_.find(number); found != kept_.end())
        return &found->second;
    // Decoding only runs forward: a frame behind the decoder that was not kept means reading again
    // from frame 0.
    if (decoder_ == nullptr || number < next_) {
        decoder_ = std::make_unique<MediaInput>(input_, width, height);
        next_ = 0;
    }
    for (;;) {
        std::optional<Frame> decoded = decoder_->read();
        if (!decoded) {
            // The clip ended early: its last frame stands for the rest.
            frames_ = std::max<std::int64_t>(next_, 1);
            return kept_.empty() ? nullptr : &std::prev(kept_.end())->second;
        }
        const std::int64_t at = next_++;
        // Past the limit, frames on the way are dropped, but the asked-for one is always kept.
        if (at == number || keptBytes_ < keptLimit) {
            keptBytes_ += decoded->pixels.size();
            Frame& kept = kept_.insert_or_assign(at, std::move(*decoded)).first->second;
            if (at == number)
                return &kept;
        }
    }
}

void SourceFrames::deliver(std::int32_t number, PixelMap** map, std::int32_t* bounds, void* data)
{
    // A C callback: nothing may escape it.
    try {
        if (map == nullptr || *map == nullptr || (*map)->pixels == nullptr || bounds == nullptr || data == nullptr)
            return;
        const int width = bounds[2] - bounds[0];
        const int height = bounds[3] - bounds[1];
        if (width <= 0 || height <= 0)
            return;
        const Frame* frame = static_cast<SourceFrames*>(data)->frame(number, width, height);
        // A frame of another size, such as one kept from before an early end, leaves the map as it
        // was.
        if (frame == nullptr || frame->width != width || frame->height != height)
            return;
        std::memcpy((*map)->pixels, frame->pixels.data(), frame->pixels.size());
    } catch (...) {
    }
}

} // namespace torvik::cli
