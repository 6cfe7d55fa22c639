// The module loaded into the real MLT: melt renders a generated clip through
// the filter torvik, and a program of our own drives it through MLT's API.
// A straight render is the reference; a zone render, parallel rendering and
// jumps must give its frames byte for byte, and with the same parameters the
// frei0r plug-in's route through melt gives the same frames too.

#include "ServiceParameters.h"

#include "effect/ParameterFile.h"

extern "C" {
#include <framework/mlt.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace torvik::mlt {
namespace {

namespace fs = std::filesystem;

constexpr int clipFrames = 120;
constexpr int zoneStart = 50;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class MltService : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        std::string name = (fs::temp_directory_path() / "torvik-mlt-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        folder = name;
        // MLT reads its modules and their metadata from one folder each: the
        // installed ones, and ours beside them.
        fs::create_directories(folder / "modules");
        fs::create_directories(folder / "data");
        for (const auto& entry : fs::directory_iterator(TORVIK_MLT_SYSTEM_MODULES))
            fs::create_symlink(entry.path(), folder / "modules" / entry.path().filename());
        fs::create_symlink(TORVIK_MLT_MODULE, folder / "modules" / fs::path(TORVIK_MLT_MODULE).filename());
        for (const auto& entry : fs::directory_iterator(TORVIK_MLT_SYSTEM_DATA))
            fs::create_symlink(entry.path(), folder / "data" / entry.path().filename());
        fs::create_directory_symlink(TORVIK_MLT_METADATA_DIR, folder / "data" / "torvik");
        setenv("MLT_REPOSITORY", (folder / "modules").c_str(), 1);
        setenv("MLT_DATA", (folder / "data").c_str(), 1);
#ifdef TORVIK_FREI0R_DIR
        setenv("FREI0R_PATH", TORVIK_FREI0R_DIR, 1);
#endif
        // A moving picture with a bright box to burn, lossless, so that
        // every route reads the same bytes.
        run("ffmpeg -v error -f lavfi -i " +
            quoted("testsrc=s=160x120:r=25:d=4.8,drawbox=x=40:y=80:w=80:h=30:color=white:t=fill") +
            " -c:v ffv1 -pix_fmt bgra " + quoted(clip()));
        straight = meltFrames(quoted(clip()) + " -filter torvik");
        ASSERT_EQ(straight.size(), std::size_t(clipFrames));
        repository = mlt_factory_init((folder / "modules").c_str());
        ASSERT_NE(repository, nullptr);
    }
    static void TearDownTestSuite()
    {
        mlt_factory_close();
        std::error_code error;
        fs::remove_all(folder, error);
    }

    static std::string clip() { return (folder / "clip.mkv").string(); }

    // Run a command with its output in a log, which a failure shows.
    static void run(const std::string& command, const std::string& logName = "log.txt")
    {
        const fs::path log = folder / logName;
        const int status = std::system((command + " >" + quoted(log.string()) + " 2>&1").c_str());
        ASSERT_EQ(status, 0) << command << "\n" << readText(log);
    }

    // The checksum of every frame melt renders from these arguments. On a
    // busy machine melt now and then ends at once, having written nothing
    // and saying nothing, with or without this service (its consumer can
    // find the clip still paused before melt sets it playing): such a run
    // is made again, a few times at most.
    static std::vector<std::string> meltFrames(const std::string& arguments, int realTime = -1,
                                               const std::string& logName = "log.txt")
    {
        const fs::path sums = folder / "frames.txt";
        std::vector<std::string> frames;
        for (int attempt = 0; attempt < 3 && frames.empty(); ++attempt) {
            run("melt -silent " + arguments + " -consumer " + quoted("avformat:" + sums.string()) +
                    " f=framemd5 vcodec=rawvideo pix_fmt=rgba an=1 real_time=" + std::to_string(realTime),
                logName);
            std::istringstream lines(readText(sums));
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("0,", 0) == 0)
                    frames.push_back(line.substr(line.rfind(',') + 1));
            fs::remove(sums);
        }
        if (frames.empty())
            ADD_FAILURE() << "melt wrote no frame for: " << arguments << "\n" << readText(folder / logName);
        return frames;
    }

    // The clip's profile, as a project names it.
    static constexpr const char* profileXml =
        "<profile description=\"clip\" width=\"160\" height=\"120\" progressive=\"1\" sample_aspect_num=\"1\" "
        "sample_aspect_den=\"1\" display_aspect_num=\"4\" display_aspect_den=\"3\" frame_rate_num=\"25\" "
        "frame_rate_den=\"1\" colorspace=\"601\"/>\n";
    // A project in MLT's XML as an editor keeps it: the producer (its tag,
    // service and resource, the filters inside it), one track playing
    // frames in to out of it (the filters inside its entry, the cut) and the
    // filters planted on that track.
    struct Project {
        std::string tag = "producer";
        std::string service = "avformat";
        std::string resource{};
        std::string onProducer{};
        std::string onCut{};
        std::string onTrack{};
        int in = 0;
        int out = clipFrames - 1;
    };
    static std::string writeProject(const std::string& name, const Project& project)
    {
        const fs::path file = folder / name;
        std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\">\n"
                            << profileXml << "<" << project.tag << " id=\"clip\"><property name=\"resource\">"
                            << project.resource << "</property><property name=\"mlt_service\">" << project.service
                            << "</property>" << project.onProducer << "</" << project.tag << ">\n"
                            << "<playlist id=\"track\"><entry producer=\"clip\" in=\"" << project.in << "\" out=\""
                            << project.out << "\">" << project.onCut << "</entry></playlist>\n"
                            << "<tractor id=\"timeline\"><track producer=\"track\"/>" << project.onTrack
                            << "</tractor>\n</mlt>\n";
        return file.string();
    }
    // A filter element: the service and its properties as name=value.
    static std::string filterXml(const std::string& service, const std::vector<std::string>& properties = {})
    {
        std::string xml = "<filter><property name=\"mlt_service\">" + service + "</property>";
        for (const std::string& property : properties) {
            const std::size_t equals = property.find('=');
            xml +=
                "<property name=\"" + property.substr(0, equals) + "\">" + property.substr(equals + 1) + "</property>";
        }
        return xml + "</filter>";
    }

    // The clip's own profile, for MLT's API.
    static mlt_profile clipProfile()
    {
        mlt_profile profile = mlt_profile_init(nullptr);
        if (profile == nullptr)
            return nullptr;
        profile->width = 160;
        profile->height = 120;
        profile->frame_rate_num = 25;
        profile->frame_rate_den = 1;
        profile->sample_aspect_num = 1;
        profile->sample_aspect_den = 1;
        profile->display_aspect_num = 4;
        profile->display_aspect_den = 3;
        profile->progressive = 1;
        return profile;
    }
    // A frame at a position and its picture, asked for through MLT's API to
    // write on or not; the caller closes the frame.
    struct Picture {
        mlt_frame frame = nullptr;
        std::uint8_t* image = nullptr;
        std::size_t bytes = 0;
    };
    static Picture imageAt(mlt_producer producer, int position, int writable)
    {
        mlt_producer_seek(producer, position);
        mlt_frame frame = nullptr;
        EXPECT_EQ(mlt_service_get_frame(MLT_PRODUCER_SERVICE(producer), &frame, 0), 0);
        mlt_image_format format = mlt_image_rgba;
        int width = 160;
        int height = 120;
        std::uint8_t* image = nullptr;
        EXPECT_EQ(mlt_frame_get_image(frame, &image, &format, &width, &height, writable), 0);
        return {frame, image, std::size_t(width) * std::size_t(height) * 4};
    }
    // The picture of a frame, asked for through MLT's API.
    static std::vector<std::uint8_t> frameAt(mlt_producer producer, int position)
    {
        const Picture picture = imageAt(producer, position, 0);
        std::vector<std::uint8_t> bytes;
        if (picture.image != nullptr)
            bytes.assign(picture.image, picture.image + picture.bytes);
        mlt_frame_close(picture.frame);
        return bytes;
    }

    // Through MLT's API, as an editor's monitor asks: every frame of the
    // project in order, then the frames of order after a fresh load, each
    // compared with the one in order.
    static void expectJumpsGiveFramesInOrder(const std::string& project, int frames, const std::vector<int>& order)
    {
        mlt_profile profile = clipProfile();
        ASSERT_NE(profile, nullptr);
        mlt_producer inOrder = mlt_factory_producer(profile, "xml", project.c_str());
        ASSERT_NE(inOrder, nullptr);
        std::vector<std::vector<std::uint8_t>> expected;
        for (int position = 0; position < frames; ++position)
            expected.push_back(frameAt(inOrder, position));
        mlt_producer_close(inOrder);

        mlt_producer jumping = mlt_factory_producer(profile, "xml", project.c_str());
        ASSERT_NE(jumping, nullptr);
        for (int position : order) {
            SCOPED_TRACE(position);
            EXPECT_TRUE(frameAt(jumping, position) == expected[std::size_t(position)]);
        }
        mlt_producer_close(jumping);
        mlt_profile_close(profile);
    }

    // A zone render from frame start, and jumps through MLT's API, give the
    // straight render's frames.
    static void expectRunUpsGiveTheStraightFrames(const std::string& project, int frames, int start,
                                                  const std::vector<int>& order)
    {
        const auto whole = meltFrames(quoted(project));
        ASSERT_EQ(whole.size(), std::size_t(frames));
        const auto zone = meltFrames(quoted(project) + " in=" + std::to_string(start));
        EXPECT_EQ(zone, std::vector<std::string>(whole.begin() + start, whole.end()));
        expectJumpsGiveFramesInOrder(project, frames, order);
    }

    static fs::path folder;
    static std::vector<std::string> straight;
    static mlt_repository repository;
};

