#include "MediaOutput.h"

#include "Errors.h"
#include "Leftovers.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstring>
#include <fstream>

#include <unistd.h>

namespace torvik::cli {
namespace {

struct EncoderChoice {
    const char* codec;
    AVPixelFormat format;
};

EncoderChoice encoderFor(OutputKind kind)
{
    switch (kind) {
    case OutputKind::mov:
        return {"prores_ks", AV_PIX_FMT_YUVA444P10LE};
    case OutputKind::webm:
        return {"libvpx-vp9", AV_PIX_FMT_YUVA420P};
    case OutputKind::mkv:
        return {"ffv1", AV_PIX_FMT_BGRA};
    case OutputKind::mp4:
        return {"libx264", AV_PIX_FMT_YUV420P};
    case OutputKind::gif:
        return {"gif", AV_PIX_FMT_RGB8};
    case OutputKind::png:
    case OutputKind::pngSequence:
        break;
    }
    return {"png", AV_PIX_FMT_RGBA};
}

bool isPicture(OutputKind kind) { return kind == OutputKind::png || kind == OutputKind::pngSequence; }

// A name beside the output that no other run picks.
std::filesystem::path temporaryBeside(const std::filesystem::path& output, const std::string& suffix)
{
    // Appended piece by piece: GCC 12 at -O3 takes `"." + string` for an
    // overlapping copy and warns (-Wrestrict) where none can happen.
    std::string name = ".";
    name += output.filename().string();
    name += ".torvik-";
    name += std::to_string(::getpid());
    name += suffix;
    return output.parent_path() / name;
}

std::string folderOf(const std::filesystem::path& path)
{
    return path.parent_path().empty() ? std::string(".") : path.parent_path().string();
}

} // namespace

MediaOutput::MediaOutput(const OutputTarget& target, int width, int height, AVRational frameRate, bool overwrite)
    : target_(target), width_(width), height_(height), frameRate_(frameRate), overwrite_(overwrite)
{
    const std::filesystem::path first = target_.kind == OutputKind::pngSequence
                                            ? std::filesystem::path(sequenceFileName(target_.path.string(), 0))
                                            : target_.path;
    std::error_code error;
    if (!overwrite_ && std::filesystem::exists(first, error))
        throw Failure(first.string() + " exists; use -y to overwrite it");
    if (std::filesystem::is_directory(first, error))
        throw Failure(first.string() + " is a folder");
    removeRenderLeftovers(first);

    packet_.reset(av_packet_alloc());
    picture_.reset(av_frame_alloc());
    if (!packet_ || !picture_)
        throw Failure("out of memory");

    if (target_.kind == OutputKind::pngSequence) {
        temporary_ = temporaryBeside(first, ".frames");
        if (!std::filesystem::create_directory(temporary_, error))
            throw Failure("cannot write in " + folderOf(first) + ": " + error.message());
    } else if (target_.kind == OutputKind::png) {
        temporary_ = temporaryBeside(target_.path, ".part");
        std::ofstream probe(temporary_, std::ios::binary);
        if (!probe)
            throw Failure("cannot write in " + folderOf(target_.path) + ": " + std::strerror(errno));
    }
    openEncoder();
    if (!isPicture(target_.kind))
        openContainer();
}

MediaOutput::~MediaOutput()
{
    if (container_ != nullptr) {
        if (container_->pb != nullptr)
            avio_closep(&container_->pb);
        avformat_free_context(container_);
    }
    if (!finished_)
        removeTemporary();
}

void MediaOutput::openEncoder()
{
    const EncoderChoice choice = encoderFor(target_.kind);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.codec);
    if (codec == nullptr)
        throw Failure(std::string("the FFmpeg libraries here have no ") + choice.codec + " encoder for " +
                      target_.path.string());
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_)
        throw Failure("out of memory");
    AVCodecContext& c = *encoder_;
    // H.264 in 4:2:0 needs even sizes; the last row and column are repeated.
    const bool evenSizes = target_.kind == OutputKind::mp4;
    c.width = evenSizes ? (width_ + 1) & ~1 : width_;
    c.height = evenSizes ? (height_ + 1) & ~1 : height_;
    c.pix_fmt = choice.format;
    c.time_base = av_inv_q(frameRate_);
    c.framerate = frameRate_;
    c.sample_aspect_ratio = {1, 1};
    c.thread_count = 0;
    switch (target_.kind) {
    case OutputKind::mov:
        av_opt_set(c.priv_data, "profile", "4444", 0);
        c.codec_tag = MKTAG('a', 'p', '4', 'h');
        break;
    case OutputKind::webm:
        av_opt_set_int(c.priv_data, "crf", 30, 0);
        c.bit_rate = 0;
        av_opt_set_int(c.priv_data, "row-mt", 1, 0);
        av_opt_set_int(c.priv_data, "cpu-used", 4, 0);
        av_opt_set(c.priv_data, "deadline", "good", 0);
        break;
    case OutputKind::mkv:
        av_opt_set_int(c.priv_data, "level", 3, 0);
        av_opt_set_int(c.priv_data, "slicecrc", 1, 0);
        break;
    case OutputKind::mp4:
        av_opt_set(c.priv_data, "preset", "fast", 0);
        av_opt_set(c.priv_data, "crf", "18", 0);
        c.colorspace = AVCOL_SPC_SMPTE170M;
        c.color_range = AVCOL_RANGE_MPEG;
        break;
    default:
        break;
    }
    if (!isPicture(target_.kind)) {
        const AVOutputFormat* format = av_guess_format(nullptr, target_.path.string().c_str(), nullptr);
        if (format != nullptr && (format->flags & AVFMT_GLOBALHEADER))
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int opened = avcodec_open2(&c, codec, nullptr); opened < 0)
        throw Failure(target_.path.string() + ": cannot start the " + choice.codec + " encoder: " + errorText(opened));

    picture_->format = c.pix_fmt;
    picture_->width = c.width;
    picture_->height = c.height;
    if (av_frame_get_buffer(picture_.get(), 0) < 0)
        throw Failure("out of memory");
    const int dither = target_.kind == OutputKind::gif ? SWS_ERROR_DIFFUSION : 0;
    scaler_.reset(sws_getContext(width_, height_, AV_PIX_FMT_BGRA, width_, height_, c.pix_fmt, SWS_BILINEAR | dither,
                                 nullptr, nullptr, nullptr));
    if (!scaler_)
        throw Failure(target_.path.string() + ": cannot convert frames for the encoder");
}

