#include "MediaOutput.h"

#include "Errors.h"
#include "Interruption.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace torvik::cli {
namespace {

bool isPicture(OutputKind kind) { return kind == OutputKind::png || kind == OutputKind::pngSequence; }

// The container's file is written through a descriptor this program opened
// itself, never through a protocol the output's name might choose, and read
// back through it where the muxer rewrites its file (MP4's faststart). Each
// context keeps its own position, so a reader never moves the writer.
struct DescriptorIo {
    int descriptor;
    std::int64_t position = 0;
};

template <class Byte>
int writeToDescriptor(void* opaque, Byte* buffer, int size)
{
    auto& io = *static_cast<DescriptorIo*>(opaque);
    for (int done = 0; done < size;) {
        const ssize_t written = ::pwrite(io.descriptor, buffer + done, std::size_t(size - done), off_t(io.position));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += int(written);
        io.position += written;
    }
    return size;
}

int readFromDescriptor(void* opaque, std::uint8_t* buffer, int size)
{
    auto& io = *static_cast<DescriptorIo*>(opaque);
    while (true) {
        const ssize_t got = ::pread(io.descriptor, buffer, std::size_t(size), off_t(io.position));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR(errno);
        if (got == 0)
            return AVERROR_EOF;
        io.position += got;
        return int(got);
    }
}

std::int64_t seekInDescriptor(void* opaque, std::int64_t offset, int whence)
{
    auto& io = *static_cast<DescriptorIo*>(opaque);
    struct stat file {};
    if ((whence & AVSEEK_SIZE) != 0 || (whence & ~AVSEEK_FORCE) == SEEK_END) {
        if (::fstat(io.descriptor, &file) != 0)
            return AVERROR(errno);
        if ((whence & AVSEEK_SIZE) != 0)
            return file.st_size;
    }
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += io.position;
        break;
    case SEEK_END:
        offset += file.st_size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0)
        return AVERROR(EINVAL);
    return io.position = offset;
}

AVIOContext* openDescriptorIo(int descriptor, bool write)
{
    constexpr int bufferSize = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferSize));
    auto io = std::make_unique<DescriptorIo>(DescriptorIo{descriptor});
    // The writer's buffer is const from FFmpeg 6.1 on: the template takes
    // either.
    decltype(AVIOContext::write_packet) writer = nullptr;
    if (write)
        writer = writeToDescriptor;
    AVIOContext* context = buffer == nullptr
                               ? nullptr
                               : avio_alloc_context(buffer, bufferSize, write ? 1 : 0, io.get(),
                                                    write ? nullptr : readFromDescriptor, writer, seekInDescriptor);
    if (context == nullptr) {
        av_free(buffer);
        throw Failure("out of memory");
    }
    io.release();
    return context;
}

void closeDescriptorIo(AVIOContext*& context)
{
    if (context == nullptr)
        return;
    delete static_cast<DescriptorIo*>(context->opaque);
    av_freep(&context->buffer);
    avio_context_free(&context);
}

// A muxer that opens its own file again (to read it back) gets the one this
// program opened, and nothing else.
int reopenOutput(AVFormatContext* container, AVIOContext** context, const char* url, int flags, AVDictionary**)
{
    if (flags != AVIO_FLAG_READ || container->url == nullptr || std::strcmp(url, container->url) != 0)
        return AVERROR(EPERM);
    try {
        *context = openDescriptorIo(static_cast<const TemporaryFile*>(container->opaque)->descriptor(), false);
    } catch (const Failure&) {
        return AVERROR(ENOMEM);
    }
    return 0;
}

int closeReopenedOutput(AVFormatContext*, AVIOContext* context)
{
    closeDescriptorIo(context);
    return 0;
}

bool isYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) == 0;
}

bool subsampled(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    return descriptor != nullptr && (descriptor->log2_chroma_w != 0 || descriptor->log2_chroma_h != 0);
}

std::string rateText(AVRational rate) { return std::to_string(rate.num) + "/" + std::to_string(rate.den); }

struct GraphDeleter {
    void operator()(AVFilterGraph* graph) const { avfilter_graph_free(&graph); }
};
using Graph = std::unique_ptr<AVFilterGraph, GraphDeleter>;

} // namespace

