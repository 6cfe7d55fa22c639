// torvik render on footage as editors have it, made by the real ffmpeg from
// its own sources: sound carried and in sync, colour and pixel shape kept,
// damaged and hostile input reported, signals honoured, and the options a
// user reaches for first (--over colours, --fps, --matte, sequences).

#include "MediaInput.h"
#include "OutputTarget.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

// What a file holds, read with the FFmpeg libraries: each stream's codec
// and its span of time from its packets, and the video's properties.
struct StreamSpan {
    std::string codec;
    double start = 1e9;
    double end = -1e9;
};

struct Probe {
    std::map<AVMediaType, StreamSpan> streams;
    int width = 0;
    int height = 0;
    AVRational sampleAspect{0, 1};
    AVRational frameRate{0, 1};
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    std::int64_t videoPackets = 0;
};

Probe probe(const fs::path& path)
{
    Probe result;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return result;
    InputContext format(raw);
    avformat_find_stream_info(raw, nullptr);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        result.streams[stream->codecpar->codec_type].codec = avcodec_get_name(stream->codecpar->codec_id);
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            result.width = stream->codecpar->width;
            result.height = stream->codecpar->height;
            result.sampleAspect = av_guess_sample_aspect_ratio(raw, raw->streams[i], nullptr);
            result.frameRate = stream->avg_frame_rate;
            result.matrix = stream->codecpar->color_space;
            result.primaries = stream->codecpar->color_primaries;
            result.transfer = stream->codecpar->color_trc;
        }
    }
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(raw, packet.get()) >= 0) {
        const AVStream* stream = raw->streams[packet->stream_index];
        StreamSpan& span = result.streams[stream->codecpar->codec_type];
        const double base = av_q2d(stream->time_base);
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        span.start = std::min(span.start, double(pts) * base);
        span.end = std::max(span.end, double(pts + packet->duration) * base);
        result.videoPackets += stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        av_packet_unref(packet.get());
    }
    // MP4's demuxer leaves some packets without a duration, though its
    // table of sample durations has them: the stream's own length says
    // where its last sample ends.
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream* stream = raw->streams[i];
        if (stream->duration != AV_NOPTS_VALUE && stream->start_time != AV_NOPTS_VALUE) {
            StreamSpan& span = result.streams[stream->codecpar->codec_type];
            span.end = std::max(span.end, double(stream->start_time + stream->duration) * av_q2d(stream->time_base));
        }
    }
    return result;
}

// The first channel of a 16-bit PCM stream, and when its first sample plays.
struct Samples {
    double start = 0;
    int rate = 0;
    std::vector<std::int16_t> first;
};

Samples decodePcm(const fs::path& path)
{
    Samples samples;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return samples;
    InputContext format(raw);
    avformat_find_stream_info(raw, nullptr);
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0 || raw->streams[index]->codecpar->codec_id != AV_CODEC_ID_PCM_S16LE)
        return samples;
    const AVStream* stream = raw->streams[index];
    const int channels = stream->codecpar->ch_layout.nb_channels;
    samples.rate = stream->codecpar->sample_rate;
    bool first = true;
    PacketPtr packet(av_packet_alloc());
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (first)
                samples.start = double(packet->pts) * av_q2d(stream->time_base);
            first = false;
            const auto* data = reinterpret_cast<const std::int16_t*>(packet->data);
            for (int i = 0; i + channels <= packet->size / 2; i += channels)
                samples.first.push_back(data[i]);
        }
        av_packet_unref(packet.get());
    }
    return samples;
}

// The luma byte at the middle of a video's first frame, as stored.
int middleLuma(const fs::path& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    InputContext format(raw);
    avformat_find_stream_info(raw, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    CodecContext decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), raw->streams[index]->codecpar);
    avcodec_open2(decoder.get(), codec, nullptr);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            return frame->data[0][(frame->height / 2) * frame->linesize[0] + frame->width / 2];
    }
    avcodec_send_packet(decoder.get(), nullptr);
    if (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
        return frame->data[0][(frame->height / 2) * frame->linesize[0] + frame->width / 2];
    return -1;
}

std::vector<Frame> readAll(const fs::path& path)
{
    MediaInput input(path);
    std::vector<Frame> frames;
    while (std::optional<Frame> frame = input.read())
        frames.push_back(std::move(*frame));
    return frames;
}

class Footage : public ProgramFolder {
  protected:
    // 2 s of a moving picture with noise for sound (no two stretches
    // alike, so that an offset shows), in the given codecs.
    void makeFootage(const std::string& name, const std::string& audioCodec, const std::string& size = "320x240")
    {
        ffmpeg({"-f",       "lavfi",   "-i",        "testsrc2=size=" + size + ":rate=25:duration=2",
                "-f",       "lavfi",   "-i",        "anoisesrc=seed=7:sample_rate=48000:amplitude=0.5:duration=2",
                "-c:v",     "libx264", "-preset",   "ultrafast",
                "-pix_fmt", "yuv420p", "-c:a",      audioCodec,
                "-ac",      "2",       "-shortest", name});
    }
};