void MediaOutput::openContainer()
{
    temporary_ = temporaryBeside(target_.path, ".part");
    const AVOutputFormat* format = av_guess_format(nullptr, target_.path.string().c_str(), nullptr);
    if (avformat_alloc_output_context2(&container_, format, nullptr, temporary_.c_str()) < 0 || !container_)
        throw Failure(target_.path.string() + ": cannot set up the container");
    stream_ = avformat_new_stream(container_, nullptr);
    if (stream_ == nullptr)
        throw Failure("out of memory");
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = frameRate_;
    avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    if (const int opened = avio_open(&container_->pb, temporary_.c_str(), AVIO_FLAG_WRITE); opened < 0)
        throw Failure("cannot write in " + folderOf(target_.path) + ": " + errorText(opened));
    AVDictionary* options = nullptr;
    if (target_.kind == OutputKind::mp4 || target_.kind == OutputKind::mov)
        av_dict_set(&options, "movflags", "+faststart", 0);
    if (target_.kind == OutputKind::gif)
        av_dict_set(&options, "loop", "0", 0);
    const int header = avformat_write_header(container_, &options);
    av_dict_free(&options);
    if (header < 0)
        throw Failure(target_.path.string() + ": cannot write the header: " + errorText(header));
}

void MediaOutput::write(const Frame& frame)
{
    if (av_frame_make_writable(picture_.get()) < 0)
        throw Failure("out of memory");
    const std::uint8_t* source[4] = {frame.topRow(), nullptr, nullptr, nullptr};
    const int strides[4] = {frame.downStride(), 0, 0, 0};
    sws_scale(scaler_.get(), source, strides, 0, height_, picture_->data, picture_->linesize);
    if (picture_->width != width_ || picture_->height != height_) {
        // Repeat the last column and row into the encoder's even size.
        for (int plane = 0; plane < 3; ++plane) {
            const int shift = plane == 0 ? 0 : 1;
            const int w = (width_ + shift) >> shift;
            const int h = (height_ + shift) >> shift;
            const int fullW = picture_->width >> shift;
            const int fullH = picture_->height >> shift;
            std::uint8_t* data = picture_->data[plane];
            const int stride = picture_->linesize[plane];
            for (int y = 0; y < h; ++y)
                std::memset(data + y * stride + w, data[y * stride + w - 1], std::size_t(fullW - w));
            for (int y = h; y < fullH; ++y)
                std::memcpy(data + y * stride, data + (h - 1) * stride, std::size_t(fullW));
        }
    }
    picture_->pts = framesWritten_++;
    encode(picture_.get());
}