// A GIF's palette is made for the whole clip: the frames go through
// palettegen as they come and wait in a spool file beside the output, and at
// the end they are mapped onto that palette with paletteuse.
class MediaOutput::Palette {
  public:
    // Frames come with their times in timeBase.
    Palette(int width, int height, AVRational timeBase, const std::filesystem::path& output)
        : width_(width), height_(height), timeBase_(timeBase)
    {
        AVFilterContext* sink = nullptr;
        statistics_ = makeGraph("[in]palettegen=stats_mode=full:reserve_transparent=0[out]", {&source_}, sink);
        paletteSink_ = sink;
        frame_.reset(av_frame_alloc());
        if (!frame_)
            throw Failure("out of memory");
        spool_.emplace(output, spoolSuffix);
    }

    void add(const Frame& frame, std::int64_t pts)
    {
        times_.push_back(pts);
        AVFrame* picture = picture_(frame);
        spool_->write({picture->data[0], frameBytes()});
        if (av_buffersrc_add_frame_flags(source_, picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
            throw Failure("cannot make the GIF's palette");
        ++frames_;
    }

    // Every frame, mapped onto the palette, to the encoder.
    template <typename Encode>
    void replay(Encode encode)
    {
        if (av_buffersrc_add_frame(source_, nullptr) < 0)
            throw Failure("cannot make the GIF's palette");
        FramePtr palette(av_frame_alloc());
        if (!palette || av_buffersink_get_frame(paletteSink_, palette.get()) < 0)
            throw Failure("cannot make the GIF's palette");
        AVFilterContext* frames = nullptr;
        AVFilterContext* colours = nullptr;
        AVFilterContext* sink = nullptr;
        Graph mapping = makeGraph("[in][pal]paletteuse=dither=sierra2_4a[out]", {&frames, &colours}, sink,
                                  AVPixelFormat(palette->format));
        if (av_buffersrc_add_frame(colours, palette.get()) < 0 || av_buffersrc_add_frame(colours, nullptr) < 0)
            throw Failure("cannot use the GIF's palette");
        FramePtr mapped(av_frame_alloc());
        for (std::int64_t i = 0; i <= frames_; ++i) {
            checkStop();
            if (i < frames_) {
                AVFrame* picture = picture_(Frame());
                spool_->read(std::uint64_t(i) * frameBytes(), {picture->data[0], frameBytes()});
                picture->pts = times_[std::size_t(i)];
                if (av_buffersrc_add_frame_flags(frames, picture, AV_BUFFERSRC_FLAG_KEEP_REF) < 0)
                    throw Failure("cannot use the GIF's palette");
            } else if (av_buffersrc_add_frame(frames, nullptr) < 0) {
                throw Failure("cannot use the GIF's palette");
            }
            while (av_buffersink_get_frame(sink, mapped.get()) >= 0) {
                encode(mapped.get());
                av_frame_unref(mapped.get());
            }
        }
    }

  private:
    // A graph from buffer sources of the frames (and of a palette) to a sink.
    Graph makeGraph(const char* description, std::vector<AVFilterContext**> sources, AVFilterContext*& sink,
                    AVPixelFormat paletteFormat = AV_PIX_FMT_NONE)
    {
        Graph graph(avfilter_graph_alloc());
        if (!graph)
            throw Failure("out of memory");
        graph->nb_threads = 1;
        AVFilterInOut* outputs = nullptr;
        const char* labels[] = {"in", "pal"};
        for (std::size_t i = sources.size(); i-- > 0;) {
            const std::string arguments = i == 0
                                              ? "video_size=" + std::to_string(width_) + "x" + std::to_string(height_) +
                                                    ":pix_fmt=" + std::to_string(int(AV_PIX_FMT_BGRA)) +
                                                    ":time_base=" + rateText(timeBase_) + ":pixel_aspect=1/1"
                                              : "video_size=16x16:pix_fmt=" + std::to_string(int(paletteFormat)) +
                                                    ":time_base=1/1:pixel_aspect=1/1";
            if (avfilter_graph_create_filter(sources[i], avfilter_get_by_name("buffer"), labels[i], arguments.c_str(),
                                             nullptr, graph.get()) < 0)
                throw Failure("cannot make the GIF's palette");
            AVFilterInOut* link = avfilter_inout_alloc();
            link->name = av_strdup(labels[i]);
            link->filter_ctx = *sources[i];
            link->pad_idx = 0;
            link->next = outputs;
            outputs = link;
        }
        if (avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr,
                                         graph.get()) < 0)
            throw Failure("cannot make the GIF's palette");
        AVFilterInOut* inputs = avfilter_inout_alloc();
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink;
        inputs->pad_idx = 0;
        inputs->next = nullptr;
        const int parsed = avfilter_graph_parse_ptr(graph.get(), description, &inputs, &outputs, nullptr);
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0)
            throw Failure("cannot make the GIF's palette: the FFmpeg libraries here lack palettegen or paletteuse");
        return graph;
    }