TEST_F(Footage, SoundIsCarriedTrimmedAndInSync)
{
    makeFootage("pcm.mkv", "pcm_s16le");
    makeFootage("aac.mp4", "aac");
    const Samples original = decodePcm(folder / "pcm.mkv");
    ASSERT_GT(original.first.size(), 90000u);
    const struct {
        std::string input;
        std::string output;
        std::string codec; // of the sound written
        bool copied;
    } cases[] = {
        {"pcm.mkv", "out.mkv", "pcm_s16le", true}, {"pcm.mkv", "out.mov", "pcm_s16le", true},
        {"pcm.mkv", "out.mp4", "aac", false},      {"aac.mp4", "copy.mp4", "aac", true},
        {"aac.mp4", "out.webm", "opus", false},    {"aac.mp4", "aac.mkv", "aac", true},
        {"aac.mp4", "aac.mov", "aac", true},
    };
    constexpr int start = 5, frames = 20;
    constexpr double frame = 1.0 / 25;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " to " + c.output);
        const Outcome run = torvik({"render", c.input, c.output, "--start", std::to_string(start), "--frames",
                                    std::to_string(frames), "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Probe out = probe(folder / c.output);
        ASSERT_TRUE(out.streams.contains(AVMEDIA_TYPE_AUDIO));
        EXPECT_EQ(out.streams.at(AVMEDIA_TYPE_AUDIO).codec, c.codec);
        const StreamSpan& video = out.streams.at(AVMEDIA_TYPE_VIDEO);
        const StreamSpan& audio = out.streams.at(AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(out.videoPackets, frames);
        // Sound starts with the picture and is as long, within a frame.
        EXPECT_NEAR(audio.start, video.start, frame);
        EXPECT_NEAR(audio.end - audio.start, frames * frame, frame);
        if (c.copied && c.codec == "pcm_s16le") {
            // The very samples of the input from the first rendered frame on.
            const Samples written = decodePcm(folder / c.output);
            ASSERT_GT(written.first.size(), std::size_t(0.7 * frames * frame * 48000));
            // Where its timestamps put them, to the millisecond that
            // Matroska keeps.
            const auto expected = std::llround((written.start + start * frame) * original.rate);
            bool found = false;
            for (long long offset = std::max(expected - 96, 0LL); offset <= expected + 96 && !found; ++offset)
                found = std::size_t(offset) + written.first.size() <= original.first.size() &&
                        std::equal(written.first.begin(), written.first.end(), original.first.begin() + offset);
            EXPECT_TRUE(found) << "the samples written are not those at " << written.start << " s";
        }
    }

    // --no-audio leaves it out; picture outputs never have any.
    ASSERT_EQ(torvik({"render", "aac.mp4", "mute.mp4", "--frames", "3", "--no-audio", "--quiet"}).status, 0);
    EXPECT_FALSE(probe(folder / "mute.mp4").streams.contains(AVMEDIA_TYPE_AUDIO));
    ASSERT_EQ(torvik({"render", "aac.mp4", "still.gif", "--frames", "3", "--quiet"}).status, 0);
    EXPECT_FALSE(probe(folder / "still.gif").streams.contains(AVMEDIA_TYPE_AUDIO));
}

// An MPEG program stream whose audio packet `which` (counting those that
// carry a time) repeats the time of the one before, as some DVDs have it.
void repeatAudioTime(const fs::path& from, const fs::path& to, int which)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // The times of private stream 1 (AC-3 on DVDs): five bytes after a
    // header whose flags say a time is there.
    std::vector<std::size_t> times;
    for (std::size_t at = bytes.find("\x00\x00\x01\xbd", 0, 4); at != std::string::npos && at + 14 < bytes.size();
         at = bytes.find("\x00\x00\x01\xbd", at + 4, 4))
        if ((static_cast<unsigned char>(bytes[at + 7]) & 0x80) != 0)
            times.push_back(at + 9);
    ASSERT_GT(times.size(), std::size_t(which));
    std::copy_n(bytes.begin() + std::ptrdiff_t(times[std::size_t(which) - 1]), 5,
                bytes.begin() + std::ptrdiff_t(times[std::size_t(which)]));
    std::ofstream(to, std::ios::binary) << bytes;
}

// The channels of a file's first audio stream, by name, with the loudness
// (root mean square) of each as decoded.
std::map<std::string, double> channelLoudness(const fs::path& path)
{
    std::map<std::string, double> loudness;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return loudness;
    InputContext format(raw);
    avformat_find_stream_info(raw, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0)
        return loudness;
    CodecContext decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), raw->streams[index]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return loudness;
    std::vector<double> squares;
    std::int64_t count = 0;
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    auto take = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const int channels = frame->ch_layout.nb_channels;
            squares.resize(std::size_t(channels));
            const auto sampleFormat = AVSampleFormat(frame->format);
            const bool planar = av_sample_fmt_is_planar(sampleFormat) != 0;
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frame->nb_samples; ++i) {
                    const std::uint8_t* plane = frame->extended_data[planar ? c : 0];
                    const int at = planar ? i : i * channels + c;
                    double value = 0;
                    switch (av_get_packed_sample_fmt(sampleFormat)) {
                    case AV_SAMPLE_FMT_FLT:
                        value = reinterpret_cast<const float*>(plane)[at];
                        break;
                    case AV_SAMPLE_FMT_S16:
                        value = reinterpret_cast<const std::int16_t*>(plane)[at] / 32768.0;
                        break;
                    case AV_SAMPLE_FMT_S32:
                        value = reinterpret_cast<const std::int32_t*>(plane)[at] / 2147483648.0;
                        break;
                    default:
                        ADD_FAILURE() << "samples of an unexpected format";
                        return;
                    }
                    squares[std::size_t(c)] += value * value;
                }
            count += frame->nb_samples;
            for (int c = 0; c < channels; ++c) {
                char name[32] = {};
                av_channel_name(name, sizeof name,
                                av_channel_layout_channel_from_index(&frame->ch_layout, unsigned(c)));
                loudness[name] = std::sqrt(squares[std::size_t(c)] / double(std::max<std::int64_t>(count, 1)));
            }
        }
    };
    while (av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index)
            avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
        take();
    }
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    return loudness;
}

// The first audio packet of a file: its bytes, and when it starts.
std::pair<std::string, double> firstAudioPacket(const fs::path& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return {};
    InputContext format(raw);
    avformat_find_stream_info(raw, nullptr);
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    PacketPtr packet(av_packet_alloc());
    while (index >= 0 && av_read_frame(raw, packet.get()) >= 0) {
        if (packet->stream_index == index)
            return {std::string(reinterpret_cast<const char*>(packet->data), std::size_t(packet->size)),
                    double(packet->pts) * av_q2d(raw->streams[index]->time_base)};
        av_packet_unref(packet.get());
    }
    return {};
}

