/*
 * Carries the subtitle streams of an input file into the output container beside the rendered
 * video. The constructor picks one of three outcomes for each subtitle stream. The stream's
 * packets are copied as they are, or text cues are decoded and re-encoded in the output's text
 * codec, or the stream is left out with a reason in dropped_. begin seeks near the render's start,
 * writeUntil is called as the output grows, and finish writes the rest, cut to the end. One packet
 * is held in packet_ between calls, with pending_ set while it is read but not yet handled. carry
 * moves each cue onto the output clock, which starts at from_.
 */
#include "SubtitleTrack.h"

#include "Errors.h"
#include "Interruption.h"
#include "MediaInput.h"
#include "MediaMetadata.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace torvik::cli {
namespace {

// AV_CODEC_ID_NONE when the output kind takes no text subtitles; no encoder is then found, so
// nothing can be converted.
AVCodecID textCodecOf(OutputKind kind) { return AVCodecID(outputFormat(kind).textSubtitles); }

bool isText(AVCodecID codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    // A codec id with no descriptor counts as not text.
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
}

struct SubtitleDeleter {
    // Frees what the subtitle holds, not the struct itself, which suits the AVSubtitle on carry's
    // stack.
    void operator()(AVSubtitle* subtitle) const { avsubtitle_free(subtitle); }
};

} // namespace

struct SubtitleTrack::Stream {
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    // Both empty for a stream copied as it is.
    CodecContext decoder;
    CodecContext encoder;
};

SubtitleTrack::SubtitleTrack(const std::filesystem::path& path, double from, AVFormatContext* container,
                             OutputKind kind)
    : name_(path.string()), container_(container), from_(from)
{
    AVDictionary* options = nullptr;
    int opened = 0;
    input_ = openInputFile(path, options, opened);
    av_dict_free(&options);
    if (opened < 0)
        throw Failure(name_ + ": cannot open it for its subtitles: " + errorText(opened));
    if (const int found = avformat_find_stream_info(input_.get(), nullptr); found < 0)
        throw Failure(name_ + ": cannot read its subtitles: " + errorText(found));
    packet_.reset(av_packet_alloc());
    if (!packet_)
        throw Failure("out of memory");

    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        AVStream* in = input_->streams[i];
        // Every stream starts discarded, so the demuxer drops its packets. Only a stream that gets
        // an output stream is switched back on at the end of its pass.
        in->discard = AVDISCARD_ALL;
        if (in->codecpar->codec_type != AVMEDIA_TYPE_SUBTITLE)
            continue;
        const AVCodecID codec = in->codecpar->codec_id;
        const std::string which = "its subtitle stream " + std::to_string(i) + " (" + avcodec_get_name(codec) + ")";
        auto stream = std::make_unique<Stream>();
        stream->in = in;
        // Copy only when the muxer says it takes the codec; a stream with no known codec is never
        // copied.
        const bool copy =
            codec != AV_CODEC_ID_NONE && avformat_query_codec(container_->oformat, codec, FF_COMPLIANCE_NORMAL) == 1;
        const AVCodecID text = textCodecOf(kind);
        // Only text subtitles get a decoder. Bitmap ones that cannot be copied are left with no
        // encoder either and so are dropped.
        const AVCodec* decoderCodec = copy || !isText(codec) ? nullptr : avcodec_find_decoder(codec);
        const AVCodec* encoderCodec = decoderCodec == nullptr ? nullptr : avcodec_find_encoder(text);
        // The note about text subtitles is added only for a bitmap source going to a container
        // that has a text codec.
        if (!copy && encoderCodec == nullptr) {
            dropped_.push_back(which + " cannot go into " + container_->oformat->name +
                               (isText(codec) || textCodecOf(kind) == AV_CODEC_ID_NONE
                                    ? std::string()
                                    : std::string(", which takes text subtitles only")) +
                               ": it is left out");
            continue;
        }
        if (!copy) {
            stream->decoder.reset(avcodec_alloc_context3(decoderCodec));
            stream->encoder.reset(avcodec_alloc_context3(encoderCodec));
            if (!stream->decoder || !stream->encoder)
                throw Failure("out of memory");
            avcodec_parameters_to_context(stream->decoder.get(), in->codecpar);
            stream->decoder->pkt_timebase = in->time_base;
            if (const int ready = avcodec_open2(stream->decoder.get(), decoderCodec, nullptr); ready < 0)
                throw Failure(name_ + ": " + which + " cannot be decoded: " + errorText(ready));
            AVCodecContext& encoder = *stream->encoder;
            // Milliseconds, the unit of end_display_time set in carry.
            encoder.time_base = {1, 1000};
            // The styles the cues refer to, as the decoder gives them.
            if (stream->decoder->subtitle_header != nullptr) {
                // One zeroed byte more, so the copied header ends with a zero byte.
                encoder.subtitle_header =
                    static_cast<std::uint8_t*>(av_mallocz(std::size_t(stream->decoder->subtitle_header_size) + 1));
                if (encoder.subtitle_header == nullptr)
                    throw Failure("out of memory");
                std::copy_n(stream->decoder->subtitle_header, stream->decoder->subtitle_header_size,
                            encoder.subtitle_header);
                encoder.subtitle_header_size = stream->decoder->subtitle_header_size;
            }
            if (container_->oformat->flags & AVFMT_GLOBALHEADER)
                encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            if (const int ready = avcodec_open2(&encoder, encoderCodec, nullptr); ready < 0)
                throw Failure(name_ + ": " + which + " cannot be written as " + encoderCodec->name + ": " +
                              errorText(ready));
        }
        stream->out = avformat_new_stream(container_, nullptr);
        if (stream->out == nullptr)
            throw Failure("out of memory");
        if (copy) {
            avcodec_parameters_copy(stream->out->codecpar, in->codecpar);
            // The input container's tag may not be valid in the output container; zero lets the
            // muxer choose.
            stream->out->codecpar->codec_tag = 0;
            stream->out->time_base = in->time_base;
        } else {
            avcodec_parameters_from_context(stream->out->codecpar, stream->encoder.get());
            stream->out->time_base = stream->encoder->time_base;
        }
        setTags(&stream->out->metadata, descriptiveTags(in->metadata));
        stream->out->disposition = in->disposition;
        in->discard = AVDISCARD_DEFAULT;
        streams_.push_back(std::move(stream));
    }
}

