#include "MediaInput.h"

#include "Errors.h"
#include "Interruption.h"
#include "OutputTarget.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace torvik::cli {

namespace {

// The inputs whose library messages are being kept, and the lock that
// keeps one from going while a message is handed to it.
std::mutex watchesMutex;
std::set<LoggedErrors*> watches;

// Some damage is only ever logged by the FFmpeg libraries, never returned: a
// Matroska file that ends inside an element, a GIF frame whose LZW data
// breaks off. Errors logged by an input's demuxer or decoder (its frame
// threads and slice threads share its opaque pointer) are kept for it;
// everything goes on to the library's own log as well.
void keepLoggedErrors(void* context, int level, const char* format, std::va_list arguments)
{
    if (level <= AV_LOG_ERROR && context != nullptr) {
        const AVClass* kind = *static_cast<const AVClass* const*>(context);
        void* owner = kind == avcodec_get_class()    ? static_cast<AVCodecContext*>(context)->opaque
                      : kind == avformat_get_class() ? static_cast<AVFormatContext*>(context)->opaque
                                                     : nullptr;
        if (owner != nullptr) {
            std::lock_guard lock(watchesMutex);
            if (const auto found = watches.find(static_cast<LoggedErrors*>(owner)); found != watches.end()) {
                char text[256] = {};
                std::va_list copy;
                va_copy(copy, arguments);
                std::vsnprintf(text, sizeof text, format, copy);
                va_end(copy);
                (*found)->add(text);
            }
        }
    }
    av_log_default_callback(context, level, format, arguments);
}

} // namespace

InputContext openInputFile(const std::filesystem::path& path, AVDictionary*& options, int& result, LoggedErrors* errors)
{
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr)
        throw Failure("out of memory");
    raw->interrupt_callback = {&interruptCallback, nullptr};
    raw->opaque = errors;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path.string();
    result = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    return InputContext(result < 0 ? nullptr : raw);
}

namespace {

std::string sizeText(std::int64_t width, std::int64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// The size a PNG file's header claims, 0 × 0 for anything else.
std::pair<std::int64_t, std::int64_t> pngSize(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || std::memcmp(header, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return {0, 0};
    auto bigEndian = [](const unsigned char* p) {
        return std::int64_t(p[0]) << 24 | std::int64_t(p[1]) << 16 | std::int64_t(p[2]) << 8 | std::int64_t(p[3]);
    };
    return {bigEndian(header + 16), bigEndian(header + 20)};
}

// What the decoder says of a frame it made despite errors: concealed
// damage passes for a picture, and is damage all the same.
std::string decodingErrors(const AVFrame& frame)
{
    std::string text;
    const auto add = [&](bool set, const char* what) {
        if (set)
            text += (text.empty() ? "" : ", ") + std::string(what);
    };
    add((frame.decode_error_flags & FF_DECODE_ERROR_INVALID_BITSTREAM) != 0, "invalid data");
    add((frame.decode_error_flags & FF_DECODE_ERROR_MISSING_REFERENCE) != 0, "a reference frame missing");
    add((frame.decode_error_flags & FF_DECODE_ERROR_DECODE_SLICES) != 0, "slices not decoded");
    add((frame.decode_error_flags & FF_DECODE_ERROR_CONCEALMENT_ACTIVE) != 0, "errors concealed");
    add((frame.flags & AV_FRAME_FLAG_CORRUPT) != 0, "marked corrupt");
    return "decoded with errors" + (text.empty() ? std::string() : " (" + text + ")");
}

// The formats that are full-range YUV whatever the frame says.
bool fullRangeFormat(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

} // namespace

LoggedErrors::LoggedErrors()
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(&keepLoggedErrors); });
    std::lock_guard lock(watchesMutex);
    watches.insert(this);
}

LoggedErrors::~LoggedErrors()
{
    std::lock_guard lock(watchesMutex);
    watches.erase(this);
}