    // The shared picture, top row first, filled from a frame if it has one.
    AVFrame* picture_(const Frame& frame)
    {
        av_frame_unref(frame_.get());
        frame_->format = AV_PIX_FMT_BGRA;
        frame_->width = width_;
        frame_->height = height_;
        if (av_frame_get_buffer(frame_.get(), 0) < 0)
            throw Failure("out of memory");
        if (!frame.pixels.empty()) {
            for (int y = 0; y < height_; ++y)
                std::memcpy(frame_->data[0] + std::ptrdiff_t(y) * frame_->linesize[0], frame.row(height_ - 1 - y),
                            std::size_t(width_) * 4);
            frame_->pts = times_.back();
        }
        // The spool holds rows without padding.
        if (frame_->linesize[0] != width_ * 4)
            throw Failure("cannot make the GIF's palette");
        return frame_.get();
    }

    std::size_t frameBytes() const { return std::size_t(width_) * std::size_t(height_) * 4; }

    int width_;
    int height_;
    AVRational timeBase_;
    std::vector<std::int64_t> times_;
    std::optional<TemporaryFile> spool_;
    Graph statistics_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* paletteSink_ = nullptr;
    FramePtr frame_;
    std::int64_t frames_ = 0;
};

MediaOutput::MediaOutput(const OutputTarget& target, int width, int height, AVRational frameRate, bool overwrite)
    : MediaOutput(target, width, height, [&] {
          OutputOptions options;
          options.frameRate = frameRate;
          options.overwrite = overwrite;
          return options;
      }())
{
}

MediaOutput::MediaOutput(const OutputTarget& target, int width, int height, const OutputOptions& options)
    : target_(target), width_(width), height_(height), encodedWidth_(width), encodedHeight_(height), options_(options)
{
    const std::filesystem::path first =
        target_.kind == OutputKind::pngSequence
            ? std::filesystem::path(sequenceFileName(target_.path.string(), options_.firstNumber))
            : target_.path;
    std::error_code error;
    // A link at the name is something there too, even one that leads nowhere.
    if (!options_.overwrite && std::filesystem::exists(std::filesystem::symlink_status(first, error)))
        throw Failure(first.string() + " exists; use -y to overwrite it");
    if (std::filesystem::is_directory(first, error))
        throw Failure(first.string() + " is a folder");
    removeRenderLeftovers(first);

    const CodecChoice& choice = codecOf(target_);
    if (subsampled(AVPixelFormat(choice.pixelFormat)) && std::string_view(choice.codec) != "libvpx-vp9" &&
        std::string_view(choice.codec) != "libvpx" && (width % 2 != 0 || height % 2 != 0)) {
        switch (options_.evenSize) {
        case EvenSize::refuse:
            throw UsageError(target_.path.string() + ": " + choice.codec + " needs an even width and height, and the " +
                             "picture is " + std::to_string(width) + " x " + std::to_string(height) +
                             "; write .mov, .mkv or .webm, which keep it, or ask for --even pad or --even crop");
        case EvenSize::pad:
            encodedWidth_ = (width + 1) & ~1;
            encodedHeight_ = (height + 1) & ~1;
            break;
        case EvenSize::crop:
            encodedWidth_ = width & ~1;
            encodedHeight_ = height & ~1;
            if (encodedWidth_ == 0 || encodedHeight_ == 0)
                throw UsageError(target_.path.string() + ": a picture of " + std::to_string(width) + " x " +
                                 std::to_string(height) + " cannot be cropped to an even size");
            break;
        }
    }

    packet_.reset(av_packet_alloc());
    picture_.reset(av_frame_alloc());
    if (!packet_ || !picture_)
        throw Failure("out of memory");

    // A constructor that throws runs no destructor: what is open so far is
    // closed, and the temporary file or folder removed, here.
    try {
        if (target_.kind == OutputKind::pngSequence)
            frames_.emplace(target_.path, options_.firstNumber);
        else
            file_.emplace(target_.path, partSuffix);
        openEncoder();
        if (!isPicture(target_.kind))
            openContainer();
        else if (rotationOf(options_.metadata) != 0)
            dropped_.push_back("the input is shown " + turnText(options_.metadata) +
                               ", which a PNG cannot say: its frames are written as stored");
    } catch (...) {
        release();
        throw;
    }
}