void SubtitleTrack::begin(double from)
{
    from_ = from;
    // Start well before the first frame, for a cue that is already showing
    // there, rather than read the whole file up to it.
    constexpr double longestCue = 60;
    // Example: from 90 gives a target of 30 s, that is 30,000,000 in AV_TIME_BASE units. The seek
    // takes a point at or before the target; if that fails, the file is read from its start. From
    // 60 s or less the file is simply read from where it is.
    if (from_ > longestCue && !streams_.empty()) {
        const auto target = std::int64_t((from_ - longestCue) * AV_TIME_BASE);
        if (avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), target, target, 0) < 0)
            avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
    }
}

SubtitleTrack::~SubtitleTrack() = default;

void SubtitleTrack::writeUntil(double seconds)
{
    const double end = from_ + seconds;
    // Returns at the first packet at or past the end and leaves it pending for the next call, so
    // no packet is lost or read twice. Example: from_ 10, seconds 5 gives end 15, and a cue at 16
    // s waits.
    while (!ended_ || pending_) {
        checkStop();
        if (!pending_) {
            if (av_read_frame(input_.get(), packet_.get()) < 0) {
                ended_ = true;
                return;
            }
            pending_ = true;
        }
        const auto carried = std::find_if(streams_.begin(), streams_.end(), [&](const auto& stream) {
            return stream->in->index == packet_->stream_index;
        });
        const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        // Packets of streams not carried, or with no time at all, are dropped.
        if (carried == streams_.end() || pts == AV_NOPTS_VALUE) {
            av_packet_unref(packet_.get());
            pending_ = false;
            continue;
        }
        if (double(pts) * av_q2d((*carried)->in->time_base) >= end)
            return;
        // No end here: a cue is cut only by finish.
        carry(**carried, *packet_, std::numeric_limits<double>::infinity());
        av_packet_unref(packet_.get());
        pending_ = false;
    }
}