fs::path MltService::folder;
std::vector<std::string> MltService::straight;
mlt_repository MltService::repository = nullptr;

TEST_F(MltService, MetadataDescribesEveryParameterWithRangeDefaultAndAnimation)
{
    run("melt -query filter=torvik");
    const std::string printed = readText(folder / "log.txt");
    EXPECT_NE(printed.find("identifier: torvik"), std::string::npos) << printed;

    const mlt_properties metadata = mlt_repository_metadata(repository, mlt_service_filter_type, "torvik");
    ASSERT_NE(metadata, nullptr);
    const auto parameters = static_cast<mlt_properties>(mlt_properties_get_data(metadata, "parameters", nullptr));
    ASSERT_NE(parameters, nullptr);
    auto described = [&](std::string_view identifier) -> mlt_properties {
        for (int i = 0; i < mlt_properties_count(parameters); ++i) {
            const auto parameter = static_cast<mlt_properties>(mlt_properties_get_data_at(parameters, i, nullptr));
            const char* name = parameter != nullptr ? mlt_properties_get(parameter, "identifier") : nullptr;
            if (name != nullptr && identifier == name)
                return parameter;
        }
        return nullptr;
    };
    for (const ParameterInfo& row : parameterTable()) {
        SCOPED_TRACE(row.name);
        const mlt_properties parameter = described(row.name);
        ASSERT_NE(parameter, nullptr);
        EXPECT_STREQ(mlt_properties_get(parameter, "animation"), "yes");
        EXPECT_STREQ(mlt_properties_get(parameter, "default"), propertyText(row, row.defaultValue).c_str());
        const auto values = valueNames(row);
        if (!values.empty()) {
            const auto listed = static_cast<mlt_properties>(mlt_properties_get_data(parameter, "values", nullptr));
            ASSERT_NE(listed, nullptr);
            ASSERT_EQ(mlt_properties_count(listed), int(values.size()));
            EXPECT_EQ(values.back(), mlt_properties_get_value(listed, int(values.size()) - 1));
        } else if (isUnbounded(row)) {
            EXPECT_EQ(mlt_properties_get(parameter, "minimum"), nullptr);
            EXPECT_EQ(mlt_properties_get(parameter, "maximum"), nullptr);
        } else if (row.kind != ParameterKind::colour) {
            EXPECT_DOUBLE_EQ(mlt_properties_get_double(parameter, "minimum"), row.minimum);
            EXPECT_DOUBLE_EQ(mlt_properties_get_double(parameter, "maximum"), row.maximum);
        } else {
            EXPECT_STREQ(mlt_properties_get(parameter, "type"), "color");
        }
    }
    for (std::string_view own : {paramsFileProperty, overPictureProperty, stateIntervalProperty, stateMemoryProperty})
        EXPECT_NE(described(own), nullptr) << own;
}