TEST_F(Footage, AwkwardSoundIsCarriedToEveryContainer)
{
    // A DVD-style program stream with AC-3 sound, one packet of which
    // repeats the time of the one before (which a muxer refuses), and AC-3
    // with side speakers, which Opus refuses as it is; here only the side
    // speakers sound, so that a channel lost on the way shows.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "mpeg2video", "-c:a", "ac3", "-ac", "2", "-f",
            "dvd", "plain.mpg"});
    repeatAudioTime(folder / "plain.mpg", folder / "dvd.mpg", 8);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=48000:duration=2", "-af", "pan=5.1(side)|SL=c0|SR=c0", "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "ac3", "side.mkv"});
    const struct {
        std::string input;
        std::string output;
        std::string codec; // of the sound written
        bool mended;       // the repeated time moved, with a warning
    } cases[] = {
        {"dvd.mpg", "dvd.mp4", "ac3", true},        {"dvd.mpg", "dvd.mov", "ac3", true},
        {"dvd.mpg", "dvd.mkv", "ac3", true},        {"dvd.mpg", "dvd.webm", "opus", false},
        {"side.mkv", "side.mp4", "ac3", false},     {"side.mkv", "side.mov", "ac3", false},
        {"side.mkv", "side.mkv.mkv", "ac3", false}, {"side.mkv", "side.webm", "opus", false},
    };
    constexpr double frame = 1.0 / 25;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input + " to " + c.output);
        const Outcome run = torvik({"render", c.input, c.output, "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("out of order in time") != std::string::npos, c.mended) << run.err;
        const Probe out = probe(folder / c.output);
        ASSERT_TRUE(out.streams.contains(AVMEDIA_TYPE_AUDIO));
        const StreamSpan& video = out.streams.at(AVMEDIA_TYPE_VIDEO);
        const StreamSpan& audio = out.streams.at(AVMEDIA_TYPE_AUDIO);
        EXPECT_EQ(audio.codec, c.codec);
        EXPECT_NEAR(audio.start, video.start, frame);
        EXPECT_NEAR(audio.end, video.end, frame);
        const std::map<std::string, double> loudness = channelLoudness(folder / c.output);
        if (c.input == "dvd.mpg") {
            EXPECT_EQ(loudness.size(), 2u);
            EXPECT_GT(loudness.at("FL"), 0.05);
            continue;
        }
        // Six channels still, the sound in the rear pair only (Opus's 5.1
        // has its rear speakers behind, not beside).
        ASSERT_EQ(loudness.size(), 6u);
        for (const auto& [name, level] : loudness) {
            const bool rear = name == "SL" || name == "SR" || name == "BL" || name == "BR";
            EXPECT_EQ(level > 0.05, rear) << name << " " << level;
        }
    }

    // Copied AAC keeps its first packet, the priming that its decoder needs
    // and drops, before the picture as in the input.
    makeFootage("aac.mp4", "aac");
    const auto [primer, primerStart] = firstAudioPacket(folder / "aac.mp4");
    ASSERT_LT(primerStart, 0);
    for (const char* output : {"copy.mp4", "copy.mov", "copy.mkv"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(torvik({"render", "aac.mp4", output, "--quiet"}).status, 0);
        const auto [first, start] = firstAudioPacket(folder / output);
        EXPECT_EQ(first, primer);
        // Matroska keeps milliseconds.
        EXPECT_NEAR(start - probe(folder / output).streams.at(AVMEDIA_TYPE_VIDEO).start, primerStart, 0.001);
    }
}

TEST_F(Footage, ColourAndPixelShapeAreKept)
{
    // A red HD picture: tagged BT.709 and converted with its matrix
    // (limited-range Y of pure red: 63 in BT.709, 81 in BT.601).
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=1280x720", "-frames:v", "1", "red.png"});
    // A black matte: no fire anywhere, so the picture shows as it is.
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=64x64", "-frames:v", "1", "black.png"});
    const std::vector<std::string> noFire = {"--matte", "black.png", "--frames", "2", "--quiet"};
    auto render = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), noFire.begin(), noFire.end());
        return torvik(arguments);
    };
    ASSERT_EQ(render({"render", "red.png", "red.mp4"}).status, 0);
    Probe hd = probe(folder / "red.mp4");
    EXPECT_EQ(hd.matrix, AVCOL_SPC_BT709);
    EXPECT_EQ(hd.primaries, AVCOL_PRI_BT709);
    EXPECT_EQ(hd.transfer, AVCOL_TRC_BT709);
    EXPECT_NEAR(middleLuma(folder / "red.mp4"), 63, 2);
    // A tagged HD video keeps its tags in every YUV format.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=1280x720:rate=25:duration=0.2", "-c:v", "libx264", "-preset",
            "ultrafast", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
            "bt709", "hd.mp4"});
    for (const char* output : {"hd.mov", "hd.webm", "hd_out.mp4"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(render({"render", "hd.mp4", output}).status, 0);
        hd = probe(folder / output);
        EXPECT_EQ(hd.matrix, AVCOL_SPC_BT709);
        EXPECT_EQ(hd.primaries, AVCOL_PRI_BT709);
    }

    // PAL 16:9: BT.601 (bt470bg) and SAR 64:45 stay.
    ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=720x576:rate=25:duration=0.2", "-vf", "setsar=64/45", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-colorspace", "bt470bg", "-color_primaries",
            "bt470bg", "-color_trc", "gamma28", "pal.mp4"});
    for (const char* output : {"pal.mov", "pal.mkv", "pal_out.mp4"}) {
        SCOPED_TRACE(output);
        ASSERT_EQ(render({"render", "pal.mp4", output}).status, 0);
        const Probe sd = probe(folder / output);
        EXPECT_EQ(sd.sampleAspect.num * 45, sd.sampleAspect.den * 64);
        EXPECT_EQ(sd.primaries, AVCOL_PRI_BT470BG);
        if (std::string(output) != "pal.mkv") {
            EXPECT_EQ(sd.matrix, AVCOL_SPC_BT470BG);
        }
    }
    EXPECT_NEAR(middleLuma(folder / "pal_out.mp4"), 81, 2);

    // An odd size is never changed silently: H.264 refuses it and names the
    // ways out; --even pads on request; formats that take it keep it.
    ffmpeg({"-f", "lavfi", "-i", "color=c=blue:size=854x482", "-vf", "format=rgb24,crop=853:481:0:0", "-frames:v", "1",
            "odd.png"});
    const Outcome refused = render({"render", "odd.png", "odd.mp4"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("853 x 481"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--even"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(folder / "odd.mp4"));
    ASSERT_EQ(render({"render", "odd.png", "odd.mp4", "--even", "pad"}).status, 0);
    EXPECT_EQ(probe(folder / "odd.mp4").width, 854);
    ASSERT_EQ(render({"render", "odd.png", "odd.mkv"}).status, 0);
    EXPECT_EQ(probe(folder / "odd.mkv").width, 853);
    EXPECT_EQ(probe(folder / "odd.mkv").height, 481);
}

TEST_F(Footage, AnInputIsNeverOverwritten)
{
    makeFootage("a.mp4", "aac");
    fs::create_hard_link(folder / "a.mp4", folder / "b.mp4");
    const auto size = fs::file_size(folder / "a.mp4");
    for (const char* output : {"a.mp4", "./a.mp4", "b.mp4"}) {
        SCOPED_TRACE(output);
        const Outcome run = torvik({"render", "a.mp4", output, "-y", "--frames", "2", "--quiet"});
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("is the same file as the input"), std::string::npos) << run.err;
        EXPECT_EQ(fs::file_size(folder / "a.mp4"), size);
    }
    // Nor one read beside it.
    const Outcome matte = torvik({"render", "a.mp4", "c.mp4", "--over", "b.mp4", "--frames", "2", "--quiet"});
    EXPECT_EQ(matte.status, 0) << matte.err;
    EXPECT_EQ(torvik({"render", "c.mp4", "b.mp4", "--over", "a.mp4", "-y", "--quiet"}).status, 2);
}

// Where the first packet of a file ends.
std::int64_t firstPacketEnd(const fs::path& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0)
        return -1;
    InputContext format(raw);
    PacketPtr packet(av_packet_alloc());
    if (av_read_frame(raw, packet.get()) < 0 || packet->pos < 0)
        return -1;
    return packet->pos + packet->size;
}