MediaOutput::~MediaOutput() { release(); }

void MediaOutput::release()
{
    audio_.reset();
    subtitles_.reset();
    palette_.reset();
    // Some muxers (GIF's) free what they hold only in their trailer, which
    // a dropped output would otherwise never get; it goes to the temporary
    // file, removed below.
    if (container_ != nullptr && headerWritten_ && !trailerWritten_)
        av_write_trailer(container_);
    if (container_ != nullptr) {
        closeDescriptorIo(container_->pb);
        avformat_free_context(container_);
        container_ = nullptr;
    }
    // Whatever was not put in place goes.
    file_.reset();
    frames_.reset();
}

void MediaOutput::openEncoder()
{
    const CodecChoice& choice = codecOf(target_);
    const AVCodec* codec = avcodec_find_encoder_by_name(choice.codec);
    if (codec == nullptr)
        throw Failure(std::string("the FFmpeg libraries here have no ") + choice.codec + " encoder for " +
                      target_.path.string());
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_)
        throw Failure("out of memory");
    AVCodecContext& c = *encoder_;
    deep_ = options_.depth > 8 && choice.deepPixelFormat != AV_PIX_FMT_NONE;
    const auto format = AVPixelFormat(deep_ ? choice.deepPixelFormat : choice.pixelFormat);
    const std::string_view name = choice.codec;
    c.width = encodedWidth_;
    c.height = encodedHeight_;
    c.pix_fmt = format;
    // Files of video keep each frame's time (a GIF to its hundredths of a
    // second); pictures and sequences are written a frame of the rate each.
    timed_ = options_.timeBase.num > 0 && options_.timeBase.den > 0 && !isPicture(target_.kind);
    c.time_base = timed_ ? options_.timeBase : av_inv_q(options_.frameRate);
    c.framerate = options_.frameRate;
    c.sample_aspect_ratio = options_.sampleAspect;
    c.thread_count = 0;

    const AVColorSpace matrix = setColour(c);
    setQuality(c);
    // An interlaced picture stays so: its field order goes with the stream,
    // and the encoders that code fields are told to.
    const AVFieldOrder fieldOrder = options_.metadata.fieldOrder;
    if (interlaced(fieldOrder) && !isPicture(target_.kind) && target_.kind != OutputKind::gif) {
        c.field_order = fieldOrder;
        if (name == "libx264" || name == "prores_ks")
            c.flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
    }
    if (!isPicture(target_.kind)) {
        const AVOutputFormat* container = av_guess_format(nullptr, target_.path.string().c_str(), nullptr);
        if (container != nullptr && (container->flags & AVFMT_GLOBALHEADER))
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int opened = avcodec_open2(&c, codec, nullptr); opened < 0)
        throw Failure(target_.path.string() + ": cannot start the " + choice.codec + " encoder: " + errorText(opened));

    if (target_.kind == OutputKind::gif) {
        palette_ = std::make_unique<Palette>(width_, height_, c.time_base, target_.path);
        return;
    }
    openPicture(matrix);
}

// Colour: the input's properties where it declares them; for YUV the
// matrix its size implies where it does not (BT.709 for HD), and the
// matching primaries and transfer for HD. Returns the YUV matrix.
AVColorSpace MediaOutput::setColour(AVCodecContext& c) const
{
    const std::string_view name = codecOf(target_).codec;
    const AVPixelFormat format = c.pix_fmt;
    const ColourProperties& colour = options_.colour;
    const bool hd = width_ >= 1280 || height_ >= 720;
    c.color_primaries = colour.primaries != AVCOL_PRI_UNSPECIFIED ? colour.primaries
                        : hd                                      ? AVCOL_PRI_BT709
                                                                  : AVCOL_PRI_UNSPECIFIED;
    c.color_trc = colour.transfer != AVCOL_TRC_UNSPECIFIED ? colour.transfer
                  : hd                                     ? AVCOL_TRC_BT709
                                                           : AVCOL_TRC_UNSPECIFIED;
    const AVColorSpace matrix = colour.matrix != AVCOL_SPC_UNSPECIFIED && colour.matrix != AVCOL_SPC_RGB
                                    ? colour.matrix
                                    : defaultMatrix(width_, height_);
    // Full-range YUV stays full where the encoder can say so; ProRes is
    // video range by definition.
    const bool fullRange = colour.range == AVCOL_RANGE_JPEG && name != "prores_ks";
    if (isYuv(format)) {
        c.colorspace = matrix;
        c.color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    } else if (target_.kind != OutputKind::gif) {
        c.colorspace = AVCOL_SPC_RGB;
        c.color_range = AVCOL_RANGE_JPEG;
    }
    return matrix;
}