#ifdef TORVIK_FREI0R_DIR
TEST_F(MltService, AStraightRenderGivesTheFrei0rPluginsFrames)
{
    struct Case {
        const char* name;
        std::string native;
        std::string frei0r;
    };
    // frei0r numbers are 0..1 over the row's range, lists too.
    const Case cases[] = {
        {"defaults", "", ""},
        {"sparks, glow and a custom palette, faster, mask Out",
         "useSpark=1 useGlow=1 glowColor=#ff0000 useCustomPalette=1 paletteColor1=#00ff00 velocity=70 maskType=out",
         "useSpark=1 useGlow=1 glowColor=#ff0000 useCustomPalette=1 paletteColor1=#00ff00 velocity=0.7 "
         "maskType=0.33333333333333331"},
        {"the flame layer alone, with drops", "overPicture=0 useDroplet=1", "overPicture=0 useDroplet=1"},
        {"a transition", "useTransition=1 phase=100", "useTransition=1 phase=0.39215686274509803"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto native = meltFrames(quoted(clip()) + " -filter torvik " + c.native);
        const auto frei0r = meltFrames(quoted(clip()) + " -filter frei0r.torvik " + c.frei0r);
        ASSERT_EQ(native.size(), std::size_t(clipFrames));
        EXPECT_EQ(native, frei0r);
    }
}
#endif

TEST_F(MltService, AZoneRenderGivesTheStraightRendersFrames)
{
    // A project holding the clip and the filter, rendered from a frame inside
    // it, as an editor renders a zone of its timeline.
    const std::string project = (folder / "project.mlt").string();
    run("melt -silent " + quoted(clip()) + " -filter torvik -consumer " + quoted("xml:" + project));
    const auto zone = meltFrames(quoted(project) + " in=" + std::to_string(zoneStart));
    const std::vector<std::string> expected(straight.begin() + zoneStart, straight.end());
    EXPECT_EQ(zone, expected);
}

TEST_F(MltService, ParallelRenderingGivesTheStraightRendersFrames)
{
    for (int realTime : {-2, -4}) {
        SCOPED_TRACE(realTime);
        EXPECT_EQ(meltFrames(quoted(clip()) + " -filter torvik", realTime), straight);
    }
}

TEST_F(MltService, KeyFramedColourAndListRenderAsSet)
{
    // The glow only colours the fire, so from the last key on the frames are
    // those of the key's colour set for the whole clip.
    const auto keyed =
        meltFrames(quoted(clip()) + " -filter torvik useGlow=1 " + quoted("glowColor=0=#ffff00;40=#0000ff"));
    const auto yellow = meltFrames(quoted(clip()) + " -filter torvik useGlow=1 glowColor=#ffff00");
    const auto blue = meltFrames(quoted(clip()) + " -filter torvik useGlow=1 glowColor=#0000ff");
    ASSERT_EQ(keyed.size(), std::size_t(clipFrames));
    EXPECT_EQ(keyed[0], yellow[0]);
    EXPECT_NE(keyed[20], yellow[20]);
    EXPECT_NE(keyed[20], blue[20]);
    EXPECT_EQ(std::vector<std::string>(keyed.begin() + 40, keyed.end()),
              std::vector<std::string>(blue.begin() + 40, blue.end()));

    // A list by value name, switched at frame 30.
    const auto switched = meltFrames(quoted(clip()) + " -filter torvik " + quoted("maskType=0=both;30=out"));
    const auto both = meltFrames(quoted(clip()) + " -filter torvik maskType=both");
    ASSERT_EQ(switched.size(), std::size_t(clipFrames));
    EXPECT_EQ(std::vector<std::string>(switched.begin(), switched.begin() + 30),
              std::vector<std::string>(both.begin(), both.begin() + 30));
    EXPECT_NE(switched[30], both[30]);
    // By number as by name.
    EXPECT_EQ(meltFrames(quoted(clip()) + " -filter torvik maskType=2"), both);
}

TEST_F(MltService, AParameterFileWinsOverTheProperties)
{
    FilterParameters p = defaultParameters();
    p.velocity = 90;
    p.useSpark = 1;
    const fs::path file = folder / "fast.tvk";
    ASSERT_TRUE(saveParameterFile(file, makeTrack(p), clipFrames));
    const std::string withFile = quoted(clip()) + " -filter torvik " + quoted("paramsFile=" + file.string());
    const auto fromFile = meltFrames(withFile);
    EXPECT_EQ(meltFrames(withFile + " velocity=20 useSpark=0"), fromFile);
    EXPECT_EQ(meltFrames(quoted(clip()) + " -filter torvik velocity=90 useSpark=1"), fromFile);
    EXPECT_NE(fromFile, straight);

    // A file that cannot be read is said, naming it, and the properties
    // drive the effect.
    const auto missing = meltFrames(
        quoted(clip()) + " -filter torvik paramsFile=" + quoted((folder / "missing.tvk").string()), -1, "missing.txt");
    EXPECT_EQ(missing, straight);
    const std::string log = readText(folder / "missing.txt");
    EXPECT_NE(log.find("torvik: "), std::string::npos) << log;
    EXPECT_NE(log.find("missing.tvk"), std::string::npos) << log;
}

TEST_F(MltService, ASourceThatCannotBeReadForARunUpIsSaid)
{
    // The filter on a track of two clips: a zone inside the second clip runs
    // up from the track's start, whose frames are not the second clip's.
    const std::string project = (folder / "track.mlt").string();
    run("melt -silent " + quoted(clip()) + " " + quoted(clip()) + " -attach-track torvik -consumer " +
        quoted("xml:" + project));
    const auto zone = meltFrames(quoted(project) + " in=130", -1, "track.txt");
    EXPECT_EQ(zone.size(), std::size_t(2 * clipFrames - 130));
    const std::string log = readText(folder / "track.txt");
    EXPECT_NE(log.find("torvik: source frame 0 of the clip could not be read to run the fire up to frame 130"),
              std::string::npos)
        << log;
}

// Frames asked for out of order through MLT's own API, as an editor's
// monitor asks after a jump, on the lossless clip and on clips with
// B-frames, whose seeks the service makes without MLT's margin of 2 s: H.264
// with a key frame every 50 frames, where a run-up starts on a key frame,
// and MPEG-2 whose pictures before a key frame refer to the group before it,
// where such a seek lands past the frame asked for.
TEST_F(MltService, JumpsThroughMltsApiGiveTheStraightRendersFrames)
{
    const std::string h264 = " -c:v libx264 -preset medium -bf 3 -g 50 -keyint_min 50 -sc_threshold 0 "
                             "-pix_fmt yuv420p ";
    const std::string source = "ffmpeg -v error -f lavfi -i " +
                               quoted("testsrc=s=160x120:r=25:d=4.8,drawbox=x=40:y=80:w=80:h=30:color=white:t=fill");
    const fs::path closedGop = folder / "closed.mp4";
    const fs::path openGop = folder / "open.mp4";
    run(source + h264 + quoted(closedGop.string()));
    run(source + " -c:v mpeg2video -q:v 2 -bf 2 -g 12 " + quoted(openGop.string()));

    mlt_profile profile = mlt_profile_init(nullptr);
    ASSERT_NE(profile, nullptr);
    auto openClip = [&](const std::string& file, const char* stateInterval, const char* stateMemory) {
        mlt_producer producer = mlt_factory_producer(profile, nullptr, file.c_str());
        mlt_filter filter = mlt_factory_filter(profile, "torvik", nullptr);
        EXPECT_NE(producer, nullptr);
        EXPECT_NE(filter, nullptr);
        mlt_properties_set(MLT_FILTER_PROPERTIES(filter), "stateInterval", stateInterval);
        mlt_properties_set(MLT_FILTER_PROPERTIES(filter), "stateMemory", stateMemory);
        mlt_producer_attach(producer, filter);
        mlt_filter_close(filter);
        return producer;
    };

    struct Case {
        const char* name;
        std::string file;
        const char* stateInterval;
        const char* stateMemory;
    };
    const Case cases[] = {
        {"lossless, states every 10 frames", clip(), "10", "64"},
        {"lossless, no states: runs up from the start", clip(), "10", "0"},
        {"H.264, closed groups, states every 10 frames", closedGop.string(), "10", "64"},
        {"H.264, closed groups, states every 7 frames", closedGop.string(), "7", "64"},
        {"MPEG-2, open groups, states every 10 frames", openGop.string(), "10", "64"},
        {"MPEG-2, open groups, states every 7 frames", openGop.string(), "7", "64"},
    };
    const int order[] = {70, 20, 21, 100, 5, 60, 59, 119, 0, 1, 45, 44, 44, 52, 51, 99, 50, 75, 38};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mlt_producer straightClip = openClip(c.file, "25", "256");
        std::vector<std::vector<std::uint8_t>> expected;
        for (int position = 0; position < clipFrames; ++position)
            expected.push_back(frameAt(straightClip, position));
        mlt_producer_close(straightClip);

        mlt_producer jumping = openClip(c.file, c.stateInterval, c.stateMemory);
        for (int position : order) {
            SCOPED_TRACE(position);
            EXPECT_TRUE(frameAt(jumping, position) == expected[std::size_t(position)]);
        }
        mlt_producer_close(jumping);
    }
    mlt_profile_close(profile);
}

