/*
 * Carries the audio streams of one input file into an output container, either copying their
 * packets whole or decoding, resampling and encoding them again. The constructor adds one output
 * stream per audio stream through addStream, which opens decoder, encoder, resampler and FIFO in
 * that order for re-encoded streams. begin sets the input time of the output's start and seeks
 * near it. writeUntil then reads packets in file order up to an output time and keeps the first
 * packet past it pending, and finish writes the rest and flushes every stage. Each timestamp is
 * shifted by from_, and sound before output time 0 or past the end is dropped.
 */
#include "AudioTrack.h"

#include "Errors.h"
#include "Interruption.h"
#include "MediaInput.h"
#include "MediaMetadata.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace torvik::cli {
namespace {

struct ResamplerDeleter {
    void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};

// Tries the output format's audio encoders in their listed order and takes the first this FFmpeg
// build has; nullptr when none is built in, which addStream turns into an error.
const AVCodec* encoderFor(OutputKind kind)
{
    for (const char* name : outputFormat(kind).audioEncoders)
        if (const AVCodec* encoder = avcodec_find_encoder_by_name(name))
            return encoder;
    return nullptr;
}

// An encoder listing no rates takes the input's (or 48000 when unknown); otherwise the input's
// rate only if listed, so 44100 Hz against a list of 48000 and 24000 becomes 48000.
int sampleRateFor(const AVCodec& codec, int wanted)
{
    if (codec.supported_samplerates == nullptr)
        return wanted > 0 ? wanted : 48000;
    for (const int* rate = codec.supported_samplerates; *rate != 0; ++rate)
        if (*rate == wanted)
            return wanted;
    return 48000;
}

// The layout the encoder lists that is nearest to the input's: the input's
// own when listed (or when the encoder lists none), else one of as many
// channels sharing the most speakers with it (5.1 with side speakers
// becomes 5.1 with back ones, which the resampler feeds from the sides),
// else the one nearest in count.
const AVChannelLayout& nearestListedLayout(const AVCodec& codec, const AVChannelLayout& input)
{
    const AVChannelLayout* best = &input;
    int bestGap = std::numeric_limits<int>::max();
    int bestShared = -1;
    // ch_layouts ends at an entry with no channels. Channel count decides first and shared
    // speakers only break ties: against stereo (gap 4) and 5.1 with back speakers (gap 0, 4
    // shared), 5.1 side input takes the latter.
    for (const AVChannelLayout* layout = codec.ch_layouts; layout != nullptr && layout->nb_channels > 0; ++layout) {
        if (av_channel_layout_compare(layout, &input) == 0)
            return input;
        int shared = 0;
        for (int i = 0; i < layout->nb_channels; ++i)
            shared += av_channel_layout_index_from_channel(
                          &input, av_channel_layout_channel_from_index(layout, unsigned(i))) >= 0;
        const int gap = std::abs(layout->nb_channels - input.nb_channels);
        if (gap < bestGap || (gap == bestGap && shared > bestShared)) {
            best = layout;
            bestGap = gap;
            bestShared = shared;
        }
    }
    // A reference either into the encoder's list or to the input itself; the input's when the list
    // is missing or empty.
    return *best;
}

AVSampleFormat sampleFormatFor(const AVCodec& codec, AVSampleFormat input)
{
    if (codec.sample_fmts == nullptr)
        return input;
    // The input's own format where the encoder takes it (FLAC keeps 16 bits
    // as 16 and more as 32), else the encoder's first.
    const bool wide = av_get_bytes_per_sample(input) > 2;
    // Example: 4-byte float input to a FLAC encoder listing 16-bit then 32-bit integers skips the
    // 16-bit entry and takes the 32-bit one; for other codecs only an exact match counts.
    for (const AVSampleFormat* format = codec.sample_fmts; *format != AV_SAMPLE_FMT_NONE; ++format)
        if (*format == input || (wide && av_get_bytes_per_sample(*format) > 2 && codec.id == AV_CODEC_ID_FLAC))
            return *format;
    return codec.sample_fmts[0];
}

} // namespace