void LoggedErrors::add(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.remove_suffix(1);
    std::lock_guard lock(mutex_);
    if (!text.empty())
        messages_.emplace_back(text);
}

std::vector<std::string> LoggedErrors::take()
{
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

AVColorSpace defaultMatrix(int width, int height)
{
    return width >= 1280 || height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

bool isFramePattern(const std::filesystem::path& path)
{
    const std::string name = path.filename().string();
    return name.find('%') != std::string::npos && sequenceNumberOf(name, sequenceFileName(name, 0)) == 0;
}

MediaInput::MediaInput(const std::filesystem::path& path, int width, int height, const InputOptions& options)
    : path_(path), keepDepth_(options.keepDepth), width_(width), height_(height), maxPixels_(options.maxPixels)
{
    const std::filesystem::path first = openFile(options);
    openDecoder();
    learnTiming(options);
    packet_.reset(av_packet_alloc());
    decoded_.reset(av_frame_alloc());
    if (!packet_ || !decoded_)
        throw Failure(path_.string() + ": out of memory");
    decodeFirst(first);
    learnPicture();
    ahead_.push_back(convert());
}

// Opens the file, or the first file of a frame pattern, and learns its
// streams; returns the file opened.
std::filesystem::path MediaInput::openFile(const InputOptions& options)
{
    const std::filesystem::path& path = path_;
    const std::string name = path.string();
    std::error_code error;
    // A file of that very name wins over a pattern, so x%d.png can be read.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    sequence_ = !std::filesystem::exists(status) && isFramePattern(path);
    std::filesystem::path first = path;
    if (sequence_) {
        const std::vector<long long> numbers = existingSequenceNumbers(path);
        if (numbers.empty())
            throw Failure(name + ": no file matches this frame pattern");
        firstNumber_ = numbers.front();
        first = path.parent_path() / sequenceFileName(path.filename().string(), firstNumber_);
    } else if (!std::filesystem::exists(status)) {
        throw Failure(name + ": no such file");
    }
    // Reading a pipe or a device could wait for ever, or never end.
    if (!std::filesystem::is_regular_file(std::filesystem::status(first, error)))
        throw Failure(first.string() + ": not a regular file");
    AVDictionary* openOptions = nullptr;
    if (sequence_)
        av_dict_set(&openOptions, "start_number", std::to_string(firstNumber_).c_str(), 0);
    else
        av_dict_set(&openOptions, "pattern_type", "none", 0);
    if (options.frameRate.num > 0 && options.frameRate.den > 0) {
        const std::string rate = std::to_string(options.frameRate.num) + "/" + std::to_string(options.frameRate.den);
        av_dict_set(&openOptions, "framerate", rate.c_str(), 0);
    }

    int opened = 0;
    format_ = openInputFile(path, openOptions, opened, logged_.get());
    av_dict_free(&openOptions);
    checkStop();
    if (opened < 0)
        throw Failure(name + ": cannot open it as video or image: " + errorText(opened));

    // No decoder, not even the one that learns the stream's properties, may
    // make a picture above the limit.
    std::vector<AVDictionary*> streamOptions(format_->nb_streams, nullptr);
    const std::string limit = std::to_string(maxPixels_);
    for (AVDictionary*& options : streamOptions)
        av_dict_set(&options, "max_pixels", limit.c_str(), 0);
    const int found = avformat_find_stream_info(format_.get(), streamOptions.data());
    for (AVDictionary*& options : streamOptions)
        av_dict_free(&options);
    checkStop();
    if (found < 0)
        throw Failure(name + ": cannot read it as video or image: " + errorText(found));

    return first;
}

// Opens a decoder for the file's video stream.
void MediaInput::openDecoder()
{
    const std::string name = path_.string();
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr)
        throw Failure(name + ": holds no video or picture");
    const AVStream* stream = format_->streams[stream_];
    const std::int64_t claimedWidth = stream->codecpar->width, claimedHeight = stream->codecpar->height;
    if (claimedWidth * claimedHeight > maxPixels_)
        throw Failure(name + ": its picture of " + sizeText(claimedWidth, claimedHeight) + " is larger than " +
                      std::to_string(maxPixels_) + " pixels; raise the limit with --max-pixels");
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
    // Slices only: frame threads report a damaged frame's errors at times
    // of their own, so that the same file could pass one run and fail the
    // next.
    decoder_->thread_type = FF_THREAD_SLICE;
    decoder_->opaque = logged_.get();
    decoder_->max_pixels = maxPixels_;
    decoder_->pkt_timebase = stream->time_base;
    if (const int ready = avcodec_open2(decoder_.get(), codec, nullptr); ready < 0)
        throw Failure(name + ": cannot decode its " + codec->name + " video: " + errorText(ready));
}

// The frame rate and the count of frames the file declares.
void MediaInput::learnTiming(const InputOptions& options)
{
    const AVStream* stream = format_->streams[stream_];
    const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0)
        frameRate_ = rate;
    if (options.frameRate.num > 0 && options.frameRate.den > 0)
        frameRate_ = options.frameRate;
    frameCountHint_ = stream->nb_frames;
    declaredFrames_ = frameCountHint_;
    // Without a count, the duration says how many frames there should be
    // (a Matroska file keeps it in its header).
    const double seconds = stream->duration > 0    ? double(stream->duration) * av_q2d(stream->time_base)
                           : format_->duration > 0 ? double(format_->duration) / AV_TIME_BASE
                                                   : 0;
    if (declaredFrames_ <= 0 && seconds > 0 && !sequence_)
        declaredFrames_ = std::int64_t(seconds * av_q2d(frameRate_) + 0.5);
}