// Filters the user put before torvik change the pictures it burns: a run-up
// after a jump reads its frames through copies of them, with their key
// frames at the same positions, wherever the editor attached them. Filters
// after it, and disabled ones, do not touch its frames.
TEST_F(MltService, RunUpsReadTheFramesThroughTheFiltersStackedBeforeIt)
{
    const std::string torvik = filterXml("torvik");
    const std::string mirror = filterXml("mirror", {"mirror=flip"});
    const std::string moving = filterXml("affine", {"transition.rect=0=0/0:160x120;119=40/-30:160x120"});
    const std::string invert = filterXml("invert");
    // melt's own -filter plants the filters on the track.
    const std::string planted = (folder / "planted.mlt").string();
    run("melt -silent " + quoted(clip()) + " -filter invert -filter affine " +
        quoted("transition.rect=0=0/0:160x120;119=40/-30:160x120") + " -filter torvik -consumer " +
        quoted("xml:" + planted));
    struct Case {
        const char* name;
        std::string project;
        int frames = clipFrames;
    };
    const Case cases[] = {
        {"a flip on the clip's producer",
         writeProject("producer.mlt", {.resource = clip(), .onProducer = mirror + torvik})},
        {"a moving affine on the cut of a clip trimmed at its start, as Kdenlive attaches a clip's effects",
         writeProject("cut.mlt", {.resource = clip(), .onCut = moving + torvik, .in = 20}), clipFrames - 20},
        {"an inversion on the producer and a flip on the cut that holds torvik",
         writeProject("both.mlt", {.resource = clip(), .onProducer = invert, .onCut = mirror + torvik})},
        {"a flip on a chain, as Shotcut keeps a clip",
         writeProject("chain.mlt", {.tag = "chain", .resource = clip(), .onProducer = mirror + torvik})},
        {"filters before torvik on its track, as melt's -filter plants them", planted},
        {"a disabled inversion before torvik and a flip after it",
         writeProject("after.mlt",
                      {.resource = clip(), .onProducer = filterXml("invert", {"disable=1"}) + torvik + mirror})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> order;
        for (int position : {70, 20, 21, 100, 5, 60, 59, 119, 0, 1, 45, 44, 52, 51, 99, 50, 75, 38})
            if (position < c.frames)
                order.push_back(position);
        expectRunUpsGiveTheStraightFrames(c.project, c.frames, zoneStart, order);
    }

    // Kdenlive's timeline: each track a tractor of two playlists, over a
    // black track, and the clip, trimmed by 10 frames at its start, after
    // 120 frames of blank on the upper track, with its effects on the cut.
    const std::string kdenlive = (folder / "timeline.kdenlive").string();
    std::ofstream(kdenlive)
        << "<?xml version='1.0' encoding='utf-8'?>\n<mlt LC_NUMERIC=\"C\" producer=\"main_bin\">\n"
        << profileXml
        << "<producer id=\"producer0\" in=\"0\" out=\"119\"><property name=\"length\">120</property>"
           "<property name=\"eof\">pause</property><property name=\"resource\">"
        << clip()
        << "</property><property name=\"mlt_service\">avformat-novalidate</property>"
           "<property name=\"kdenlive:id\">2</property></producer>\n"
           "<playlist id=\"main_bin\"><property name=\"xml_retain\">1</property>"
           "<entry producer=\"producer0\" in=\"0\" out=\"119\"/></playlist>\n"
           "<producer id=\"black_track\" in=\"0\" out=\"229\"><property name=\"length\">2147483647</property>"
           "<property name=\"eof\">continue</property><property name=\"resource\">black</property>"
           "<property name=\"mlt_service\">color</property></producer>\n"
           "<playlist id=\"playlist0\"/><playlist id=\"playlist1\"/>\n"
           "<tractor id=\"tractor0\" in=\"0\" out=\"229\"><track producer=\"playlist0\"/>"
           "<track producer=\"playlist1\"/></tractor>\n"
           "<playlist id=\"playlist2\"><blank length=\"120\"/><entry producer=\"producer0\" in=\"10\" out=\"119\">"
           "<property name=\"kdenlive:id\">2</property>"
        << moving << torvik
        << "</entry></playlist>\n<playlist id=\"playlist3\"/>\n"
           "<tractor id=\"tractor2\" in=\"0\" out=\"229\"><track producer=\"playlist2\"/>"
           "<track producer=\"playlist3\"/></tractor>\n"
           "<tractor id=\"tractor1\" global_feed=\"1\" in=\"0\" out=\"229\"><track producer=\"black_track\"/>"
           "<track producer=\"tractor0\"/><track producer=\"tractor2\"/></tractor>\n</mlt>\n";
    SCOPED_TRACE("Kdenlive's timeline");
    expectRunUpsGiveTheStraightFrames(kdenlive, 230, 170, {200, 140, 141, 229, 125, 180, 179, 120, 121, 165, 164});
}

// A clip played at another speed, or with its time remapped: the frames the
// filter gets are the warped clip's, at its own positions, and so are a
// run-up's.
TEST_F(MltService, RunUpsOfAClipAtAnotherSpeedReadItsPlayedFrames)
{
    const std::string torvik = filterXml("torvik");
    // The map's keys are the chain's frames, its values the clip's time in
    // seconds.
    auto remap = [](const std::string& map, const std::string& imageMode = "nearest") {
        return "<link><property name=\"mlt_service\">timeremap</property><property name=\"map\">" + map +
               "</property><property name=\"image_mode\">" + imageMode + "</property></link>";
    };
    const std::string planted = (folder / "fast-planted.mlt").string();
    run("melt -silent " + quoted("timewarp:2.0:" + clip()) + " -filter torvik -consumer " + quoted("xml:" + planted));
    // With B-frames, whose seeks the service makes without MLT's margin.
    const std::string h264 = (folder / "warped.mp4").string();
    run("ffmpeg -v error -f lavfi -i " +
        quoted("testsrc=s=160x120:r=25:d=4.8,drawbox=x=40:y=80:w=80:h=30:color=white:t=fill") +
        " -c:v libx264 -preset medium -bf 3 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p " + quoted(h264));
    struct Case {
        const char* name;
        std::string project;
        int frames;
        int start;
    };
    const Case cases[] = {
        {"twice as fast, as melt's -filter plants the filter", planted, clipFrames / 2, 25},
        {"twice as fast, on the cut",
         writeProject("fast-cut.mlt",
                      {.service = "timewarp", .resource = "2.0:" + clip(), .onCut = torvik, .out = clipFrames / 2 - 1}),
         clipFrames / 2, 25},
        {"twice as fast, H.264 with B-frames, after a flip on the cut",
         writeProject("fast-h264.mlt", {.service = "timewarp",
                                        .resource = "2.0:" + h264,
                                        .onCut = filterXml("mirror", {"mirror=flip"}) + torvik,
                                        .out = clipFrames / 2 - 1}),
         clipFrames / 2, 25},
        {"half as fast, on the producer with the speed kept beside the resource, as the editors write it",
         writeProject("slow.mlt", {.service = "timewarp",
                                   .resource = "0.5:" + clip(),
                                   .onProducer = "<property name=\"warp_speed\">0.5</property>"
                                                 "<property name=\"warp_resource\">" +
                                                 clip() + "</property>" + torvik,
                                   .out = clipFrames * 2 - 1}),
         clipFrames * 2, 130},
        {"played backwards by a time remap on a chain, as Shotcut remaps a clip's time",
         writeProject("backwards.mlt",
                      {.tag = "chain", .resource = clip(), .onProducer = remap("0=4.7;119=0") + torvik}),
         clipFrames, zoneStart},
        {"held, then played fast by a time remap that blends its frames, after a flip on the chain",
         writeProject("held.mlt", {.tag = "chain",
                                   .resource = clip(),
                                   .onProducer = remap("0=1;40=1;119=4.5", "blend") +
                                                 filterXml("mirror", {"mirror=flip"}) + torvik}),
         clipFrames, zoneStart},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not the slow clip's last frame: MLT's own picture of it after a
        // seek is not the one it plays, with or without this filter.
        std::vector<int> order;
        for (int position : {40, 10, 11, 57, 3, 30, 29, 59, 0, 1, 200, 150, 238, 131, 130, 99})
            if (position < c.frames)
                order.push_back(position);
        expectRunUpsGiveTheStraightFrames(c.project, c.frames, c.start, order);
    }
}

// A filter planted after a transition that mixes another track into its
// own gets pictures no run-up can read again: the service says so, and the
// fire starts anew after a jump, as the frei0r plug-in's does.
TEST_F(MltService, ATransitionIntoItsTrackIsSaidWhenARunUpCannotFollowIt)
{
    const std::string project = (folder / "transition.mlt").string();
    const std::string entry = "<entry producer=\"clip\" in=\"0\" out=\"" + std::to_string(clipFrames - 1) + "\"/>";
    std::ofstream(project) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<mlt LC_NUMERIC=\"C\">\n"
                           << profileXml << "<producer id=\"clip\"><property name=\"resource\">" << clip()
                           << "</property></producer>\n<playlist id=\"a\">" << entry
                           << "</playlist>\n<playlist id=\"b\">" << entry
                           << "</playlist>\n<tractor id=\"timeline\"><track producer=\"a\"/><track producer=\"b\"/>"
                           << "<transition><property name=\"mlt_service\">affine</property>"
                              "<property name=\"a_track\">0</property><property name=\"b_track\">1</property>"
                              "<property name=\"rect\">0=0/0:160x120;119=80/60:80x60</property></transition>"
                           << filterXml("torvik", {"track=0"}) << "</tractor>\n</mlt>\n";
    const auto zone = meltFrames(quoted(project) + " in=" + std::to_string(zoneStart), -1, "transition.txt");
    EXPECT_EQ(zone.size(), std::size_t(clipFrames - zoneStart));
    const std::string log = readText(folder / "transition.txt");
    EXPECT_NE(log.find("torvik: the pictures this filter gets cannot be read again for a run-up: a transition on its "
                       "track mixes another track's frames into them"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the fire starts anew there"), std::string::npos) << log;
}

// A filter before torvik changed while the clip is open (an editor's stack
// edited): run-ups after it read the frames through the new setting, and
// the fire saved from the old pictures is not used again.
TEST_F(MltService, AFilterBeforeItChangedIsFollowed)
{
    mlt_profile profile = clipProfile();
    ASSERT_NE(profile, nullptr);
    // The clip with a flip and torvik attached; the flip is returned too.
    auto openClip = [&](const char* name, const char* value, mlt_filter& flip) {
        mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
        flip = mlt_factory_filter(profile, "mirror", nullptr);
        mlt_filter torvik = mlt_factory_filter(profile, "torvik", nullptr);
        EXPECT_NE(producer, nullptr);
        EXPECT_NE(flip, nullptr);
        EXPECT_NE(torvik, nullptr);
        mlt_properties_set(MLT_FILTER_PROPERTIES(flip), "mirror", "flip");
        mlt_properties_set(MLT_FILTER_PROPERTIES(flip), name, value);
        mlt_producer_attach(producer, flip);
        mlt_producer_attach(producer, torvik);
        mlt_filter_close(flip);
        mlt_filter_close(torvik);
        return producer;
    };
    struct Case {
        const char* name;
        const char* property;
        const char* value;
    };
    const Case cases[] = {
        {"a flip made a flop", "mirror", "flop"},
        {"a flip moved along the clip", "mirror", "0=flip;60=flop"},
        {"a flip disabled", "disable", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mlt_filter flip = nullptr;
        mlt_producer changedFirst = openClip(c.property, c.value, flip);
        std::vector<std::vector<std::uint8_t>> expected;
        for (int position = 0; position < clipFrames; ++position)
            expected.push_back(frameAt(changedFirst, position));
        mlt_producer_close(changedFirst);

        mlt_producer edited = openClip("mirror", "flip", flip);
        for (int position = 0; position < clipFrames; ++position)
            frameAt(edited, position);
        mlt_properties_set(MLT_FILTER_PROPERTIES(flip), c.property, c.value);
        for (int position : {70, 20, 21, 100, 5, 60, 59, 119, 45}) {
            SCOPED_TRACE(position);
            EXPECT_TRUE(frameAt(edited, position) == expected[std::size_t(position)]);
        }
        mlt_producer_close(edited);
    }
    mlt_profile_close(profile);
}

// The filter shares the picture it drew with the frames that show it: a
// caller that asks for a picture to write on gets its own copy, and a frame
// the host holds keeps its picture while the clip renders on.
TEST_F(MltService, PicturesShownAreNeitherWrittenThroughNorDrawnOver)
{
    mlt_profile profile = mlt_profile_init(nullptr);
    ASSERT_NE(profile, nullptr);
    auto openClip = [&] {
        mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
        mlt_filter filter = mlt_factory_filter(profile, "torvik", nullptr);
        EXPECT_NE(producer, nullptr);
        EXPECT_NE(filter, nullptr);
        mlt_producer_attach(producer, filter);
        mlt_filter_close(filter);
        return producer;
    };

    constexpr std::size_t pictureBytes = std::size_t(160) * 120 * 4;
    constexpr int frames = 12;
    mlt_producer straightClip = openClip();
    std::vector<std::vector<std::uint8_t>> expected;
    for (int position = 0; position < frames; ++position) {
        expected.push_back(frameAt(straightClip, position));
        ASSERT_EQ(expected.back().size(), pictureBytes);
    }
    mlt_producer_close(straightClip);

    {
        SCOPED_TRACE("a writer scribbles on every frame, which is then asked for again");
        mlt_producer producer = openClip();
        for (int position = 0; position < frames; ++position) {
            SCOPED_TRACE(position);
            const auto [frame, image, bytes] = imageAt(producer, position, 1);
            EXPECT_EQ(bytes, pictureBytes);
            EXPECT_TRUE(std::equal(image, image + pictureBytes, expected[std::size_t(position)].begin()));
            std::memset(image, 0x33, pictureBytes);
            mlt_frame_close(frame);
            EXPECT_TRUE(frameAt(producer, position) == expected[std::size_t(position)]);
        }
        mlt_producer_close(producer);
    }
    {
        SCOPED_TRACE("frames held while the clip renders on");
        mlt_producer producer = openClip();
        std::vector<Picture> held;
        for (int position = 0; position < frames; ++position)
            held.push_back(imageAt(producer, position, 0));
        for (int position = 0; position < frames; ++position) {
            SCOPED_TRACE(position);
            const auto [frame, image, bytes] = held[std::size_t(position)];
            EXPECT_EQ(bytes, pictureBytes);
            EXPECT_TRUE(std::equal(image, image + pictureBytes, expected[std::size_t(position)].begin()));
            mlt_frame_close(frame);
        }
        mlt_producer_close(producer);
    }
    mlt_profile_close(profile);
}

// MLT's errors as the service writes them, for the tests that drive MLT's
// API; MLT has no way back to its own writer, so they go on to standard
// error too.
std::string loggedText;
void keepLog(void*, int level, const char* format, va_list arguments)
{
    if (level > MLT_LOG_ERROR)
        return;
    va_list again;
    va_copy(again, arguments);
    char line[1024];
    std::vsnprintf(line, sizeof line, format, arguments);
    loggedText += line;
    std::vfprintf(stderr, format, again);
    va_end(again);
}

// A filter before torvik whose service MLT cannot make again (an
// application's own, or one no longer found) leaves the run-up without its
// pictures: the service says which, and the fire starts anew after a jump.
TEST_F(MltService, AFilterBeforeItThatCannotBeMadeAgainIsSaid)
{
    mlt_profile profile = clipProfile();
    ASSERT_NE(profile, nullptr);
    mlt_producer producer = mlt_factory_producer(profile, nullptr, clip().c_str());
    mlt_filter flip = mlt_factory_filter(profile, "mirror", nullptr);
    mlt_filter torvik = mlt_factory_filter(profile, "torvik", nullptr);
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(flip, nullptr);
    ASSERT_NE(torvik, nullptr);
    mlt_properties_set(MLT_FILTER_PROPERTIES(flip), "mirror", "flip");
    mlt_properties_set(MLT_FILTER_PROPERTIES(flip), "mlt_service", "flip-of-another-application");
    mlt_producer_attach(producer, flip);
    mlt_producer_attach(producer, torvik);
    mlt_filter_close(flip);
    mlt_filter_close(torvik);

    loggedText.clear();
    mlt_log_set_callback(keepLog);
    for (int position = 0; position < 12; ++position)
        frameAt(producer, position);
    EXPECT_EQ(loggedText, "");
    EXPECT_FALSE(frameAt(producer, 5).empty());
    EXPECT_NE(loggedText.find("torvik: the pictures this filter gets cannot be read again for a run-up: the filter "
                              "flip-of-another-application before it could not be made again"),
              std::string::npos)
        << loggedText;
    EXPECT_NE(loggedText.find("the fire starts anew there"), std::string::npos) << loggedText;
    mlt_producer_close(producer);
    mlt_profile_close(profile);
}

} // namespace
} // namespace torvik::mlt
