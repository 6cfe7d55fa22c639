#include "MediaInput.h"

#include "Errors.h"

#include <string_view>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace torvik::cli {
namespace {

AVDictionary* openOptions()
{
    // Media files can name other resources (playlists, references); only
    // local files may be read on their behalf.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    return options;
}

} // namespace

MediaInput::MediaInput(const std::filesystem::path& path, int width, int height)
    : path_(path), width_(width), height_(height)
{
    const std::string name = path.string();
    std::error_code error;
    const bool pattern = name.find('%') != std::string::npos;
    if (!pattern && !std::filesystem::exists(path, error))
        throw Failure(name + ": no such file");

    AVFormatContext* raw = nullptr;
    AVDictionary* options = openOptions();
    const int opened = avformat_open_input(&raw, name.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw Failure(name + ": cannot open it as video or image: " + errorText(opened));
    format_.reset(raw);
    if (const int found = avformat_find_stream_info(format_.get(), nullptr); found < 0)
        throw Failure(name + ": cannot read it as video or image: " + errorText(found));

    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr)
        throw Failure(name + ": holds no video or picture");
    const AVStream* stream = format_->streams[stream_];
    // FFmpeg's own VP8 and VP9 decoders drop the alpha channel that WebM
    // carries beside the picture; libvpx's keep it.
    if (const AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        alpha != nullptr && std::string_view(alpha->value) == "1") {
        const char* name = stream->codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                           : stream->codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                           : nullptr;
        if (const AVCodec* withAlpha = name ? avcodec_find_decoder_by_name(name) : nullptr)
            codec = withAlpha;
    }

    decoder_.reset(avcodec_alloc_context3(codec));
    if (!decoder_)
        throw Failure(name + ": out of memory");
    avcodec_parameters_to_context(decoder_.get(), stream->codecpar);
    decoder_->thread_count = 0;
    if (const int ready = avcodec_open2(decoder_.get(), codec, nullptr); ready < 0)
        throw Failure(name + ": cannot decode its " + codec->name + " video: " + errorText(ready));

    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        frameRate_ = rate;
    frameCountHint_ = stream->nb_frames;

    packet_.reset(av_packet_alloc());
    decoded_.reset(av_frame_alloc());
    if (!packet_ || !decoded_)
        throw Failure(name + ": out of memory");

    if (!decodeNext())
        throw Failure(name + ": holds no picture that can be decoded");
    if (width_ <= 0 || height_ <= 0) {
        width_ = decoded_->width;
        height_ = decoded_->height;
    }
    ahead_.push_back(convert());
}

std::int64_t MediaInput::countFrames(const std::filesystem::path& path)
{
    AVFormatContext* raw = nullptr;
    AVDictionary* options = openOptions();
    const int opened = avformat_open_input(&raw, path.string().c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return 0;
    InputContext format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return 0;
    const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0)
        return 0;
    PacketPtr packet(av_packet_alloc());
    std::int64_t count = 0;
    while (packet && av_read_frame(format.get(), packet.get()) >= 0) {
        count += packet->stream_index == stream ? 1 : 0;
        av_packet_unref(packet.get());
    }
    return count;
}

bool MediaInput::isStill()
{
    if (ahead_.size() == 1 && !ended_ && decodeNext())
        ahead_.push_back(convert());
    return ahead_.size() == 1 && ended_;
}

std::optional<Frame> MediaInput::read()
{
    if (ahead_.empty() && !ended_ && decodeNext())
        ahead_.push_back(convert());
    if (ahead_.empty())
        return std::nullopt;
    Frame frame = std::move(ahead_.front());
    ahead_.pop_front();
    return frame;
}

bool MediaInput::decodeNext()
{
    while (!ended_) {
        const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
        if (received == 0)
            return true;
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received != AVERROR(EAGAIN))
            throw Failure(path_.string() + ": cannot decode a frame: " + errorText(received));
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        if (read == AVERROR_EOF) {
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            continue;
        }
        if (read < 0)
            throw Failure(path_.string() + ": cannot read: " + errorText(read));
        if (packet_->stream_index == stream_) {
            const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                av_packet_unref(packet_.get());
                throw Failure(path_.string() + ": cannot decode: " + errorText(sent));
            }
        }
        av_packet_unref(packet_.get());
    }
    return false;
}

Frame MediaInput::convert()
{
    const int width = width_;
    const int height = height_;
    if (width <= 0 || height <= 0 || decoded_->width <= 0 || decoded_->height <= 0)
        throw Failure(path_.string() + ": a frame has no size");
    const auto format = AVPixelFormat(decoded_->format);
    scaler_.reset(sws_getCachedContext(scaler_.release(), decoded_->width, decoded_->height, format, width, height,
                                       AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_)
        throw Failure(path_.string() + ": cannot convert frames of pixel format " +
                      (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "(unknown)"));
    Frame frame(width, height);
    // Written from the top row down, which the frame stores last.
    std::uint8_t* planes[4] = {frame.topRow(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame.downStride(), 0, 0, 0};
    sws_scale(scaler_.get(), decoded_->data, decoded_->linesize, 0, decoded_->height, planes, strides);
    av_frame_unref(decoded_.get());
    return frame;
}

} // namespace torvik::cli