// One carried audio stream; in belongs to the input context and out to the output container, and
// the codec contexts, resampler and FIFO are set only when copy is false.
struct AudioTrack::Stream {
    int input = -1;
    std::string name; // "clip.mpg: its audio stream 1 (ac3)"
    AVStream* in = nullptr;
    AVStream* out = nullptr;
    bool copy = false;
    CodecContext decoder;
    CodecContext encoder;
    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo;
    // Counted in samples because the encoder's time base is 1/sample rate; set by the first kept
    // frame, then advanced by each chunk drainFifo sends.
    std::int64_t nextPts = AV_NOPTS_VALUE; // in samples of the encoder
    // The last copied packet's decoding time, in the output's time base,
    // and how many packets had theirs moved to come after it.
    std::int64_t lastDts = AV_NOPTS_VALUE;
    std::int64_t mended = 0;
};

// Adds streams to the container, so it must run before the container's header is written; only
// audio streams with a known codec are carried.
AudioTrack::AudioTrack(const AudioSource& source, AVFormatContext* container, OutputKind kind)
    : name_(source.path.string()), container_(container), from_(source.from)
{
    AVDictionary* options = nullptr;
    int opened = 0;
    input_ = openInputFile(source.path, options, opened);
    av_dict_free(&options);
    if (opened < 0)
        throw Failure(name_ + ": cannot open it for its sound: " + errorText(opened));
    if (const int found = avformat_find_stream_info(input_.get(), nullptr); found < 0)
        throw Failure(name_ + ": cannot read its sound: " + errorText(found));
    packet_.reset(av_packet_alloc());
    frame_.reset(av_frame_alloc());
    if (!packet_ || !frame_)
        throw Failure("out of memory");

    // Discarded streams let the demuxer drop their packets; readPacket still skips any packet
    // whose stream has no Stream entry.
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        AVStream* in = input_->streams[i];
        if (in->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || in->codecpar->codec_id == AV_CODEC_ID_NONE) {
            in->discard = AVDISCARD_ALL;
            continue;
        }
        streams_.push_back(addStream(i, kind));
    }
}