// A copy of a file with `count` bytes zeroed inside its first packet, from a
// quarter of the way in.
void zeroInFirstPacket(const fs::path& from, const fs::path& to, std::size_t count)
{
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, from.c_str(), nullptr, nullptr), 0);
    InputContext format(raw);
    PacketPtr packet(av_packet_alloc());
    ASSERT_GE(av_read_frame(raw, packet.get()), 0);
    ASSERT_GE(packet->pos, 0);
    ASSERT_GT(std::size_t(packet->size), count + std::size_t(packet->size) / 4);
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::fill_n(bytes.begin() + std::ptrdiff_t(packet->pos + packet->size / 4), count, '\0');
    std::ofstream(to, std::ios::binary) << bytes;
}

// A GIF whose picture number `which` has LZW codes beyond any in its table
// in the second half of its first data block.
void breakGifPicture(const fs::path& from, const fs::path& to, int which)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    auto colourTable = [](unsigned char flags) { return (flags & 0x80) != 0 ? 3 * (2 << (flags & 7)) : 0; };
    auto skipBlocks = [&](std::size_t at) {
        while (at < bytes.size() && bytes[at] != 0)
            at += std::size_t(static_cast<unsigned char>(bytes[at])) + 1;
        return at + 1;
    };
    std::size_t at = 13 + std::size_t(colourTable(static_cast<unsigned char>(bytes[10])));
    for (int picture = 0; at < bytes.size() && bytes[at] != 0x3b;) {
        if (bytes[at] == 0x21) {
            at = skipBlocks(at + 2);
            continue;
        }
        ASSERT_EQ(bytes[at], 0x2c) << "not a GIF picture at " << at;
        at += 10 + std::size_t(colourTable(static_cast<unsigned char>(bytes[at + 9]))) + 1;
        if (picture++ == which) {
            const std::size_t size = static_cast<unsigned char>(bytes[at]);
            std::fill_n(bytes.begin() + std::ptrdiff_t(at + 1 + size / 2), size - size / 2, char(0xff));
            break;
        }
        at = skipBlocks(at);
    }
    std::ofstream(to, std::ios::binary) << bytes;
}