// The encoder's own options, and --quality on its scale.
void MediaOutput::setQuality(AVCodecContext& c) const
{
    const std::string_view name = codecOf(target_).codec;
    const std::optional<int> quality = options_.quality;
    if (name == "prores_ks") {
        av_opt_set(c.priv_data, "profile", "4444", 0);
        c.codec_tag = MKTAG('a', 'p', '4', 'h');
        if (quality) {
            // ProRes quantisers run from 1 (best) to about 32 for usable
            // pictures.
            c.flags |= AV_CODEC_FLAG_QSCALE;
            c.global_quality = FF_QP2LAMBDA * std::max(1, int(std::lround(1 + *quality * 31.0 / worstQuality)));
        }
    } else if (name == "libvpx-vp9" || name == "libvpx") {
        // VP8 and VP9 quantisers run from 0 to 63.
        const int crf = quality ? int(std::lround(*quality * 63.0 / worstQuality)) : 30;
        av_opt_set_int(c.priv_data, "crf", name == "libvpx" ? std::max(crf, 4) : crf, 0);
        // VP8's constant quality needs a ceiling of bits; VP9's must have none.
        c.bit_rate = name == "libvpx" ? 50'000'000 : 0;
        av_opt_set_int(c.priv_data, "row-mt", 1, 0);
        av_opt_set_int(c.priv_data, "cpu-used", 4, 0);
        av_opt_set(c.priv_data, "deadline", "good", 0);
        // VP8 carries alpha only without alternate reference frames.
        if (name == "libvpx")
            av_opt_set_int(c.priv_data, "auto-alt-ref", 0, 0);
    } else if (name == "ffv1") {
        av_opt_set_int(c.priv_data, "level", 3, 0);
        av_opt_set_int(c.priv_data, "slicecrc", 1, 0);
    } else if (name == "libx264" || name == "libx265") {
        av_opt_set(c.priv_data, "preset", "fast", 0);
        av_opt_set(c.priv_data, "crf", std::to_string(quality.value_or(18)).c_str(), 0);
        if (name == "libx265")
            av_opt_set(c.priv_data, "x265-params", "log-level=error", 0);
        if (target_.kind == OutputKind::mov || target_.kind == OutputKind::mp4)
            c.codec_tag = name == "libx265" ? MKTAG('h', 'v', 'c', '1') : 0;
    }
}

// The frame the encoder is fed, and the scaler that fills it.
void MediaOutput::openPicture(AVColorSpace matrix)
{
    const AVCodecContext& c = *encoder_;
    const AVPixelFormat format = c.pix_fmt;
    picture_->format = c.pix_fmt;
    picture_->width = c.width;
    picture_->height = c.height;
    picture_->sample_aspect_ratio = c.sample_aspect_ratio;
    picture_->colorspace = c.colorspace;
    picture_->color_range = c.color_range;
    picture_->color_primaries = c.color_primaries;
    picture_->color_trc = c.color_trc;
    if (interlaced(c.field_order)) {
        const bool topFirst = c.field_order == AV_FIELD_TT || c.field_order == AV_FIELD_TB;
#ifdef AV_FRAME_FLAG_INTERLACED
        picture_->flags |= AV_FRAME_FLAG_INTERLACED | (topFirst ? AV_FRAME_FLAG_TOP_FIELD_FIRST : 0);
#else
        picture_->interlaced_frame = 1;
        picture_->top_field_first = topFirst ? 1 : 0;
#endif
    }
    if (av_frame_get_buffer(picture_.get(), 0) < 0)
        throw Failure("out of memory");
    // A deep picture for an RGB encoder is only reordered, which convertDeep
    // does exactly.
    if (deep_ && !isYuv(format))
        return;
    // A crop reads only the encoded part of each frame.
    const int readWidth = std::min(width_, encodedWidth_);
    const int readHeight = std::min(height_, encodedHeight_);
    scaler_.reset(sws_getContext(readWidth, readHeight, deep_ ? AV_PIX_FMT_BGRA64 : AV_PIX_FMT_BGRA, readWidth,
                                 readHeight, c.pix_fmt, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                 nullptr, nullptr));
    if (!scaler_)
        throw Failure(target_.path.string() + ": cannot convert frames for the encoder");
    if (isYuv(format))
        sws_setColorspaceDetails(scaler_.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(matrix),
                                 c.color_range == AVCOL_RANGE_JPEG ? 1 : 0, 0, 1 << 16, 1 << 16);
}