// An output stream for the input's audio stream `index`: a copy where the
// container takes its codec, else decoded, resampled and encoded again.
std::unique_ptr<AudioTrack::Stream> AudioTrack::addStream(unsigned index, OutputKind kind)
{
    AVStream* in = input_->streams[index];
    auto stream = std::make_unique<Stream>();
    stream->input = int(index);
    stream->in = in;
    stream->out = avformat_new_stream(container_, nullptr);
    if (stream->out == nullptr)
        throw Failure("out of memory");
    // Its language and name go with it.
    setTags(&stream->out->metadata, descriptiveTags(in->metadata));
    stream->out->disposition = in->disposition;
    stream->name =
        name_ + ": its audio stream " + std::to_string(index) + " (" + avcodec_get_name(in->codecpar->codec_id) + ")";
    // Copies only when the muxer answers 1 (supported); 0 or a negative (unknown) answer leads to
    // re-encoding.
    stream->copy = avformat_query_codec(container_->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
    if (stream->copy) {
        avcodec_parameters_copy(stream->out->codecpar, in->codecpar);
        // A codec tag from the input's container may mean nothing in the output's, so it is
        // cleared and the muxer picks its own.
        stream->out->codecpar->codec_tag = 0;
        // Only a hint: the muxer may choose another time base when writing the header, hence carry
        // rescales to out->time_base per packet.
        stream->out->time_base = in->time_base;
        return stream;
    }
    const AVCodec* decoderCodec = avcodec_find_decoder(in->codecpar->codec_id);
    const AVCodec* encoderCodec = encoderFor(kind);
    if (decoderCodec == nullptr || encoderCodec == nullptr)
        throw Failure(stream->name + " cannot be carried: no " + (decoderCodec == nullptr ? "decoder" : "encoder") +
                      " here; use --no-audio to leave the sound out");
    // Order matters: openEncoder picks its layout from the decoder's filled-in layout, and
    // openResampler needs both contexts open.
    openDecoder(*stream, *decoderCodec);
    openEncoder(*stream, *encoderCodec);
    openResampler(*stream);
    return stream;
}

void AudioTrack::openDecoder(Stream& stream, const AVCodec& codec)
{
    const std::string& which = stream.name;
    stream.decoder.reset(avcodec_alloc_context3(&codec));
    if (!stream.decoder)
        throw Failure("out of memory");
    AVCodecContext& decoder = *stream.decoder;
    avcodec_parameters_to_context(&decoder, stream.in->codecpar);
    decoder.pkt_timebase = stream.in->time_base;
    if (const int ready = avcodec_open2(&decoder, &codec, nullptr); ready < 0)
        throw Failure(which + " cannot be decoded: " + errorText(ready) + "; use --no-audio to leave the sound out");

    // Channels without a named layout get the usual one for their count,
    // which encoders insist on.
    if (decoder.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder.ch_layout.nb_channels <= 0) {
        // Example: 6 channels of unspecified order get the default 6-channel layout; a count of 0
        // becomes stereo.
        const int channels = decoder.ch_layout.nb_channels > 0 ? decoder.ch_layout.nb_channels : 2;
        av_channel_layout_uninit(&decoder.ch_layout);
        av_channel_layout_default(&decoder.ch_layout, channels);
    }
}

void AudioTrack::openEncoder(Stream& stream, const AVCodec& codec)
{
    const std::string& which = stream.name;
    const AVCodec* encoderCodec = &codec;
    const AVCodecContext& decoder = *stream.decoder;
    // The layouts offered to the encoder, nearest first: an encoder may
    // refuse a layout without listing what it takes (libopus takes only
    // the usual layout of each count), and stereo is taken by all.
    AVChannelLayout usual{}, stereo{};
    av_channel_layout_default(&usual, decoder.ch_layout.nb_channels);
    av_channel_layout_default(&stereo, 2);
    // Tried in order until one opens; for stereo input to an encoder listing stereo all three are
    // equal, so only one open is attempted.
    const AVChannelLayout* layouts[] = {&nearestListedLayout(*encoderCodec, decoder.ch_layout), &usual, &stereo};
    int ready = AVERROR(EINVAL);
    for (std::size_t i = 0; i < std::size(layouts) && ready < 0; ++i) {
        if (i > 0 && av_channel_layout_compare(layouts[i], layouts[i - 1]) == 0)
            continue;
        // A context that failed to open is not opened again.
        stream.encoder.reset(avcodec_alloc_context3(encoderCodec));
        if (!stream.encoder)
            throw Failure("out of memory");
        AVCodecContext& encoder = *stream.encoder;
        encoder.sample_rate = sampleRateFor(*encoderCodec, decoder.sample_rate);
        encoder.sample_fmt = sampleFormatFor(*encoderCodec, decoder.sample_fmt);
        av_channel_layout_copy(&encoder.ch_layout, layouts[i]);
        // With a time base of one sample, each pts is a sample index, which is what nextPts
        // counts.
        encoder.time_base = {1, encoder.sample_rate};
        encoder.strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        // FLAC's wide samples keep the decoder's real depth capped at 24 bits: 32 becomes 24, and
        // an unknown depth (0) is taken as 24.
        if (encoderCodec->id == AV_CODEC_ID_FLAC && av_get_bytes_per_sample(encoder.sample_fmt) > 2)
            encoder.bits_per_raw_sample =
                std::min(24, decoder.bits_per_raw_sample > 0 ? decoder.bits_per_raw_sample : 24);
        if (container_->oformat->flags & AVFMT_GLOBALHEADER)
            encoder.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ready = avcodec_open2(&encoder, encoderCodec, nullptr);
    }
    if (ready < 0)
        throw Failure(which + " cannot be encoded as " + encoderCodec->name + ": " + errorText(ready) +
                      "; use --no-audio to leave the sound out");
    AVCodecContext& encoder = *stream.encoder;
    avcodec_parameters_from_context(stream.out->codecpar, &encoder);
    stream.out->time_base = encoder.time_base;
}

void AudioTrack::openResampler(Stream& stream)
{
    const std::string& which = stream.name;
    AVCodecContext& decoder = *stream.decoder;
    AVCodecContext& encoder = *stream.encoder;
    SwrContext* resampler = nullptr;
    // Converts from the decoder's layout, format and rate to the encoder's, including the channel
    // mapping nearestListedLayout chose.
    if (swr_alloc_set_opts2(&resampler, &encoder.ch_layout, encoder.sample_fmt, encoder.sample_rate, &decoder.ch_layout,
                            decoder.sample_fmt, decoder.sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        throw Failure(which + " cannot be resampled; use --no-audio to leave the sound out");
    }
    stream.resampler.reset(resampler);
    stream.fifo.reset(av_audio_fifo_alloc(encoder.sample_fmt, encoder.ch_layout.nb_channels, 1));
    if (!stream.fifo)
        throw Failure("out of memory");
}

AudioTrack::~AudioTrack() = default;

void AudioTrack::begin(double from)
{
    from_ = from;
    // Start near the first frame rather than read the whole file up to it.
    if (from_ > 1 && !streams_.empty()) {
        // Seeks to a point at or before one second ahead of the start, e.g. from 10 s to at most 9
        // s (9,000,000 in AV_TIME_BASE units); carry and encodeFrom drop what lies before the
        // start.
        const auto target = std::int64_t((from_ - 1) * AV_TIME_BASE);
        if (avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), target, target, 0) < 0)
            avformat_seek_file(input_.get(), -1, std::numeric_limits<std::int64_t>::min(), 0, 0, 0);
    }
}