TEST_F(Footage, DamagedMediaIsReportedWithItsFrames)
{
    // Six kinds of damage: an animated GIF cut short, one with a picture
    // whose data breaks off, a video with bytes overwritten in the middle, a
    // faststart MP4 cut short, a Matroska clip cut after its first frame
    // (which once passed as a still picture of that frame), and an H.264 key
    // frame with 30 KB zeroed inside it, which the decoder conceals by
    // smearing the rows above over the rest.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=2", "clip.gif"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=4", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", "-movflags", "+faststart", "clip.mp4"});
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25", "-frames:v", "10", "-c:v", "libx264", "clip.mkv"});
    auto damaged = [&](const char* from, const char* to, double keep, bool overwrite) {
        std::ifstream in(folder / from, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const auto middle = std::size_t(double(bytes.size()) * keep);
        if (overwrite) {
            std::mt19937 noise(5);
            for (std::size_t i = middle; i < std::min(bytes.size(), middle + 30000); ++i)
                bytes[i] = char(noise());
        } else {
            bytes.resize(middle);
        }
        std::ofstream(folder / to, std::ios::binary) << bytes;
    };
    damaged("clip.gif", "cut.gif", 0.6, false);
    damaged("clip.mp4", "overwritten.mp4", 0.5, true);
    damaged("clip.mp4", "cut.mp4", 0.6, false);
    breakGifPicture(folder / "clip.gif", folder / "broken.gif", 4);
    const std::int64_t firstFrameEnd = firstPacketEnd(folder / "clip.mkv");
    ASSERT_GT(firstFrameEnd, 0);
    damaged("clip.mkv", "cut.mkv", double(firstFrameEnd + 100) / double(fs::file_size(folder / "clip.mkv")), false);
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25,noise=alls=30:allf=t", "-frames:v", "10", "-c:v",
            "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "key.mp4"});
    zeroInFirstPacket(folder / "key.mp4", folder / "zeroed.mp4", 30000);
    const struct {
        const char* input;
        const char* says; // besides the frames
    } cases[] = {
        {"cut.gif", "frame "}, {"broken.gif", "frame 4: LZW decode failed"}, {"overwritten.mp4", "frame "},
        {"cut.mp4", "frame "}, {"cut.mkv", "9 frames lost: frames 1 to 9"},  {"zeroed.mp4", "frame 0: "},
    };
    for (const auto& [input, says] : cases) {
        SCOPED_TRACE(input);
        const Outcome failed = torvik({"render", input, "out.mkv", "--quiet"});
        EXPECT_EQ(failed.status, 1);
        EXPECT_NE(failed.err.find(std::string("torvik: ") + input), std::string::npos) << failed.err;
        EXPECT_NE(failed.err.find(says), std::string::npos) << failed.err;
        EXPECT_FALSE(fs::exists(folder / "out.mkv"));
        // The same verdict and report every time.
        for (int again = 0; again < 3; ++again) {
            const Outcome repeated = torvik({"render", input, "out.mkv", "--quiet"});
            EXPECT_EQ(repeated.status, failed.status);
            EXPECT_EQ(repeated.err, failed.err);
        }
        // What could be read, on request, with the same report as a warning.
        const Outcome kept = torvik({"render", input, "out.mkv", "--quiet", "--ignore-errors", "-y"});
        EXPECT_EQ(kept.status, 0) << kept.err;
        EXPECT_NE(kept.err.find("warning"), std::string::npos) << kept.err;
        EXPECT_NE(kept.err.find("frame "), std::string::npos) << kept.err;
        const std::size_t written = readAll(folder / "out.mkv").size();
        EXPECT_GT(written, 0u);
        fs::remove(folder / "out.mkv");
    }
    // The undamaged ones render cleanly.
    for (const char* input : {"clip.gif", "clip.mp4", "clip.mkv", "key.mp4"}) {
        const Outcome clean = torvik({"render", input, "out.mkv", "--frames", "3", "--quiet", "-y"});
        EXPECT_EQ(clean.status, 0) << input << clean.err;
        EXPECT_EQ(clean.err, "") << input;
    }
}

// A render stopped by each signal leaves nothing and exits 128 + signal.
TEST_F(Footage, EachSignalLeavesNothing)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", "still.png"});
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const char* output : {"long.mov", "long_%04d.png", "long.gif"}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + " " + output);
            const pid_t child = start({TORVIK_PROGRAM, "render", "still.png", output, "--frames", "100000"});
            ASSERT_GT(child, 0);
            // Ready when the temporary output is there and growing.
            bool ready = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ready && std::chrono::steady_clock::now() < deadline) {
                for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                    std::error_code error;
                    ready =
                        ready ||
                        (entry.path().filename().string().find(".torvik-") != std::string::npos &&
                         (entry.is_directory(error) ? !fs::is_empty(entry.path(), error) : entry.file_size(error) > 0));
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            ::kill(child, signal);
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(ready) << "the render never started writing";
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
            EXPECT_EQ(filesBut({"still.png"}), std::vector<std::string>{});
        }
    }
}

// A stop that comes while the output is being finished (here a GIF's
// frames mapped onto its palette and written at the end) still drops it.
TEST_F(Footage, AStopDuringTheFinalFlushLeavesNothing)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", "still.png"});
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t child = start({TORVIK_PROGRAM, "render", "still.png", "long.gif", "--frames", "600"});
        ASSERT_GT(child, 0);
        // Until the end, the GIF's temporary file holds only its header; it
        // grows once the frames are written out.
        bool flushing = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!flushing && std::chrono::steady_clock::now() < deadline) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                std::error_code error;
                flushing = flushing || (name.ends_with(".part") && entry.file_size(error) > 4096);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ::kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(flushing) << "the final flush was never seen";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
        EXPECT_EQ(filesBut({"still.png"}), std::vector<std::string>{});
    }
}