void MediaOutput::openContainer()
{
    const AVOutputFormat* format = av_guess_format(nullptr, target_.path.string().c_str(), nullptr);
    if (avformat_alloc_output_context2(&container_, format, nullptr, file_->path().c_str()) < 0 || !container_)
        throw Failure(target_.path.string() + ": cannot set up the container");
    container_->interrupt_callback = {&interruptCallback, nullptr};
    // Nothing but the file opened here is ever written or read.
    container_->opaque = &*file_;
    container_->io_open = reopenOutput;
    container_->io_close2 = closeReopenedOutput;
    container_->protocol_whitelist = av_strdup("file");
    container_->flags |= AVFMT_FLAG_CUSTOM_IO;
    container_->pb = openDescriptorIo(file_->descriptor(), true);
    // The same render writes the same bytes: Matroska would draw a random
    // segment and track identity each time.
    container_->flags |= AVFMT_FLAG_BITEXACT;
    stream_ = avformat_new_stream(container_, nullptr);
    if (stream_ == nullptr)
        throw Failure("out of memory");
    stream_->time_base = encoder_->time_base;
    stream_->avg_frame_rate = options_.frameRate;
    stream_->sample_aspect_ratio = options_.sampleAspect;
    avcodec_parameters_from_context(stream_->codecpar, encoder_.get());
    dropped_ = writeMetadata(options_.metadata, target_.kind, container_, stream_);
    // What the format carries of the input's sound and subtitles.
    const OutputFormat& carried = outputFormat(target_.kind);
    if (options_.audio && !carried.audioEncoders.empty())
        audio_ = std::make_unique<AudioTrack>(*options_.audio, container_, target_.kind);
    if (options_.subtitles && carried.textSubtitles != AV_CODEC_ID_NONE) {
        subtitles_ = std::make_unique<SubtitleTrack>(options_.subtitles->path, options_.subtitles->from, container_,
                                                     target_.kind);
        dropped_.insert(dropped_.end(), subtitles_->dropped().begin(), subtitles_->dropped().end());
    }
    AVDictionary* options = nullptr;
    if (target_.kind == OutputKind::mp4 || target_.kind == OutputKind::mov)
        av_dict_set(&options, "movflags", "+faststart+write_colr", 0);
    if (target_.kind == OutputKind::gif)
        av_dict_set(&options, "loop", "0", 0);
    const int header = avformat_write_header(container_, &options);
    av_dict_free(&options);
    if (header < 0)
        throw Failure(target_.path.string() + ": cannot write the header: " + errorText(header));
    headerWritten_ = true;
}