bool AudioTrack::readPacket()
{
    // Loops until a packet of a carried stream with a pts or dts arrives; other packets are
    // unreferenced, and a read error or end of file sets ended_ for good.
    while (!ended_) {
        checkStop();
        if (av_read_frame(input_.get(), packet_.get()) < 0) {
            ended_ = true;
            break;
        }
        const auto carried = std::find_if(streams_.begin(), streams_.end(),
                                          [&](const auto& stream) { return stream->input == packet_->stream_index; });
        if (carried != streams_.end() && (packet_->pts != AV_NOPTS_VALUE || packet_->dts != AV_NOPTS_VALUE)) {
            pending_ = true;
            return true;
        }
        av_packet_unref(packet_.get());
    }
    return false;
}

void AudioTrack::writeUntil(double seconds)
{
    while (pending_ || readPacket()) {
        const AVStream* in = input_->streams[packet_->stream_index];
        // Packets are cut by their start on the output clock: with from_ 10 s, a packet at 12.5 s
        // lies at 2.5 s, so writeUntil(2) returns and leaves it pending.
        const std::int64_t pts = packet_->pts != AV_NOPTS_VALUE ? packet_->pts : packet_->dts;
        if (double(pts) * av_q2d(in->time_base) - from_ >= seconds)
            return;
        pending_ = false;
        carry(*packet_, std::numeric_limits<double>::infinity());
        av_packet_unref(packet_.get());
    }
}

void AudioTrack::finish(double seconds)
{
    // Packets at or past seconds stay unwritten; frames still inside the decoder are trimmed to
    // seconds by encodeFrom.
    writeUntil(seconds);
    for (const auto& stream : streams_) {
        if (stream->copy)
            continue;
        // What the decoder holds back belongs to the rendered stretch too.
        avcodec_send_packet(stream->decoder.get(), nullptr);
        while (avcodec_receive_frame(stream->decoder.get(), frame_.get()) == 0) {
            encodeFrom(*stream, *frame_, seconds);
            av_frame_unref(frame_.get());
        }
        drainFifo(*stream, true);
        encode(*stream, nullptr);
    }
    for (const auto& stream : streams_)
        if (stream->mended > 0)
            std::fprintf(stderr, "torvik: warning: %s has %s out of order in time, moved after the ones before\n",
                         stream->name.c_str(),
                         (std::to_string(stream->mended) + (stream->mended == 1 ? " packet" : " packets")).c_str());
}

void AudioTrack::carry(AVPacket& packet, double end)
{
    Stream& stream = **std::find_if(streams_.begin(), streams_.end(),
                                    [&](const auto& s) { return s->input == packet.stream_index; });
    if (stream.copy) {
        // Whole packets only: those that start within the rendered stretch.
        const AVRational base = stream.in->time_base;
        const std::int64_t pts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        const double start = double(pts) * av_q2d(base) - from_;
        // The input's own priming, placed before its time 0 (AAC's first
        // packet, which the decoder needs and then drops), stays before the
        // sound it primes when the render starts there.
        const bool priming =
            pts < 0 && packet.duration > 0 && double(pts + packet.duration) * av_q2d(base) - from_ > -1e-6;
        if ((start < -1e-6 && !priming) || start >= end)
            return;
        // from_ in input ticks, e.g. 10 s in a 1/90000 time base is 900000, so the rendered
        // stretch starts at 0.
        const std::int64_t offset = std::llround(from_ / av_q2d(base));
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts -= offset;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts -= offset;
        av_packet_rescale_ts(&packet, base, stream.out->time_base);
        mendTimestamps(stream, packet);
        packet.stream_index = stream.out->index;
        packet.pos = -1;
        if (const int written = av_interleaved_write_frame(container_, &packet); written < 0)
            failedToWrite(stream, written);
        return;
    }
    // A damaged packet loses its bit of sound, not the render.
    if (avcodec_send_packet(stream.decoder.get(), &packet) < 0)
        return;
    while (avcodec_receive_frame(stream.decoder.get(), frame_.get()) == 0) {
        encodeFrom(stream, *frame_, end);
        av_frame_unref(frame_.get());
    }
}