void MediaOutput::encode(const AVFrame* frame)
{
    if (const int sent = avcodec_send_frame(encoder_.get(), frame); sent < 0 && sent != AVERROR_EOF)
        throw Failure(target_.path.string() + ": cannot encode: " + errorText(sent));
    while (true) {
        const int received = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return;
        if (received < 0)
            throw Failure(target_.path.string() + ": cannot encode: " + errorText(received));
        writePacket(*packet_);
        av_packet_unref(packet_.get());
    }
}

void MediaOutput::writePacket(AVPacket& packet)
{
    switch (target_.kind) {
    case OutputKind::png:
        lastPicture_.assign(packet.data, packet.data + packet.size);
        return;
    case OutputKind::pngSequence: {
        const std::filesystem::path final = sequenceFileName(target_.path.string(), packet.pts);
        const std::filesystem::path file = temporary_ / final.filename();
        writeFile(file, packet);
        sequenceFiles_.push_back(final);
        return;
    }
    default:
        break;
    }
    av_packet_rescale_ts(&packet, encoder_->time_base, stream_->time_base);
    packet.stream_index = stream_->index;
    if (const int written = av_interleaved_write_frame(container_, &packet); written < 0)
        throw Failure(target_.path.string() + ": cannot write: " + errorText(written));
}

void MediaOutput::writeFile(const std::filesystem::path& path, const AVPacket& packet)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(packet.data), packet.size);
    out.close();
    if (!out)
        throw Failure("cannot write " + path.string() + ": " + std::strerror(errno));
}

void MediaOutput::finish()
{
    encode(nullptr);
    std::error_code error;
    switch (target_.kind) {
    case OutputKind::png: {
        std::ofstream out(temporary_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(lastPicture_.data()), std::streamsize(lastPicture_.size()));
        out.close();
        if (!out)
            throw Failure("cannot write " + target_.path.string() + ": " + std::strerror(errno));
        std::filesystem::rename(temporary_, target_.path, error);
        break;
    }
    case OutputKind::pngSequence:
        for (const std::filesystem::path& file : sequenceFiles_) {
            if (!overwrite_ && std::filesystem::exists(file, error))
                throw Failure(file.string() + " exists; use -y to overwrite it");
        }
        for (const std::filesystem::path& file : sequenceFiles_) {
            std::filesystem::rename(temporary_ / file.filename(), file, error);
            if (error)
                break;
        }
        if (!error)
            std::filesystem::remove(temporary_, error);
        break;
    default:
        if (const int trailer = av_write_trailer(container_); trailer < 0)
            throw Failure(target_.path.string() + ": cannot finish the file: " + errorText(trailer));
        if (const int closed = avio_closep(&container_->pb); closed < 0)
            throw Failure(target_.path.string() + ": cannot finish the file: " + errorText(closed));
        std::filesystem::rename(temporary_, target_.path, error);
        break;
    }
    if (error)
        throw Failure("cannot put " + target_.path.string() + " in place: " + error.message());
    finished_ = true;
}

void MediaOutput::removeTemporary()
{
    if (temporary_.empty())
        return;
    std::error_code error;
    std::filesystem::remove_all(temporary_, error);
}

} // namespace torvik::cli