void SubtitleTrack::finish(double seconds)
{
    // What starts before the end is written, cut to it; what starts later
    // is not.
    const double end = from_ + seconds;
    // The first packet at or past the end, or a failed read, ends the loop; ended_ then stops any
    // later call from reading.
    while (!ended_ || pending_) {
        checkStop();
        if (!pending_) {
            if (av_read_frame(input_.get(), packet_.get()) < 0)
                break;
            pending_ = true;
        }
        const auto carried = std::find_if(streams_.begin(), streams_.end(), [&](const auto& stream) {
            return stream->in->index == packet_->stream_index;
        });
        const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (carried != streams_.end() && pts != AV_NOPTS_VALUE) {
            if (double(pts) * av_q2d((*carried)->in->time_base) >= end)
                break;
            carry(**carried, *packet_, end);
        }
        av_packet_unref(packet_.get());
        pending_ = false;
    }
    av_packet_unref(packet_.get());
    pending_ = false;
    ended_ = true;
}

void SubtitleTrack::carry(Stream& stream, AVPacket& packet, double end)
{
    const double base = av_q2d(stream.in->time_base);
    const double start = double(packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts) * base;
    // A cue with no duration lasts no time; its stop is its start.
    double stop = packet.duration > 0 ? start + double(packet.duration) * base : start;
    // A cue over before the first frame is not seen; one showing there is,
    // from the first frame on.
    if (stop <= from_ && !(packet.duration <= 0 && start >= from_))
        return;
    stop = std::min(stop, end);
    const double shown = std::max(start, from_) - from_;
    // Example: from_ 10, a cue from 8 to 12 and an end of 11 give stop 11, shown 0 and lasts 1 s.
    const double lasts = std::max(stop - from_ - shown, 0.0);

    PacketPtr out(av_packet_alloc());
    if (!out)
        throw Failure("out of memory");
    if (!stream.encoder) {
        if (av_packet_ref(out.get(), &packet) < 0)
            throw Failure("out of memory");
    } else {
        AVSubtitle decoded{};
        int got = 0;
        // A cue that fails to decode, or yields nothing, is skipped without an error.
        if (avcodec_decode_subtitle2(stream.decoder.get(), &decoded, &got, &packet) < 0 || got == 0)
            return;
        const std::unique_ptr<AVSubtitle, SubtitleDeleter> owned(&decoded);
        // Display times are relative to the packet's pts, so the cue starts at 0 and ends after
        // lasts, in milliseconds.
        decoded.start_display_time = 0;
        decoded.end_display_time = std::uint32_t(std::lround(lasts * 1000));
        // The encoded cue must fit in 64 KiB; one that does not, or encodes to nothing, is
        // skipped.
        constexpr int most = 1 << 16;
        if (av_new_packet(out.get(), most) < 0)
            throw Failure("out of memory");
        const int size = avcodec_encode_subtitle(stream.encoder.get(), out->data, most, &decoded);
        if (size <= 0)
            return;
        av_shrink_packet(out.get(), size);
    }
    const AVRational outBase = stream.out->time_base;
    // Example: shown 2.5 s in a base of 1/1000 gives pts 2500.
    out->pts = out->dts = std::llround(shown / av_q2d(outBase));
    out->duration = std::llround(lasts / av_q2d(outBase));
    out->pos = -1;
    out->stream_index = stream.out->index;
    if (const int written = av_interleaved_write_frame(container_, out.get()); written < 0) {
        // A stop is checked before the write error is reported.
        checkStop();
        throw Failure("cannot write the subtitles of " + name_ + ": " + errorText(written));
    }
}

} // namespace torvik::cli