// Decodes the first frame, or says why there is none.
void MediaInput::decodeFirst(const std::filesystem::path& first)
{
    const std::string name = path_.string();
    const std::string limit = std::to_string(maxPixels_);
    const AVCodecParameters& claimed = *format_->streams[stream_]->codecpar;
    const std::int64_t claimedWidth = claimed.width, claimedHeight = claimed.height;
    // A picture above the limit fails in the decoder, as an invalid
    // argument; its size, where the file says it, is the better message.
    bool decoded = false;
    std::optional<Failure> failed;
    try {
        decoded = decodeNext();
    } catch (const Failure& failure) {
        checkStop();
        failed = failure;
    }
    if (!decoded) {
        // A PNG that claims a picture too large to decode says so in its
        // header, which is worth naming.
        const auto [pngWidth, pngHeight] = pngSize(first);
        // Each side may claim up to 2^32 - 1, so the product is compared by
        // division.
        if (pngWidth > 0 && pngHeight > 0 && pngWidth > maxPixels_ / pngHeight)
            throw Failure(name + ": its picture of " + sizeText(pngWidth, pngHeight) + " is larger than " + limit +
                          " pixels; raise the limit with --max-pixels");
        if (claimedWidth <= 0 || claimedHeight <= 0)
            throw Failure(name + ": holds no picture that can be decoded (or one larger than " + limit +
                          " pixels; raise the limit with --max-pixels)");
        if (failed)
            throw *failed;
        throw Failure(name + ": holds no picture that can be decoded" +
                      (damage_.empty() ? std::string() : " (" + damage_.front().what + ")"));
    }
    if (std::int64_t(decoded_->width) * decoded_->height > maxPixels_)
        throw Failure(name + ": its picture of " + sizeText(decoded_->width, decoded_->height) + " is larger than " +
                      limit + " pixels; raise the limit with --max-pixels");
}