void MediaOutput::convert(const Frame& frame)
{
    if (av_frame_make_writable(picture_.get()) < 0)
        throw Failure("out of memory");
    if (deep_) {
        convertDeep(frame);
    } else {
        // A frame laid over a deep picture for an output that keeps 8 bits.
        const std::uint8_t* top = nullptr;
        if (frame.pixels.empty() && !frame.deep.empty()) {
            narrowed_.resize(frame.deep.size());
            std::transform(frame.deep.begin(), frame.deep.end(), narrowed_.begin(),
                           [](std::uint16_t value) { return std::uint8_t((value + 128u) / 257u); });
            top = narrowed_.data() + std::size_t(frame.height - 1) * std::size_t(frame.width) * 4;
        } else {
            top = frame.topRow();
        }
        const std::uint8_t* source[4] = {top, nullptr, nullptr, nullptr};
        const int strides[4] = {frame.downStride(), 0, 0, 0};
        sws_scale(scaler_.get(), source, strides, 0, std::min(height_, encodedHeight_), picture_->data,
                  picture_->linesize);
    }
    if (encodedWidth_ > width_ || encodedHeight_ > height_) {
        // --even pad: repeat the last column and row into the even size.
        const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(picture_->format));
        const int sample = descriptor->comp[0].depth > 8 ? 2 : 1;
        for (int plane = 0; plane < 3; ++plane) {
            const int shiftW = plane == 0 ? 0 : descriptor->log2_chroma_w;
            const int shiftH = plane == 0 ? 0 : descriptor->log2_chroma_h;
            const int w = (width_ + (1 << shiftW) - 1) >> shiftW;
            const int h = (height_ + (1 << shiftH) - 1) >> shiftH;
            const int fullW = encodedWidth_ >> shiftW;
            const int fullH = encodedHeight_ >> shiftH;
            std::uint8_t* data = picture_->data[plane];
            const int stride = picture_->linesize[plane];
            for (int y = 0; y < h; ++y)
                for (int x = w; x < fullW; ++x)
                    std::memcpy(data + y * stride + x * sample, data + y * stride + (w - 1) * sample,
                                std::size_t(sample));
            for (int y = h; y < fullH; ++y)
                std::memcpy(data + y * stride, data + (h - 1) * stride, std::size_t(fullW * sample));
        }
    }
}

// The frame's 16-bit picture (or its 8-bit one widened exactly) to the
// encoder: through the scaler for YUV, else reordered into the RGB planes
// or the big-endian pixels of the encoder's format, value for value.
void MediaOutput::convertDeep(const Frame& frame)
{
    const std::uint16_t* top = nullptr;
    if (frame.deep.empty()) {
        widened_.resize(frame.pixels.size());
        std::transform(frame.pixels.begin(), frame.pixels.end(), widened_.begin(),
                       [](std::uint8_t value) { return std::uint16_t(value * 257u); });
        top = widened_.data() + std::size_t(frame.height - 1) * std::size_t(frame.width) * 4;
    } else {
        top = frame.deepTopRow();
    }
    if (scaler_) {
        const std::uint8_t* source[4] = {reinterpret_cast<const std::uint8_t*>(top), nullptr, nullptr, nullptr};
        const int strides[4] = {frame.deepDownStride(), 0, 0, 0};
        sws_scale(scaler_.get(), source, strides, 0, std::min(height_, encodedHeight_), picture_->data,
                  picture_->linesize);
        return;
    }
    auto put = [](std::uint8_t* at, std::uint16_t value, bool bigEndian) {
        at[bigEndian ? 1 : 0] = std::uint8_t(value);
        at[bigEndian ? 0 : 1] = std::uint8_t(value >> 8);
    };
    const bool packed = picture_->format == AV_PIX_FMT_RGBA64BE;
    for (int y = 0; y < height_; ++y) {
        const std::uint16_t* row = top - std::ptrdiff_t(y) * width_ * 4; // blue, green, red, alpha
        for (int x = 0; x < width_; ++x) {
            const std::uint16_t* pixel = row + std::ptrdiff_t(x) * 4;
            if (packed) {
                std::uint8_t* at = picture_->data[0] + std::ptrdiff_t(y) * picture_->linesize[0] + x * 8;
                for (int c = 0; c < 4; ++c)
                    put(at + 2 * c, pixel[c == 3 ? 3 : 2 - c], true);
            } else {
                // Green, blue, red and alpha planes.
                constexpr int channelOf[4] = {1, 0, 2, 3};
                for (int plane = 0; plane < 4; ++plane)
                    put(picture_->data[plane] + std::ptrdiff_t(y) * picture_->linesize[plane] + x * 2,
                        pixel[channelOf[plane]], false);
            }
        }
    }
}