TEST_F(Footage, BackdropsColoursAndRates)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", "still.png"});
    // Named and written colours, under no fire (a black matte).
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=16x16", "-frames:v", "1", "black.png"});
    const struct {
        std::string colour;
        std::array<std::uint8_t, 4> pixel; // blue, green, red, alpha
    } colours[] = {
        {"orange", {0x00, 0xa5, 0xff, 255}},
        {"white", {255, 255, 255, 255}},
        {"#ff8000", {0x00, 0x80, 0xff, 255}},
        {"Purple", {0x80, 0x00, 0x80, 255}},
    };
    for (const auto& c : colours) {
        SCOPED_TRACE(c.colour);
        const Outcome run = torvik({"render", "still.png", "c.mkv", "--over", c.colour, "--matte", "black.png",
                                    "--frames", "1", "--quiet", "-y"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Frame frame = readAll(folder / "c.mkv").front();
        EXPECT_TRUE(std::equal(c.pixel.begin(), c.pixel.end(), frame.pixels.begin() + 4 * (60 * 160 + 80)));
    }

    // Outputs without alpha show the picture under the fire by default.
    ASSERT_EQ(torvik({"render", "still.png", "over.mp4", "--matte", "black.png", "--frames", "1", "--quiet"}).status,
              0);
    const Frame picture = readAll(folder / "still.png").front();
    const Frame over = readAll(folder / "over.mp4").front();
    int near = 0;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
        near += std::abs(int(picture.pixels[i + 1]) - int(over.pixels[i + 1])) < 24;
    EXPECT_GT(near, 160 * 120 * 9 / 10);

    // --fps for a picture and a sequence; a video is conformed to it (see
    // FrameTimingTest).
    ASSERT_EQ(torvik({"render", "still.png", "ntsc.mkv", "--fps", "30000/1001", "--frames", "3", "--quiet"}).status, 0);
    EXPECT_EQ(av_cmp_q(probe(folder / "ntsc.mkv").frameRate, AVRational{30000, 1001}), 0);
    for (int i = 1; i <= 3; ++i)
        fs::copy_file(folder / "still.png", folder / sequenceFileName("shot_%04d.png", i));
    ASSERT_EQ(torvik({"render", "shot_%04d.png", "twelve.mkv", "--fps", "12", "--quiet"}).status, 0);
    EXPECT_EQ(av_cmp_q(probe(folder / "twelve.mkv").frameRate, AVRational{12, 1}), 0);
    EXPECT_EQ(probe(folder / "twelve.mkv").videoPackets, 3);
    const Outcome video = torvik({"render", "twelve.mkv", "v.mkv", "--fps", "24", "--quiet"});
    ASSERT_EQ(video.status, 0) << video.err;
    EXPECT_EQ(av_cmp_q(probe(folder / "v.mkv").frameRate, AVRational{24, 1}), 0);
    EXPECT_EQ(probe(folder / "v.mkv").videoPackets, 6);
    EXPECT_NE(video.err.find("torvik: warning: twelve.mkv conformed to 24 fps: 0 frames dropped, 3 frames repeated"),
              std::string::npos)
        << video.err;

    // A sequence keeps its numbers; -y takes away frames of an earlier,
    // longer render.
    ASSERT_EQ(torvik({"render", "shot_%04d.png", "out_%04d.png", "--quiet"}).status, 0);
    EXPECT_EQ(existingSequenceNumbers(folder / "out_%04d.png"), (std::vector<long long>{1, 2, 3}));
    ASSERT_EQ(torvik({"render", "shot_%04d.png", "out_%04d.png", "--frames", "1", "-y", "--quiet"}).status, 0);
    EXPECT_EQ(existingSequenceNumbers(folder / "out_%04d.png"), (std::vector<long long>{1}));

    // --help says what becomes of the sound and the colours.
    const Outcome help = torvik({"render", "--help"});
    for (const char* text : {"--no-audio", "AAC", "trimmed by time to the rendered frames", "BT.709", "pixel aspect"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;

    // Singular and plural.
    EXPECT_NE(torvik({"render", "still.png", "one.mkv", "--frames", "1"}).out.find(": 1 frame, "), std::string::npos);
}

TEST_F(Footage, EveryEncoderAndOneQualityScale)
{
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120", "-frames:v", "1", "still.png"});
    const struct {
        std::string output;
        std::string codec;
        std::string written; // the codec in the file
    } cases[] = {
        {"a.mov", "prores_ks", "prores"}, {"b.mov", "libx264", "h264"}, {"c.webm", "libvpx-vp9", "vp9"},
        {"d.webm", "libvpx", "vp8"},      {"e.mkv", "ffv1", "ffv1"},    {"f.mkv", "libx264", "h264"},
        {"g.mkv", "libvpx-vp9", "vp9"},   {"h.mp4", "libx264", "h264"}, {"i.mp4", "libx265", "hevc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output + " " + c.codec);
        const Outcome run = torvik({"render", "still.png", c.output, "--codec", c.codec, "--frames", "2", "--quiet"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(probe(folder / c.output).streams[AVMEDIA_TYPE_VIDEO].codec, c.written);
    }
    const Outcome wrong = torvik({"render", "still.png", "x.mp4", "--codec", "ffv1"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("torvik: --codec ffv1: x.mp4 takes libx264 or libx265"), std::string::npos) << wrong.err;

    // Lower is better, the same way for every lossy encoder.
    for (const char* output : {"q.mp4", "q.webm", "q.mov"}) {
        SCOPED_TRACE(output);
        std::uintmax_t sizes[2] = {};
        for (const int quality : {5, 45}) {
            ASSERT_EQ(torvik({"render", "still.png", output, "--quality", std::to_string(quality), "--frames", "3",
                              "--quiet", "-y"})
                          .status,
                      0);
            sizes[quality == 45] = fs::file_size(folder / output);
        }
        EXPECT_GT(sizes[0], sizes[1] * 3 / 2);
    }
    EXPECT_EQ(torvik({"render", "still.png", "q.mkv", "--quality", "5"}).status, 2);
    EXPECT_EQ(torvik({"render", "still.png", "q.mp4", "--quality", "52"}).status, 2);
}

TEST_F(Footage, TheMattePutsFireOnlyWhereItIsWhite)
{
    // A bright picture that burns everywhere, and a matte white on its left
    // third only.
    constexpr int w = 192, h = 120;
    ffmpeg({"-f", "lavfi", "-i", "color=c=white:size=192x120", "-frames:v", "1", "bright.png"});
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=192x120", "-vf", "drawbox=x=0:y=0:w=64:h=120:c=white:t=fill",
            "-frames:v", "1", "matte.png"});
    auto fireColumns = [&](const std::string& output) {
        const Frame frame = readAll(folder / output).back();
        std::array<int, 3> thirds{};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                thirds[std::size_t(x / 64)] += frame.pixels[std::size_t(4 * (y * w + x) + 3)] > 0;
        return thirds;
    };
    ASSERT_EQ(torvik({"render", "bright.png", "plain.mkv", "--frames", "8", "--quiet"}).status, 0);
    const Outcome run =
        torvik({"render", "bright.png", "matte.mkv", "--matte", "matte.png", "--frames", "8", "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::array<int, 3> plain = fireColumns("plain.mkv");
    const std::array<int, 3> matted = fireColumns("matte.mkv");
    EXPECT_GT(plain[2], w * h / 20); // without the matte the right burns too
    EXPECT_GT(matted[0], w * h / 20);
    EXPECT_EQ(matted[2], 0);
}

// A 25-pixel circle moving right at 80 pixels a second across 640 × 360 for
// 6 s, as the matte. With --follow-subject the fire stays on it all the way;
// without, the tongues burn on where it was, painting only where the
// circle still is, and the fire dies behind it.
TEST_F(Footage, FollowingTheSubjectKeepsTheFireOnAMovingMatte)
{
    constexpr int w = 640, h = 360, rate = 30, frames = 6 * rate;
    ffmpeg({"-f", "lavfi", "-i", "color=c=black:size=640x360:rate=30:duration=6,format=gray", "-vf",
            "geq=lum='if(lt(hypot(X-(60+80*T)\\,Y-180)\\,25)\\,255\\,0)'", "-c:v", "ffv1", "circle.mkv"});
    ffmpeg({"-f", "lavfi", "-i", "color=c=0x202020:size=640x360", "-frames:v", "1", "dark.png"});
    auto circleX = [](int frame) { return 60.0 + 80.0 * frame / rate; };

    // Every fifteenth frame of the flame layer: how many pixels show fire,
    // and its mean column (each pixel counted by its alpha) less the
    // circle's.
    struct Sample {
        int frame;
        int lit;
        double lag;
    };
    auto samples = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {"render",  "dark.png",   "out.mkv",
                                              "--matte", "circle.mkv", "--fps",
                                              "30",      "--frames",   std::to_string(frames),
                                              "--quiet", "-y"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome run = torvik(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<Sample> taken;
        MediaInput input(folder / "out.mkv");
        for (int n = 0; std::optional<Frame> frame = input.read(); ++n) {
            if (n % 15 != 0)
                continue;
            Sample sample{n, 0, 0.0};
            double weight = 0.0, sum = 0.0;
            for (int i = 0; i < w * h; ++i)
                if (const int alpha = frame->pixels[std::size_t(4 * i + 3)]; alpha > 0) {
                    ++sample.lit;
                    weight += alpha;
                    sum += double(alpha) * (i % w);
                }
            sample.lag = weight > 0.0 ? sum / weight - circleX(n) : 0.0;
            taken.push_back(sample);
        }
        EXPECT_EQ(taken.size(), std::size_t(frames / 15));
        return taken;
    };

    // Thirty steps a frame: the flames rise and cool within a frame or two,
    // so the fire sits on the circle.
    for (const Sample& s : samples({"--follow-subject", "--set", "velocity=80"})) {
        SCOPED_TRACE("following at velocity 80, frame " + std::to_string(s.frame));
        EXPECT_GT(s.lit, 2000);
        EXPECT_LT(std::abs(s.lag), 3.0);
    }
    // At one step a frame the flames take most of a second to cool, so the
    // fire trails the circle, but by the same distance all the way.
    const std::vector<Sample> followed = samples({"--follow-subject"});
    for (const Sample& s : followed)
        if (2 * s.frame >= 5 * rate) {
            SCOPED_TRACE("following, frame " + std::to_string(s.frame));
            EXPECT_GT(s.lit, 5000);
            EXPECT_LT(std::abs(s.lag - followed.back().lag), 5.0);
            EXPECT_LT(std::abs(s.lag), 80.0);
        }
    // Left behind: nothing burns from 1.6 s on, while the circle goes on.
    for (const Sample& s : samples({"--set", "velocity=80"}))
        if (s.frame >= 48) {
            EXPECT_EQ(s.lit, 0) << "frame " << s.frame;
        }
}

// Where a frame's fire is: its bounding box and how many pixels it covers.
struct FireExtent {
    int width = 0;
    int height = 0;
    int lit = 0;
};

FireExtent fireExtent(const Frame& frame)
{
    int left = frame.width, right = -1, bottom = frame.height, top = -1;
    FireExtent extent;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (frame.row(y)[4 * x + 3] > 8) {
                left = std::min(left, x);
                right = std::max(right, x);
                bottom = std::min(bottom, y);
                top = std::max(top, y);
                ++extent.lit;
            }
    extent.width = std::max(right - left + 1, 0);
    extent.height = std::max(top - bottom + 1, 0);
    return extent;
}

TEST_F(Footage, SquarePixelsDrawRoundFlamesOnAnamorphicFootage)
{
    // A bright disc on square-pixel footage shown 1024 x 576, and the same
    // as anamorphic PAL: 720 x 576, each pixel 64/45 as wide as tall. Its
    // flames blow sideways, where a stretch in the pixels' shape shows.
    ffmpeg(
        {"-f", "lavfi", "-i",
         "color=c=black:size=1024x576:rate=25:duration=1.2,format=gray,geq=lum='if(lt(hypot(X-512,Y-380),60),255,0)'",
         "-c:v", "ffv1", "square.mkv"});
    ffmpeg({"-i", "square.mkv", "-vf", "scale=720:576,setsar=64/45", "-c:v", "ffv1", "pal.mkv"});
    const struct {
        std::vector<std::string> arguments;
        const char* output;
    } renders[] = {
        {{"square.mkv"}, "square_fire.mkv"},
        {{"pal.mkv"}, "stored_fire.mkv"},
        {{"pal.mkv", "--square-pixels"}, "pal_fire.mkv"},
        {{"square.mkv", "--square-pixels"}, "unchanged_fire.mkv"},
    };
    for (const auto& r : renders) {
        std::vector<std::string> arguments = {"render", r.arguments.front(),    r.output, "--over",    "none",
                                              "--set",  "flameDirection=right", "--set",  "oxygen=60", "--quiet"};
        arguments.insert(arguments.end(), r.arguments.begin() + 1, r.arguments.end());
        const Outcome run = torvik(arguments);
        ASSERT_EQ(run.status, 0) << r.output << run.err;
    }
    // The PAL output keeps its size and pixel shape.
    const Probe pal = probe(folder / "pal_fire.mkv");
    EXPECT_EQ(pal.width, 720);
    EXPECT_EQ(pal.height, 576);
    EXPECT_EQ(av_cmp_q(pal.sampleAspect, AVRational{64, 45}), 0);

    // As shown, the PAL clip's fire has the shape of the square clip's;
    // drawn in stored pixels, its flames blow further.
    const FireExtent square = fireExtent(readAll(folder / "square_fire.mkv").back());
    const FireExtent drawn = fireExtent(readAll(folder / "pal_fire.mkv").back());
    const FireExtent stored = fireExtent(readAll(folder / "stored_fire.mkv").back());
    ASSERT_GT(square.lit, 2000);
    constexpr double widen = 64.0 / 45;
    const double shown = double(square.width) / square.height;
    EXPECT_NEAR(drawn.width * widen / drawn.height / shown, 1, 0.05)
        << drawn.width << " x " << drawn.height << " against " << square.width << " x " << square.height;
    EXPECT_NEAR(double(drawn.height) / square.height, 1, 0.05);
    EXPECT_GT(stored.width * widen / stored.height / shown, 1.1)
        << stored.width << " x " << stored.height << " against " << square.width << " x " << square.height;

    // The wider picture is held to the pixel limit as the stored one is.
    const Outcome limited =
        torvik({"render", "pal.mkv", "limited.mkv", "--square-pixels", "--max-pixels", "500000", "--frames", "1"});
    EXPECT_EQ(limited.status, 1);
    EXPECT_NE(limited.err.find("torvik: --square-pixels: pal.mkv would be drawn 1024 x 576"), std::string::npos)
        << limited.err;
    EXPECT_FALSE(fs::exists(folder / "limited.mkv"));

    // Square pixels already: the option changes nothing.
    const std::vector<Frame> plain = readAll(folder / "square_fire.mkv");
    const std::vector<Frame> unchanged = readAll(folder / "unchanged_fire.mkv");
    ASSERT_EQ(plain.size(), unchanged.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(plain[i].pixels, unchanged[i].pixels) << "frame " << i;
}

TEST_F(Footage, HostileInputIsRefusedClearly)
{
    // A PNG that claims 100000 x 100000 pixels in a few bytes.
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xffffffff;
        for (const unsigned char byte : bytes) {
            c ^= byte;
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320 & (0 - (c & 1)));
        }
        return ~c;
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        auto be = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
        return be(std::uint32_t(data.size())) + type + data + be(crc(type + data));
    };
    const std::string side{char(0), char(1), char(0x86), char(0xa0)}; // 100000
    const std::string header = side + side + std::string{8, 2, 0, 0, 0};
    const std::string idat{char(0x78), char(0x9c), char(0x03), char(0x00), char(0), char(0), char(0), char(1)};
    std::ofstream(folder / "bomb.png", std::ios::binary)
        << "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
    const Outcome bomb = torvik({"render", "bomb.png", "out.mkv"});
    EXPECT_EQ(bomb.status, 1);
    EXPECT_NE(bomb.err.find("torvik: bomb.png:"), std::string::npos) << bomb.err;
    EXPECT_NE(bomb.err.find("100000 x 100000 is larger than 40000000 pixels; raise the limit with --max-pixels"),
              std::string::npos)
        << bomb.err;

    // The limit is the user's to lower or raise.
    ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240", "-frames:v", "1", "-update", "1", "x%d.png"});
    const Outcome small = torvik({"render", "x%d.png", "out.mkv", "--frames", "1", "--max-pixels", "50000"});
    EXPECT_EQ(small.status, 1);
    EXPECT_NE(small.err.find("320 x 240 is larger than 50000 pixels"), std::string::npos) << small.err;
    // ... and a file literally named x%d.png is that file, not a pattern.
    EXPECT_EQ(torvik({"render", "x%d.png", "out.mkv", "--frames", "1", "--max-pixels", "76800"}).status, 0);

    // Not regular files: refused at once rather than waited on.
    ASSERT_EQ(::mkfifo((folder / "pipe.mp4").c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"render", "pipe.mp4", "o.mkv"},
          std::vector<std::string>{"render", "x%d.png", "o.mkv", "--params", "pipe.mp4"},
          std::vector<std::string>{"render", "x%d.png", "o.mkv", "--matte", "pipe.mp4"},
          std::vector<std::string>{"info", "pipe.mp4"}, std::vector<std::string>{"key", "pipe.mp4", "velocity=80"}}) {
        const Outcome run = torvik(arguments);
        EXPECT_EQ(run.status, 1) << arguments.front() << " " << arguments.back();
        EXPECT_NE(run.err.find("pipe.mp4: not a regular file"), std::string::npos) << run.err;
    }

    // Numbers: a huge --frames names --frames, one beyond any integer is
    // refused, not capped.
    const Outcome huge = torvik({"render", "x%d.png", "o.mkv", "--frames", "3000000000"});
    EXPECT_EQ(huge.status, 2);
    EXPECT_NE(huge.err.find("torvik: --frames 3000000000: too many"), std::string::npos) << huge.err;
    EXPECT_EQ(huge.err.find("--frame-count"), std::string::npos) << huge.err;
    for (const char* frames : {"99999999999999999999", "0", "-3", "2.5"}) {
        const Outcome refused = torvik({"render", "x%d.png", "o.mkv", "--frames", frames});
        EXPECT_EQ(refused.status, 2) << frames;
        EXPECT_EQ(refused.err.rfind("torvik: --frames", 0), 0u) << refused.err;
        EXPECT_LT(refused.err.size(), 200u) << refused.err;
    }

    // A name as long as the folder allows still gets its temporary file.
    const std::string longName = std::string(NAME_MAX - 4, 'n') + ".mkv";
    const Outcome named = torvik({"render", "x%d.png", longName, "--frames", "1", "--quiet"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(folder / longName));
    EXPECT_EQ(filesBut({"bomb.png", "x%d.png", "pipe.mp4", "out.mkv", longName}), std::vector<std::string>{});
}

} // namespace
} // namespace torvik::cli