// The size, alpha, depth, colour, pixel shape and start of the picture, as
// its first frame has them.
void MediaInput::learnPicture()
{
    const AVStream* stream = format_->streams[stream_];
    if (width_ <= 0 || height_ <= 0) {
        width_ = decoded_->width;
        height_ = decoded_->height;
    }
    const AVPixFmtDescriptor* pixels = av_pix_fmt_desc_get(AVPixelFormat(decoded_->format));
    hasAlpha_ = pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    // A palette's entries are 8 bits whatever its indices.
    if (pixels != nullptr && (pixels->flags & AV_PIX_FMT_FLAG_PAL) == 0)
        bitDepth_ = std::max(8, pixels->comp[0].depth);
    colour_ = {decoded_->colorspace, decoded_->color_primaries, decoded_->color_trc, decoded_->color_range};
    // Range is YUV's: RGB (or a palette) is full whatever it is tagged, and
    // says nothing about the range of a YUV output.
    if (pixels != nullptr && (pixels->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0)
        colour_.range = AVCOL_RANGE_UNSPECIFIED;
    else if (fullRangeFormat(AVPixelFormat(decoded_->format)))
        colour_.range = AVCOL_RANGE_JPEG;
    const AVRational aspect = av_guess_sample_aspect_ratio(format_.get(), format_->streams[stream_], decoded_.get());
    if (aspect.num > 0 && aspect.den > 0)
        av_reduce(&sampleAspect_.num, &sampleAspect_.den, aspect.num, aspect.den, 1 << 30);
    if (decoded_->best_effort_timestamp != AV_NOPTS_VALUE)
        firstFrameSeconds_ = double(decoded_->best_effort_timestamp) * av_q2d(stream->time_base);
    timeBase_ = stream->time_base;
}

std::int64_t MediaInput::countFrames(const std::filesystem::path& path)
{
    AVDictionary* options = nullptr;
    std::error_code error;
    if (std::filesystem::exists(path, error))
        av_dict_set(&options, "pattern_type", "none", 0);
    else if (const std::vector<long long> numbers = existingSequenceNumbers(path); !numbers.empty())
        av_dict_set(&options, "start_number", std::to_string(numbers.front()).c_str(), 0);
    int opened = 0;
    InputContext format = openInputFile(path, options, opened);
    av_dict_free(&options);
    if (opened < 0)
        return 0;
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
    checkStop();
    return count;
}

bool MediaInput::isStill()
{
    if (ahead_.size() == 1 && !ended_ && decodeNext())
        ahead_.push_back(convert());
    // A clip cut short after its first frame is damaged, not a picture.
    return ahead_.size() == 1 && ended_ && damage_.empty();
}

bool MediaInput::skip()
{
    if (!ahead_.empty()) {
        ahead_.pop_front();
        return true;
    }
    if (ended_ || !decodeNext())
        return false;
    av_frame_unref(decoded_.get());
    return true;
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

void MediaInput::noteDamage(std::string what)
{
    // One note a frame is enough.
    if (!damage_.empty() && damage_.back().frame == decodedFrames_)
        return;
    damage_.push_back({decodedFrames_, std::move(what)});
}

void MediaInput::noteLogged()
{
    for (std::string& text : logged_->take())
        noteDamage(std::move(text));
}

bool MediaInput::decodeNext()
{
    while (!ended_) {
        checkStop();
        const int received = avcodec_receive_frame(decoder_.get(), decoded_.get());
        noteLogged();
        if (received == 0) {
            if ((decoded_->flags & AV_FRAME_FLAG_CORRUPT) != 0 || decoded_->decode_error_flags != 0)
                noteDamage(decodingErrors(*decoded_));
            ++decodedFrames_;
            return true;
        }
        if (received == AVERROR_EOF) {
            ended_ = true;
            break;
        }
        if (received == AVERROR_INVALIDDATA) {
            noteDamage("cannot be decoded: " + errorText(received));
            continue;
        }
        if (received != AVERROR(EAGAIN))
            throw Failure(path_.string() + ": cannot decode frame " + std::to_string(decodedFrames_) + ": " +
                          errorText(received));
        if (draining_) {
            ended_ = true;
            break;
        }
        const int read = av_read_frame(format_.get(), packet_.get());
        noteLogged();
        if (read == AVERROR_EXIT)
            checkStop();
        // Not damage: the file may be whole.
        if (read == AVERROR(ENOMEM))
            throw Failure("out of memory while reading frame " + std::to_string(decodedFrames_) + " of " +
                          path_.string());
        if (read < 0) {
            // The end of the file, or of what could be read of it: what the
            // decoder holds still comes out.
            if (read != AVERROR_EOF || (format_->pb != nullptr && format_->pb->error < 0))
                noteDamage("cannot be read: " + errorText(read != AVERROR_EOF ? read : format_->pb->error));
            draining_ = true;
            avcodec_send_packet(decoder_.get(), nullptr);
            noteLogged();
            continue;
        }
        if (packet_->stream_index == stream_) {
            if ((packet_->flags & AV_PKT_FLAG_CORRUPT) != 0)
                noteDamage("its data is damaged");
            const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
            noteLogged();
            if (sent == AVERROR_INVALIDDATA) {
                noteDamage("cannot be decoded: " + errorText(sent));
            } else if (sent < 0 && sent != AVERROR(EAGAIN)) {
                av_packet_unref(packet_.get());
                throw Failure(path_.string() + ": cannot decode frame " + std::to_string(decodedFrames_) + ": " +
                              errorText(sent));
            }
        }
        av_packet_unref(packet_.get());
    }
    return false;
}

Frame MediaInput::convert()
{
    if (width_ <= 0 || height_ <= 0 || decoded_->width <= 0 || decoded_->height <= 0)
        throw Failure(path_.string() + ": a frame has no size");
    Frame frame(width_, height_);
    // Written from the top row down, which the frame stores last.
    scale(scaler_, AV_PIX_FMT_BGRA, frame.topRow(), frame.downStride());
    // The module sees the 8-bit picture as from any other source; the deep
    // one is what the fire is laid over.
    if (keepDepth_ && bitDepth_ > 8) {
        frame.deep.resize(frame.pixels.size());
        scale(deepScaler_, AV_PIX_FMT_BGRA64, reinterpret_cast<std::uint8_t*>(frame.deepTopRow()),
              frame.deepDownStride());
    }
    if (decoded_->best_effort_timestamp != AV_NOPTS_VALUE)
        frame.time = decoded_->best_effort_timestamp;
    frame.duration = std::max<std::int64_t>(decoded_->pkt_duration, 0);
    av_frame_unref(decoded_.get());
    return frame;
}

void MediaInput::scale(Scaler& scaler, AVPixelFormat to, std::uint8_t* topRow, int downStride)
{
    const auto format = AVPixelFormat(decoded_->format);
    scaler.reset(sws_getCachedContext(scaler.release(), decoded_->width, decoded_->height, format, width_, height_, to,
                                      SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler)
        throw Failure(path_.string() + ": cannot convert frames of pixel format " +
                      (av_get_pix_fmt_name(format) ? av_get_pix_fmt_name(format) : "(unknown)"));
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor != nullptr && (descriptor->flags & AV_PIX_FMT_FLAG_RGB) == 0 && descriptor->nb_components >= 3) {
        // The matrix the stream declares, else the one its size implies.
        const AVColorSpace matrix =
            decoded_->colorspace != AVCOL_SPC_UNSPECIFIED && decoded_->colorspace != AVCOL_SPC_RGB
                ? decoded_->colorspace
                : defaultMatrix(decoded_->width, decoded_->height);
        const bool fullRange = decoded_->color_range == AVCOL_RANGE_JPEG || fullRangeFormat(format);
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(matrix), fullRange ? 1 : 0,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    std::uint8_t* planes[4] = {topRow, nullptr, nullptr, nullptr};
    const int strides[4] = {downStride, 0, 0, 0};
    sws_scale(scaler.get(), decoded_->data, decoded_->linesize, 0, decoded_->height, planes, strides);
}

} // namespace torvik::cli
