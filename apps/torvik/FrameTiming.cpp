/*
 * Measures a clip's video span from its packets alone, turns that span into a frame count at a
 * constant rate, and resamples decoded frames to that rate. ConformedFrames::next keeps two frames
 * from a MediaInput: the one being shown and the next one read. For each moment of the rate it
 * advances while the next frame's time is at or before the moment. Along the way it counts frames
 * it passed over without showing and moments that show the same frame again.
 */
#include "FrameTiming.h"

#include "Interruption.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvik::cli {

VideoSpan videoSpan(const std::filesystem::path& path)
{
    AVDictionary* options = nullptr;
    // With no pattern, a name containing % opens as that one file.
    av_dict_set(&options, "pattern_type", "none", 0);
    int opened = 0;
    InputContext format = openInputFile(path, options, opened);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(format.get(), nullptr) < 0)
        return {};
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return {};
    const double base = av_q2d(format->streams[stream]->time_base);
    // The extremes make the first packet that counts replace both.
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    std::int64_t lastDuration = 0;
    VideoSpan span;
    PacketPtr packet(av_packet_alloc());
    while (packet && av_read_frame(format.get(), packet.get()) >= 0) {
        // Packets an edit list leaves out are never shown.
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == stream && pts != AV_NOPTS_VALUE && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            ++span.frames;
            first = std::min(first, pts);
            // Packets come in decode order, so the duration is taken from the packet with the
            // latest time.
            if (pts >= last) {
                last = pts;
                lastDuration = packet->duration;
            }
        }
        av_packet_unref(packet.get());
    }
    checkStop();
    if (span.frames == 0)
        return {};
    // A last frame that does not say how long it lasts lasts as long as the
    // frames before it on average.
    if (lastDuration <= 0 && span.frames > 1)
        lastDuration = (last - first) / (span.frames - 1);
    span.start = double(first) * base;
    // At least one tick, so a lone frame without a duration still has a span.
    span.end = double(last + std::max<std::int64_t>(lastDuration, 1)) * base;
    return span;
}

std::int64_t conformedFrames(const VideoSpan& span, AVRational rate)
{
    // Example: a span of 10.01 s at 30000/1001 gives 300 frames.
    return std::max<std::int64_t>(1, std::llround((span.end - span.start) * av_q2d(rate)));
}

ConformedFrames::ConformedFrames(std::shared_ptr<MediaInput> input, AVRational rate, std::int64_t frames)
    : input_(std::move(input)), rate_(rate), frames_(frames)
{
}

double ConformedFrames::secondsOf(const Frame& frame) const
{
    // A frame without a time follows the one before it by a frame of the
    // rate.
    return frame.time ? double(*frame.time) * av_q2d(input_->timeBase()) : lastSeconds_ + 1 / av_q2d(rate_);
}

std::optional<Frame> ConformedFrames::next()
{
    if (produced_ >= frames_)
        return std::nullopt;
    // The first call fills both the frame to show and the one after it.
    if (!current_) {
        current_ = input_->read();
        if (!current_)
            return std::nullopt;
        first_ = lastSeconds_ = secondsOf(*current_);
        pending_ = input_->read();
    }
    // Example: at 25 fps, moment 2 falls 0.1 s after the first frame, halfway through its slot.
    const double moment = first_ + (double(produced_) + 0.5) / av_q2d(rate_);
    while (pending_ && secondsOf(*pending_) <= moment) {
        lastSeconds_ = secondsOf(*pending_);
        dropped_ += currentShown_ ? 0 : 1;
        current_ = std::move(pending_);
        currentShown_ = false;
        pending_ = input_->read();
    }
    repeated_ += currentShown_ ? 1 : 0;
    currentShown_ = true;
    Frame frame = *current_;
    frame.time.reset();
    frame.duration = 0;
    if (++produced_ == frames_) {
        // What the clip holds beyond the last moment is never shown.
        dropped_ += pending_ ? 1 : 0;
        pending_.reset();
        // skip passes over frames without converting them, only counting what is left.
        while (input_->skip())
            ++dropped_;
    }
    return frame;
}

} // namespace torvik::cli