void MediaOutput::write(const Frame& frame)
{
    std::int64_t pts = framesWritten_;
    if (timed_) {
        // A frame without a time follows the one before it; times must
        // rise, so one that repeats or goes back a time does too, by a tick.
        if (frame.time && !firstTime_)
            firstTime_ = *frame.time;
        pts = frame.time ? *frame.time - *firstTime_ : lastPts_ + std::max<std::int64_t>(lastDuration_, 1);
        if (framesWritten_ > 0) {
            pts = std::max(pts, lastPts_ + 1);
            const std::int64_t step = pts - lastPts_;
            shortestStep_ = framesWritten_ == 1 ? step : std::min(shortestStep_, step);
            longestStep_ = std::max(longestStep_, step);
        } else {
            pts = std::max<std::int64_t>(pts, 0);
        }
        // A frame that does not say how long it lasts lasts as long as the
        // step to it, or a frame of the rate.
        lastDuration_ =
            frame.duration > 0 ? frame.duration
            : framesWritten_ > 0
                ? pts - lastPts_
                : std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(options_.frameRate), options_.timeBase));
        lastPts_ = pts;
        durations_[pts] = lastDuration_;
    }
    if (palette_) {
        palette_->add(frame, pts);
        ++framesWritten_;
        return;
    }
    convert(frame);
    if (framesWritten_ == 0) {
        // Sound and subtitles start at the first frame's own time where it
        // has one.
        const auto startOf = [&](double declared) {
            return firstTime_ ? double(*firstTime_) * av_q2d(options_.timeBase) : declared;
        };
        if (audio_)
            audio_->begin(startOf(options_.audio->from));
        if (subtitles_)
            subtitles_->begin(startOf(options_.subtitles->from));
    }
    picture_->pts = pts;
    ++framesWritten_;
    encode(picture_.get());
    if (audio_)
        audio_->writeUntil(writtenSeconds());
    if (subtitles_)
        subtitles_->writeUntil(writtenSeconds());
}

double MediaOutput::writtenSeconds() const
{
    if (timed_)
        return framesWritten_ == 0 ? 0 : double(lastPts_ + lastDuration_) * av_q2d(options_.timeBase);
    return double(framesWritten_) / av_q2d(options_.frameRate);
}

void MediaOutput::encode(const AVFrame* frame)
{
    if (const int sent = avcodec_send_frame(encoder_.get(), frame); sent < 0 && sent != AVERROR_EOF)
        throw Failure(target_.path.string() + ": cannot encode: " + errorText(sent));
    while (true) {
        // A flush can take long: a stop still ends it.
        checkStop();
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
    case OutputKind::pngSequence:
        frames_->writeFrame(options_.firstNumber + packet.pts, {packet.data, std::size_t(packet.size)});
        return;
    default:
        break;
    }
    // Each packet lasts as long as its frame: the last one's sets where the
    // file ends.
    if (const auto found = durations_.find(packet.pts); found != durations_.end()) {
        packet.duration = found->second;
        durations_.erase(found);
    }
    av_packet_rescale_ts(&packet, encoder_->time_base, stream_->time_base);
    // A container's clock may be coarser than the frames' times (a GIF's
    // counts hundredths of a second): a frame that would share a tick with
    // the one before it is moved on by one.
    if (packet.dts != AV_NOPTS_VALUE) {
        if (lastDts_ && packet.dts <= *lastDts_) {
            packet.dts = *lastDts_ + 1;
            if (packet.pts != AV_NOPTS_VALUE)
                packet.pts = std::max(packet.pts, packet.dts);
        }
        lastDts_ = packet.dts;
    }
    packet.stream_index = stream_->index;
    if (const int written = av_interleaved_write_frame(container_, &packet); written < 0) {
        checkStop();
        throw Failure(target_.path.string() + ": cannot write: " + errorText(written));
    }
}

void MediaOutput::finish()
{
    if (palette_)
        palette_->replay([&](AVFrame* mapped) { encode(mapped); });
    encode(nullptr);
    switch (target_.kind) {
    case OutputKind::png:
        file_->write(lastPicture_);
        // The last moment a stop can still drop the output.
        checkStop();
        file_->place(target_.path, options_.overwrite);
        break;
    case OutputKind::pngSequence:
        frames_->commit(options_.overwrite);
        break;
    default:
        if (audio_)
            audio_->finish(writtenSeconds());
        if (subtitles_)
            subtitles_->finish(writtenSeconds());
        trailerWritten_ = true;
        if (const int trailer = av_write_trailer(container_); trailer < 0) {
            checkStop();
            throw Failure(target_.path.string() + ": cannot finish the file: " + errorText(trailer));
        }
        avio_flush(container_->pb);
        if (container_->pb->error < 0)
            throw Failure("cannot write " + target_.path.string() + ": " + errorText(container_->pb->error));
        checkStop();
        file_->place(target_.path, options_.overwrite);
        break;
    }
}

} // namespace torvik::cli