void AudioTrack::mendTimestamps(Stream& stream, AVPacket& packet)
{
    // A muxer refuses a packet that is not decoded after the one before it,
    // which a demuxer can hand over (an MPEG program stream that repeats a
    // time); FFmpeg's own muxing moves it just after that one, and so does
    // this. The packets after it keep their times.
    const int flags = container_->oformat->flags;
    if ((flags & AVFMT_NOTIMESTAMPS) != 0)
        return;
    // The smallest dts strictly after the last written one, used as a candidate when a packet's
    // dts lies past its pts.
    const std::int64_t next = stream.lastDts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : stream.lastDts + 1;
    if (packet.dts != AV_NOPTS_VALUE && packet.pts != AV_NOPTS_VALUE && packet.dts > packet.pts) {
        // Shown before it is decoded: the median of its two times and the
        // next one stands for both.
        std::int64_t middle = packet.pts;
        if (next != AV_NOPTS_VALUE)
            middle = packet.pts + packet.dts + next - std::min({packet.pts, packet.dts, next}) -
                     std::max({packet.pts, packet.dts, next});
        packet.pts = packet.dts = middle;
        ++stream.mended;
    }
    if (packet.dts != AV_NOPTS_VALUE && stream.lastDts != AV_NOPTS_VALUE) {
        // Non-strict muxers accept a repeated dts, strict ones need one more: in a strict muxer,
        // lastDts 200 and a dts of 200 become 201, with pts raised to at least 201.
        const std::int64_t least = stream.lastDts + ((flags & AVFMT_TS_NONSTRICT) != 0 ? 0 : 1);
        if (packet.dts < least) {
            if (packet.pts != AV_NOPTS_VALUE && packet.pts >= packet.dts)
                packet.pts = std::max(packet.pts, least);
            packet.dts = least;
            ++stream.mended;
        }
    }
    if (packet.dts != AV_NOPTS_VALUE)
        stream.lastDts = packet.dts;
}

void AudioTrack::failedToWrite(const Stream& stream, int error) const
{
    checkStop();
    // A full disk is no fault of the sound's.
    if (container_->pb != nullptr && container_->pb->error < 0)
        throw Failure("cannot write the sound: " + errorText(container_->pb->error));
    throw Failure(stream.name + " cannot be written: " + errorText(error) + "; use --no-audio to leave the sound out");
}

void AudioTrack::encodeFrom(Stream& stream, AVFrame& frame, double end)
{
    const AVCodecContext& encoder = *stream.encoder;
    const int rate = frame.sample_rate > 0 ? frame.sample_rate : stream.decoder->sample_rate;
    // Without a timestamp, the first frame is taken to begin at input time 0 and later frames at
    // output time 0, so they lose nothing at the front.
    double start = stream.nextPts == AV_NOPTS_VALUE ? -from_ : 0;
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE)
        start = double(frame.best_effort_timestamp) * av_q2d(stream.in->time_base) - from_;
    // The samples of the frame that fall within the rendered stretch.
    const std::int64_t skip = start < 0 ? std::min<std::int64_t>(std::llround(-start * rate), frame.nb_samples) : 0;
    std::int64_t keep = frame.nb_samples - skip;
    if (std::isfinite(end))
        keep = std::min<std::int64_t>(keep, std::llround((end - start) * rate) - skip);
    if (keep <= 0)
        return;
    if (stream.nextPts == AV_NOPTS_VALUE)
        stream.nextPts = std::llround(std::max(start, 0.0) * encoder.sample_rate);

    const auto format = AVSampleFormat(frame.format);
    const int bytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int channels = frame.ch_layout.nb_channels;
    std::vector<const std::uint8_t*> planes(std::size_t(planar ? channels : 1));
    for (std::size_t i = 0; i < planes.size(); ++i)
        planes[i] = frame.extended_data[i] + skip * bytes * (planar ? 1 : channels);

    FramePtr converted(av_frame_alloc());
    if (!converted)
        throw Failure("out of memory");
    converted->format = encoder.sample_fmt;
    av_channel_layout_copy(&converted->ch_layout, &encoder.ch_layout);
    converted->nb_samples = swr_get_out_samples(stream.resampler.get(), int(keep));
    if (converted->nb_samples <= 0 || av_frame_get_buffer(converted.get(), 0) < 0)
        throw Failure("out of memory");
    const int got =
        swr_convert(stream.resampler.get(), converted->data, converted->nb_samples, planes.data(), int(keep));
    if (got < 0)
        throw Failure(name_ + ": cannot resample its sound: " + errorText(got));
    // The FIFO collects resampled sound because the encoder takes frames of its own size, which
    // need not match the decoder's.
    if (av_audio_fifo_write(stream.fifo.get(), reinterpret_cast<void**>(converted->data), got) < got)
        throw Failure("out of memory");
    drainFifo(stream, false);
}

void AudioTrack::drainFifo(Stream& stream, bool all)
{
    AVCodecContext& encoder = *stream.encoder;
    if (all) {
        // The resampler's delay, then the last, shorter frame.
        FramePtr tail(av_frame_alloc());
        tail->format = encoder.sample_fmt;
        av_channel_layout_copy(&tail->ch_layout, &encoder.ch_layout);
        // At least one sample so the buffer can be allocated when the resampler holds nothing;
        // with no input, swr_convert returns what it buffered.
        tail->nb_samples = std::max(swr_get_out_samples(stream.resampler.get(), 0), 1);
        if (av_frame_get_buffer(tail.get(), 0) == 0) {
            const int got = swr_convert(stream.resampler.get(), tail->data, tail->nb_samples, nullptr, 0);
            if (got > 0)
                av_audio_fifo_write(stream.fifo.get(), reinterpret_cast<void**>(tail->data), got);
        }
    }
    // Encoders with a fixed frame_size get exactly that; those without one are fed 1024 samples at
    // a time.
    const int frameSize = encoder.frame_size > 0 ? encoder.frame_size : 1024;
    const bool smallLast =
        encoder.frame_size <= 0 ||
        (encoder.codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    // Without all, only full frames go out and a remainder waits: 2500 samples with a frame size
    // of 1024 send two frames and keep 452.
    while (av_audio_fifo_size(stream.fifo.get()) >= frameSize || (all && av_audio_fifo_size(stream.fifo.get()) > 0)) {
        const int samples = std::min(frameSize, av_audio_fifo_size(stream.fifo.get()));
        FramePtr chunk(av_frame_alloc());
        if (!chunk)
            throw Failure("out of memory");
        chunk->format = encoder.sample_fmt;
        chunk->sample_rate = encoder.sample_rate;
        av_channel_layout_copy(&chunk->ch_layout, &encoder.ch_layout);
        // An encoder that cannot take a short last frame gets a full-size one whose tail keeps the
        // silence written below.
        chunk->nb_samples = smallLast ? samples : frameSize;
        if (av_frame_get_buffer(chunk.get(), 0) < 0)
            throw Failure("out of memory");
        av_samples_set_silence(chunk->data, 0, chunk->nb_samples, chunk->ch_layout.nb_channels, encoder.sample_fmt);
        av_audio_fifo_read(stream.fifo.get(), reinterpret_cast<void**>(chunk->data), samples);
        // pts advances by the samples actually read, not the padded size, so padding adds no time.
        chunk->pts = stream.nextPts;
        stream.nextPts += samples;
        encode(stream, chunk.get());
    }
}

void AudioTrack::encode(Stream& stream, AVFrame* frame)
{
    // A nullptr frame flushes the encoder; AVERROR_EOF, returned once it is already flushed, is
    // not treated as an error.
    if (const int sent = avcodec_send_frame(stream.encoder.get(), frame); sent < 0 && sent != AVERROR_EOF)
        throw Failure(stream.name + " cannot be encoded: " + errorText(sent) +
                      "; use --no-audio to leave the sound out");
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        throw Failure("out of memory");
    while (avcodec_receive_packet(stream.encoder.get(), packet.get()) == 0) {
        checkStop();
        av_packet_rescale_ts(packet.get(), stream.encoder->time_base, stream.out->time_base);
        packet->stream_index = stream.out->index;
        if (const int written = av_interleaved_write_frame(container_, packet.get()); written < 0)
            failedToWrite(stream, written);
    }
}

} // namespace torvik::cli
