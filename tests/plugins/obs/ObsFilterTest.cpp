// The OBS filter driven as OBS drives it: libobs started without video, the
// filter made through libobs from its registration, and OBS's own frame
// structures handed to its frame function. Its frames are checked against
// the frei0r plug-in's for the same source frames and parameters.

#include "BurnFrames.h"
#include "BurnTransition.h"
#include "FireFilter.h"
#include "FrameFormats.h"
#include "Frei0rParameters.h"
#include "ModuleText.h"

#include "plugins/frei0r/Frei0rHost.h"
#include "support/TestPicture.h"

#include "effect/ParameterFile.h"
#include "effect/ParameterTable.h"
#include "host/LayerCompositing.h"

#include <obs.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace torvik {
namespace {

using testing::flipAndSwap;
using testing::Frei0rInstance;
using testing::Frei0rPlugin;

// Small frames carry no flames, so the frames are the size of a small clip.
constexpr int width = 160;
constexpr int height = 120;
constexpr int frames = 10;

struct DataRelease {
    void operator()(obs_data_t* data) const { obs_data_release(data); }
};
using Data = std::unique_ptr<obs_data_t, DataRelease>;

struct SourceRelease {
    void operator()(obs_source_t* source) const { obs_source_release(source); }
};
using Source = std::unique_ptr<obs_source_t, SourceRelease>;

struct FrameDestroy {
    void operator()(obs_source_frame* frame) const { obs_source_frame_destroy(frame); }
};
using Frame = std::unique_ptr<obs_source_frame, FrameDestroy>;

struct PropertiesDestroy {
    void operator()(obs_properties_t* properties) const { obs_properties_destroy(properties); }
};

// The filter's settings as OBS stores them for a parameter set.
Data settingsOf(const FilterParameters& parameters, bool overPicture)
{
    Data data(obs_data_create());
    for (const ParameterInfo& row : parameterTable()) {
        if (row.page == Page::transitions)
            continue;
        const std::string key(row.name);
        const double value = parameterValue(parameters, row);
        switch (row.kind) {
        case ParameterKind::byte:
            obs_data_set_int(data.get(), key.c_str(), (long long)value);
            break;
        case ParameterKind::flag:
            obs_data_set_bool(data.get(), key.c_str(), value != 0.0);
            break;
        case ParameterKind::colour:
            // OBS's colour properties keep an opaque alpha on top.
            obs_data_set_int(data.get(), key.c_str(), 0xFF000000LL | (long long)value);
            break;
        case ParameterKind::real:
            obs_data_set_double(data.get(), key.c_str(), value);
            break;
        }
    }
    obs_data_set_bool(data.get(), obs::overPictureKey, overPicture);
    return data;
}

// The same parameters handed to a frei0r instance, through frei0r's doubles
// and colours.
void setFrei0r(Frei0rInstance& instance, const FilterParameters& parameters, bool overPicture)
{
    for (std::size_t i = 0; i < frei0r::parameterList().size(); ++i) {
        const auto& parameter = frei0r::parameterList()[i];
        if (parameter.row == nullptr || parameter.row->page == Page::transitions)
            continue;
        if (parameter.row->kind == ParameterKind::colour) {
            const auto rgb = frei0r::rgbFromColour(fieldOf<Colour>(parameters, *parameter.row));
            instance.setColour(int(i), {rgb.red, rgb.green, rgb.blue});
        } else {
            instance.setDouble(int(i),
                               frei0r::doubleFromRowValue(*parameter.row, parameterValue(parameters, *parameter.row)));
        }
    }
    instance.setDouble(frei0r::overPictureIndex(), overPicture ? 1.0 : 0.0);
    instance.setString(frei0r::fpsIndex, "25");
}

std::uint8_t clampByte(double value) { return std::uint8_t(std::clamp(std::floor(value + 0.5), 0.0, 255.0)); }

// BT.709 at limited range, as a camera or a decoder hands it over.
void yuvOf(const std::uint8_t* bgra, std::uint8_t& y, std::uint8_t& u, std::uint8_t& v)
{
    const double r = bgra[2] / 255.0;
    const double g = bgra[1] / 255.0;
    const double b = bgra[0] / 255.0;
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    y = clampByte(16.0 + 219.0 * luma);
    u = clampByte(128.0 + 224.0 * (b - luma) / 1.8556);
    v = clampByte(128.0 + 224.0 * (r - luma) / 1.5748);
}

// A frame of OBS's in a format, from a picture (rows bottom-up; blue, green,
// red, alpha). 4:2:0 formats take each block's chroma from its top-left pixel.
Frame makeFrame(video_format format, const std::vector<std::uint8_t>& picture)
{
    Frame frame(obs_source_frame_create(format, width, height));
    video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format, frame->color_matrix,
                                           frame->color_range_min, frame->color_range_max);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* from = picture.data() + std::size_t(height - 1 - row) * width * 4;
        for (int x = 0; x < width; ++x, from += 4) {
            switch (format) {
            case VIDEO_FORMAT_BGRA:
            case VIDEO_FORMAT_RGBA: {
                std::uint8_t* to = frame->data[0] + std::size_t(row) * frame->linesize[0] + std::size_t(x) * 4;
                const bool swap = format == VIDEO_FORMAT_RGBA;
                to[0] = swap ? from[2] : from[0];
                to[1] = from[1];
                to[2] = swap ? from[0] : from[2];
                to[3] = from[3];
                break;
            }
            default: {
                std::uint8_t y = 0, u = 0, v = 0;
                yuvOf(from, y, u, v);
                frame->data[0][std::size_t(row) * frame->linesize[0] + std::size_t(x)] = y;
                if (format == VIDEO_FORMAT_I444) {
                    frame->data[1][std::size_t(row) * frame->linesize[1] + std::size_t(x)] = u;
                    frame->data[2][std::size_t(row) * frame->linesize[2] + std::size_t(x)] = v;
                } else if (row % 2 == 0 && x % 2 == 0) {
                    const std::size_t at = std::size_t(row / 2);
                    if (format == VIDEO_FORMAT_NV12) {
                        frame->data[1][at * frame->linesize[1] + std::size_t(x)] = u;
                        frame->data[1][at * frame->linesize[1] + std::size_t(x) + 1] = v;
                    } else {
                        frame->data[1][at * frame->linesize[1] + std::size_t(x / 2)] = u;
                        frame->data[2][at * frame->linesize[2] + std::size_t(x / 2)] = v;
                    }
                }
            }
            }
        }
    }
    return frame;
}

// Every byte of a frame's picture, plane by plane, without the padding.
std::vector<std::uint8_t> bytesOf(const obs_source_frame& frame)
{
    struct Plane {
        int rows;
        int bytes;
    };
    std::vector<Plane> planes;
    const int halfWidth = int(frame.width + 1) / 2;
    const int halfHeight = int(frame.height + 1) / 2;
    switch (frame.format) {
    case VIDEO_FORMAT_BGRA:
    case VIDEO_FORMAT_RGBA:
        planes = {{int(frame.height), int(frame.width) * 4}};
        break;
    case VIDEO_FORMAT_NV12:
        planes = {{int(frame.height), int(frame.width)}, {halfHeight, halfWidth * 2}};
        break;
    case VIDEO_FORMAT_I420:
        planes = {{int(frame.height), int(frame.width)}, {halfHeight, halfWidth}, {halfHeight, halfWidth}};
        break;
    default:
        planes = {{int(frame.height), int(frame.width)},
                  {int(frame.height), int(frame.width)},
                  {int(frame.height), int(frame.width)}};
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t p = 0; p < planes.size(); ++p)
        for (int row = 0; row < planes[p].rows; ++row) {
            const std::uint8_t* from = frame.data[p] + std::size_t(row) * frame.linesize[p];
            bytes.insert(bytes.end(), from, from + planes[p].bytes);
        }
    return bytes;
}

// A virtual X display of the test's own: libobs opens one for its hotkeys
// when it starts, though the filter draws on none. Xvfb says which display
// it took through a pipe once it is ready.
class VirtualDisplay {
  public:
    VirtualDisplay()
    {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            return;
        server = ::fork();
        if (server == 0) {
            ::close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "640x480x24",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipeEnds[1]);
        std::string number;
        char c = 0;
        while (server > 0 && ::read(pipeEnds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipeEnds[0]);
        if (!number.empty())
            name = ":" + number;
    }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;
    ~VirtualDisplay()
    {
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }

    // ":N", or empty when Xvfb could not be started.
    std::string name;

  private:
    pid_t server = -1;
};

// One instance of the filter, made through libobs.
class ObsFilter {
  public:
    explicit ObsFilter(obs_data_t* settings)
        : source(obs_source_create_private(obs::fireFilterId, "Torvik Fire", settings)),
          data(source ? obs_obj_get_data(source.get()) : nullptr)
    {
    }

    void filter(obs_source_frame& frame) const
    {
        obs_source_frame* out = obs::fireFilterInfo().filter_video(data, &frame);
        EXPECT_EQ(out, &frame) << "the frame goes out in place";
    }

    void tick() const { obs::fireFilterInfo().video_tick(data, 1.0f / 30.0f); }

    void clickRestart() const
    {
        std::unique_ptr<obs_properties_t, PropertiesDestroy> properties(obs_source_properties(source.get()));
        obs_property_t* restart = obs_properties_get(properties.get(), obs::restartKey);
        ASSERT_NE(restart, nullptr);
        obs_property_button_clicked(restart, source.get());
    }

    Source source;
    void* data;
};

class ObsFilterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        display = std::make_unique<VirtualDisplay>();
        if (display->name.empty())
            GTEST_SKIP() << "Xvfb (package xvfb) could not be started; libobs needs a display to start";
        ::setenv("DISPLAY", display->name.c_str(), 1);
        ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
        obs_register_source(&obs::fireFilterInfo());
        obs_register_source(&obs::burnTransitionInfo());
        registerTestInput();
        plugin = std::make_unique<Frei0rPlugin>(TORVIK_FREI0R_PLUGIN);
        ASSERT_TRUE(plugin->loaded()) << plugin->error;
        ASSERT_EQ(plugin->init(), 1);
    }
    static void TearDownTestSuite()
    {
        plugin.reset();
        if (obs_initialized())
            obs_shutdown();
        display.reset();
    }

    void SetUp() override
    {
        if (!obs_initialized())
            GTEST_SKIP() << "libobs did not start";
        folder =
            std::filesystem::temp_directory_path() / ("torvik-ObsFilterTest-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    // A source of OBS's own kind for the filter to sit on: asynchronous, as a
    // camera is, with nothing of its own to draw.
    static void registerTestInput()
    {
        static obs_source_info input{};
        input.id = "torvik_test_camera";
        input.type = OBS_SOURCE_TYPE_INPUT;
        input.output_flags = OBS_SOURCE_ASYNC_VIDEO;
        input.get_name = [](void*) { return "Test camera"; };
        input.create = [](obs_data_t*, obs_source_t* source) -> void* { return source; };
        input.destroy = [](void*) {};
        obs_register_source(&input);
    }

    // The frei0r plug-in's frames for the same source and parameters, in the
    // format's bytes.
    static std::vector<std::vector<std::uint8_t>> frei0rFrames(const std::vector<std::uint8_t>& picture,
                                                               video_format format, const FilterParameters& parameters,
                                                               bool overPicture, int count,
                                                               const std::string& paramsFile = {})
    {
        Frei0rInstance instance(*plugin, width, height);
        setFrei0r(instance, parameters, overPicture);
        if (!paramsFile.empty())
            instance.setString(frei0r::paramsFileIndex, paramsFile);
        // What a YUV frame stands for, as the filter reads it.
        Frame source = makeFrame(format, picture);
        std::vector<std::uint8_t> read(picture.size());
        obs::readFrame(*source, read);
        std::vector<std::vector<std::uint8_t>> out;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint8_t> burnt =
                flipAndSwap(instance.render(i / 25.0, flipAndSwap(read, width, height)), width, height);
            if (!overPicture && !obs::hasAlpha(format))
                layOver(burnt, std::array<std::uint8_t, 4>{0, 0, 0, 255});
            Frame frame = makeFrame(format, picture);
            obs::writeFrame(burnt, *frame);
            out.push_back(bytesOf(*frame));
        }
        return out;
    }

    static std::unique_ptr<VirtualDisplay> display;
    static std::unique_ptr<Frei0rPlugin> plugin;
    std::filesystem::path folder;
};

std::unique_ptr<VirtualDisplay> ObsFilterTest::display;
std::unique_ptr<Frei0rPlugin> ObsFilterTest::plugin;

FilterParameters heavyParameters()
{
    FilterParameters parameters = defaultParameters();
    parameters.velocity = 80;
    parameters.maskType = maskContour;
    parameters.flameDirection = 2;
    parameters.useSpark = 1;
    parameters.sparkDensity = 120;
    parameters.useGlow = 1;
    parameters.glowColor = makeColour(255, 80, 20);
    parameters.useDroplet = 1;
    parameters.useCustomPalette = 1;
    parameters.paletteColors[1] = makeColour(40, 90, 255);
    return parameters;
}

struct Case {
    const char* name;
    video_format format;
    bool heavy;
    bool overPicture;
};

// Packed RGB formats carry the frame unchanged to the renderer and back, so
// the filter's bytes are frei0r's; YUV formats go through the frame's
// matrix both ways, and the rest of the way is frei0r's.
const Case cases[] = {
    {"BGRA defaults", VIDEO_FORMAT_BGRA, false, true},
    {"BGRA heavy", VIDEO_FORMAT_BGRA, true, true},
    {"BGRA flame layer alone", VIDEO_FORMAT_BGRA, false, false},
    {"RGBA defaults", VIDEO_FORMAT_RGBA, false, true},
    {"RGBA heavy, flame layer alone", VIDEO_FORMAT_RGBA, true, false},
    {"NV12 defaults", VIDEO_FORMAT_NV12, false, true},
    {"NV12 flame layer over black", VIDEO_FORMAT_NV12, true, false},
    {"I420 heavy", VIDEO_FORMAT_I420, true, true},
    {"I444 defaults", VIDEO_FORMAT_I444, false, true},
};

TEST_F(ObsFilterTest, FramesEqualTheFrei0rPluginsInEveryFormat)
{
    const std::vector<std::uint8_t> picture = testing::paintTestPicture(width, height);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FilterParameters parameters = c.heavy ? heavyParameters() : defaultParameters();
        const auto expected = frei0rFrames(picture, c.format, parameters, c.overPicture, frames);
        const ObsFilter filter(settingsOf(parameters, c.overPicture).get());
        ASSERT_NE(filter.data, nullptr);
        const std::vector<std::uint8_t> unburnt = bytesOf(*makeFrame(c.format, picture));
        // The fire is one frame late: the first frame goes out as it came.
        for (int i = 0; i <= frames; ++i) {
            Frame frame = makeFrame(c.format, picture);
            filter.filter(*frame);
            ASSERT_EQ(bytesOf(*frame), i == 0 ? unburnt : expected[std::size_t(i - 1)]) << "frame " << i;
        }
        // Equal frames prove nothing if neither burns.
        EXPECT_NE(expected.back(), unburnt);
    }
}

TEST_F(ObsFilterTest, RestartAndShowingAgainStartTheFireAnew)
{
    const std::vector<std::uint8_t> picture = testing::paintTestPicture(width, height);
    const FilterParameters parameters = defaultParameters();
    const auto fresh = frei0rFrames(picture, VIDEO_FORMAT_BGRA, parameters, true, 4);

    const ObsFilter filter(settingsOf(parameters, true).get());
    Source camera(obs_source_create_private("torvik_test_camera", "Camera", nullptr));
    ASSERT_NE(camera, nullptr);
    obs_source_filter_add(camera.get(), filter.source.get());
    obs_source_inc_showing(camera.get());
    filter.tick();

    // The frame handed in first goes out as it came, the fire being a frame
    // late; then the fresh fire's frames follow.
    const std::vector<std::uint8_t> unburnt = bytesOf(*makeFrame(VIDEO_FORMAT_BGRA, picture));
    const auto runFrames = [&](const char* after) {
        for (int i = 0; i <= 4; ++i) {
            Frame frame = makeFrame(VIDEO_FORMAT_BGRA, picture);
            filter.filter(*frame);
            ASSERT_EQ(bytesOf(*frame), i == 0 ? unburnt : fresh[std::size_t(i - 1)]) << after << ", frame " << i;
        }
    };
    runFrames("the first showing");
    // Still shown, it goes on: a frame later is no first frame.
    Frame later = makeFrame(VIDEO_FORMAT_BGRA, picture);
    filter.filter(*later);
    EXPECT_NE(bytesOf(*later), fresh[0]);

    obs_source_dec_showing(camera.get());
    filter.tick();
    obs_source_inc_showing(camera.get());
    filter.tick();
    runFrames("hidden and shown again");

    filter.clickRestart();
    runFrames("Restart");

    obs_source_dec_showing(camera.get());
    obs_source_filter_remove(camera.get(), filter.source.get());
}

// libobs with its video running, at a frame rate no fire keeps up with: a
// media frame may keep OBS's render thread waiting for the rest of a frame,
// never longer, and what could not be burnt in time is counted and shown as
// the last burnt frame again.
class ObsFilterClockTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
#if defined(__SANITIZE_ADDRESS__)
        // OBS's OpenGL module and Mesa's driver keep a few blocks they never
        // free, and are unloaded at shutdown, so LeakSanitizer can neither
        // name them nor have them suppressed. The filter's own code runs
        // under the sanitizers in the tests without OBS's video.
        GTEST_SKIP() << "libobs's video is not started under AddressSanitizer";
#endif
        display = std::make_unique<VirtualDisplay>();
        if (display->name.empty())
            GTEST_SKIP() << "Xvfb (package xvfb) could not be started; libobs needs a display to start";
        ::setenv("DISPLAY", display->name.c_str(), 1);
        ASSERT_TRUE(obs_startup("en-US", nullptr, nullptr));
        obs_register_source(&obs::fireFilterInfo());
        obs_video_info video{};
        video.graphics_module = "libobs-opengl";
        video.fps_num = 120;
        video.fps_den = 1;
        video.base_width = video.output_width = 64;
        video.base_height = video.output_height = 64;
        video.output_format = VIDEO_FORMAT_NV12;
        video.colorspace = VIDEO_CS_709;
        video.range = VIDEO_RANGE_PARTIAL;
        video.scale_type = OBS_SCALE_BICUBIC;
        video.gpu_conversion = true;
        videoRunning = obs_reset_video(&video) == OBS_VIDEO_SUCCESS;
    }
    static void TearDownTestSuite()
    {
        if (obs_initialized())
            obs_shutdown();
        display.reset();
    }
    void SetUp() override
    {
        if (!videoRunning)
            GTEST_SKIP() << "libobs's video (libobs-opengl on the virtual display) did not start";
    }

    static std::unique_ptr<VirtualDisplay> display;
    static bool videoRunning;
};

std::unique_ptr<VirtualDisplay> ObsFilterClockTest::display;
bool ObsFilterClockTest::videoRunning = false;

TEST_F(ObsFilterClockTest, AFireSlowerThanAFrameShowsItsLastFrameAgainAndSaysSo)
{
    // Heavy settings at 1280 x 720 take far more than OBS's 8 ms frame here.
    constexpr int bigWidth = 1280;
    constexpr int bigHeight = 720;
    const std::vector<std::uint8_t> picture = testing::paintTestPicture(bigWidth, bigHeight);
    const auto frameOf = [&] {
        Frame frame(obs_source_frame_create(VIDEO_FORMAT_BGRA, bigWidth, bigHeight));
        obs::writeFrame(picture, *frame);
        return frame;
    };
    const std::vector<std::uint8_t> unburnt = bytesOf(*frameOf());
    const ObsFilter filter(settingsOf(heavyParameters(), true).get());
    ASSERT_NE(filter.data, nullptr);
    const auto status = [&] {
        std::unique_ptr<obs_properties_t, PropertiesDestroy> properties(obs_source_properties(filter.source.get()));
        obs_property_t* text = obs_properties_get(properties.get(), "status");
        return text != nullptr ? std::string(obs_property_description(text)) : std::string();
    };

    std::vector<std::vector<std::uint8_t>> out;
    const auto send = [&] {
        Frame frame = frameOf();
        filter.filter(*frame);
        out.push_back(bytesOf(*frame));
    };
    send(); // goes out as it came, and starts burning
    send(); // comes while the first burns: nothing burnt to show yet
    EXPECT_EQ(out[1], unburnt);
    // The first frame's fire has long been burnt.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    send(); // takes the first frame's fire, and starts burning
    send(); // comes while the third burns: the last fire again
    EXPECT_NE(out[2], unburnt);
    EXPECT_EQ(out[3], out[2]) << "a frame that could not be burnt in time shows the last fire again";
    EXPECT_EQ(status(), "The fire could not keep up: 2 source frames skipped, 2 output frames repeated. Lower the "
                        "resolution or the sparks, glow and drops.");
}

TEST_F(ObsFilterTest, AParameterFilePlaysItsKeysAsTheFrei0rPluginDoes)
{
    const std::vector<std::uint8_t> picture = testing::paintTestPicture(width, height);
    FilterParameters keyed = defaultParameters();
    KeyTrack track = makeTrack(keyed);
    keyed.velocity = 100;
    keyed.useGlow = 1;
    keyed.alpha = 120;
    setKey(track, 6, keyed);
    const std::filesystem::path file = folder / "keys.tvk";
    ASSERT_TRUE(saveParameterFile(file, track, 10));
    const std::filesystem::path missing = folder / "missing.tvk";

    struct FileCase {
        const char* name;
        std::filesystem::path file;
    };
    // A file that cannot be read leaves the filter on its own values, as it
    // leaves the plug-in.
    for (const FileCase& c : {FileCase{"keys", file}, FileCase{"missing file", missing}}) {
        SCOPED_TRACE(c.name);
        const auto expected =
            frei0rFrames(picture, VIDEO_FORMAT_BGRA, defaultParameters(), true, frames, c.file.string());
        Data settings = settingsOf(defaultParameters(), true);
        obs_data_set_string(settings.get(), obs::paramsFileKey, c.file.c_str());
        const ObsFilter filter(settings.get());
        Frame first = makeFrame(VIDEO_FORMAT_BGRA, picture);
        filter.filter(*first);
        for (int i = 0; i < frames; ++i) {
            Frame frame = makeFrame(VIDEO_FORMAT_BGRA, picture);
            filter.filter(*frame);
            ASSERT_EQ(bytesOf(*frame), expected[std::size_t(i)]) << "frame " << i + 1;
        }
    }
}

// The burn from one picture (the test picture) to another (flat blue):
// every shape and direction leads from the first to the second, the share
// of the second growing with the progress, and the fire along the edge
// grows from frame to frame as a fire does.
struct BurnCase {
    const char* name;
    EffectType type;
    std::uint8_t direction;
};

const BurnCase burnCases[] = {
    {"Blend", effectBlend, 0},     {"Gate", effectGate, 0},          {"Hole", effectHole, 0},
    {"Page up", effectPage, 0},    {"Page left", effectPage, 2},     {"Page down", effectPage, 4},
    {"Page right", effectPage, 6}, {"Page up-right", effectPage, 7},
};

TEST(BurnFramesTest, EveryShapeAndDirectionLeadsFromTheFirstPictureToTheSecond)
{
    const std::vector<std::uint8_t> first = testing::paintTestPicture(width, height);
    std::vector<std::uint8_t> second(first.size());
    for (std::size_t i = 0; i < second.size(); i += 4) {
        second[i] = 200;
        second[i + 3] = 255;
    }
    const auto shareOf = [](std::span<const std::uint8_t> frame, const std::vector<std::uint8_t>& picture) {
        std::size_t same = 0;
        for (std::size_t i = 0; i < picture.size(); i += 4)
            same += std::equal(picture.begin() + std::ptrdiff_t(i), picture.begin() + std::ptrdiff_t(i + 4),
                               frame.begin() + std::ptrdiff_t(i))
                        ? 1
                        : 0;
        return double(same) / double(picture.size() / 4);
    };
    constexpr int steps = 20;
    for (const BurnCase& c : burnCases) {
        SCOPED_TRACE(c.name);
        FilterParameters parameters = defaultParameters();
        parameters.effectType = c.type;
        parameters.effectDirection = c.direction;
        obs::BurnFrames burn;
        // What is seen of each picture, untouched by the fire.
        std::vector<double> firstShare;
        std::vector<double> secondShare;
        for (int step = 0; step <= steps; ++step) {
            const auto frame = burn.render(first, second, width, height, float(step) / steps, parameters);
            ASSERT_EQ(frame.size(), first.size());
            firstShare.push_back(shareOf(frame, first));
            secondShare.push_back(shareOf(frame, second));
        }
        EXPECT_EQ(firstShare.front(), 1.0) << "the start is the first picture";
        EXPECT_EQ(secondShare.back(), 1.0) << "the end is the second picture";
        EXPECT_GT(firstShare[steps / 4], firstShare[steps * 3 / 4]);
        EXPECT_LT(secondShare[steps / 4], secondShare[steps * 3 / 4]);
        EXPECT_GT(firstShare[1], 0.5) << "the first picture goes little by little";
        // The round shapes grow to half the picture's width, which leaves its
        // corners until the last frame.
        EXPECT_LT(firstShare[steps - 1], c.type == effectGate || c.type == effectHole ? 0.25 : 0.1)
            << "the first picture is nearly gone at the end";
    }
}

TEST(BurnFramesTest, TheBurntPictureIsTheFrei0rPluginsTransitionOverTheOther)
{
    // frei0r's transition gives the picture cut along its burning edge; the
    // burn lays it over the other picture, for every shape and direction
    // (so what the shapes leave of a picture, such as the corners the round
    // ones keep until the end, is the effect's own).
    Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
    ASSERT_TRUE(plugin.loaded()) << plugin.error;
    const std::vector<std::uint8_t> first = testing::paintTestPicture(width, height);
    const std::vector<std::uint8_t> second(first.size(), 90);
    const auto indexOf = [](std::string_view name) {
        for (std::size_t i = 0; i < frei0r::parameterList().size(); ++i)
            if (frei0r::parameterList()[i].name == name)
                return int(i);
        return -1;
    };
    const int phase = indexOf("phase");
    for (const BurnCase& c : burnCases) {
        SCOPED_TRACE(c.name);
        FilterParameters parameters = defaultParameters();
        parameters.effectType = c.type;
        parameters.effectDirection = c.direction;
        parameters.useTransition = 1;
        Frei0rInstance instance(plugin, width, height);
        setFrei0r(instance, parameters, true);
        for (const int index : {indexOf("useTransition"), indexOf("effectType"), indexOf("effectDirection")}) {
            const auto& row = *frei0r::parameterList()[std::size_t(index)].row;
            instance.setDouble(index, frei0r::doubleFromRowValue(row, parameterValue(parameters, row)));
        }
        const bool away = obs::burnsAway(parameters);
        const auto& burnt = away ? first : second;
        const auto& under = away ? second : first;
        obs::BurnFrames burn;
        for (int i = 1; i < frames; ++i) {
            const float progress = float(i) / frames;
            instance.setDouble(phase, frei0r::doubleFromRowValue(*frei0r::parameterList()[std::size_t(phase)].row,
                                                                 obs::phaseOf(progress)));
            std::vector<std::uint8_t> expected =
                flipAndSwap(instance.render((i - 1) / 25.0, flipAndSwap(burnt, width, height)), width, height);
            layOver(expected, under);
            const auto frame = burn.render(first, second, width, height, progress, parameters);
            ASSERT_TRUE(std::equal(frame.begin(), frame.end(), expected.begin(), expected.end())) << "frame " << i;
        }
    }
}

TEST_F(ObsFilterTest, TheTransitionIsMadeThroughLibobsWithTheTablesShapesAndDirections)
{
    Source transition(obs_source_create_private(obs::burnTransitionId, "Torvik Burn", nullptr));
    ASSERT_NE(transition, nullptr);
    EXPECT_EQ(obs_source_get_type(transition.get()), OBS_SOURCE_TYPE_TRANSITION);
    std::unique_ptr<obs_properties_t, PropertiesDestroy> properties(obs_source_properties(transition.get()));
    obs_property_t* shape = obs_properties_get(properties.get(), "effectType");
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(obs_property_list_item_count(shape), 4u);
    EXPECT_STREQ(obs_property_list_item_name(shape, 1), "Page");
    obs_property_t* direction = obs_properties_get(properties.get(), "effectDirection");
    ASSERT_NE(direction, nullptr);
    EXPECT_EQ(obs_property_list_item_count(direction), 8u);
    // Its progress is OBS's: no phase to set, and no switch to turn it off.
    EXPECT_EQ(obs_properties_get(properties.get(), "phase"), nullptr);
    EXPECT_EQ(obs_properties_get(properties.get(), "useTransition"), nullptr);
}

// Every text the module shows has its key in the English locale file with
// the same English, so that OBS (which shows the file's text) shows what the
// module says, and a translation knows every key.
std::map<std::string, std::string> askedTexts;

TEST_F(ObsFilterTest, EveryTextShownIsInTheEnglishLocaleFile)
{
    askedTexts.clear();
    obs::setTextLookup([](const char* key, const char* english) -> const char* {
        askedTexts[key] = english;
        return nullptr;
    });
    const ObsFilter filter(nullptr);
    Source transition(obs_source_create_private(obs::burnTransitionId, "Torvik Burn", nullptr));
    for (obs_source_t* source : {filter.source.get(), transition.get()})
        std::unique_ptr<obs_properties_t, PropertiesDestroy>(obs_source_properties(source));
    obs::fireFilterInfo().get_name(nullptr);
    obs::burnTransitionInfo().get_name(nullptr);
    obs::setTextLookup(nullptr);

    // key="text" lines, as OBS reads them.
    std::map<std::string, std::string> file;
    std::ifstream in(TORVIK_OBS_LOCALE);
    ASSERT_TRUE(in) << TORVIK_OBS_LOCALE;
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        EXPECT_TRUE(file.emplace(line.substr(0, equals), value).second) << "twice: " << line;
    }
    EXPECT_GT(askedTexts.size(), 50u) << "the parameters' texts were not asked for";
    for (const auto& [key, english] : askedTexts)
        EXPECT_EQ(file[key], english) << key << "=\"" << english << "\"";
}

// The conversions on their own: a frame's YUV read with its matrix and range
// gives the colours it stands for, and a picture written and read again
// comes back within a level or two.
struct KnownColour {
    const char* name;
    video_range_type range;
    std::uint8_t y, u, v;
    std::uint8_t red, green, blue;
};

const KnownColour knownColours[] = {
    {"limited white", VIDEO_RANGE_PARTIAL, 235, 128, 128, 255, 255, 255},
    {"limited black", VIDEO_RANGE_PARTIAL, 16, 128, 128, 0, 0, 0},
    {"limited red", VIDEO_RANGE_PARTIAL, 63, 102, 240, 255, 0, 0},
    {"limited blue", VIDEO_RANGE_PARTIAL, 32, 240, 118, 0, 0, 255},
    {"full white", VIDEO_RANGE_FULL, 255, 128, 128, 255, 255, 255},
    {"full grey", VIDEO_RANGE_FULL, 128, 128, 128, 128, 128, 128},
};

TEST(FrameFormatsTest, YuvFramesReadAsTheColoursTheyStandFor)
{
    for (const video_format format : {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420, VIDEO_FORMAT_I444}) {
        for (const KnownColour& c : knownColours) {
            SCOPED_TRACE(std::string(get_video_format_name(format)) + " " + c.name);
            Frame frame(obs_source_frame_create(format, 4, 2));
            video_format_get_parameters_for_format(VIDEO_CS_709, c.range, format, frame->color_matrix,
                                                   frame->color_range_min, frame->color_range_max);
            std::fill_n(frame->data[0], frame->linesize[0] * 2, c.y);
            if (format == VIDEO_FORMAT_NV12) {
                for (std::uint32_t x = 0; x < frame->linesize[1]; x += 2) {
                    frame->data[1][x] = c.u;
                    frame->data[1][x + 1] = c.v;
                }
            } else {
                const std::uint32_t rows = format == VIDEO_FORMAT_I444 ? 2 : 1;
                std::fill_n(frame->data[1], frame->linesize[1] * rows, c.u);
                std::fill_n(frame->data[2], frame->linesize[2] * rows, c.v);
            }
            std::vector<std::uint8_t> picture(4 * 2 * 4);
            obs::readFrame(*frame, picture);
            for (std::size_t at = 0; at < picture.size(); at += 4) {
                EXPECT_NEAR(picture[at + 2], c.red, 2);
                EXPECT_NEAR(picture[at + 1], c.green, 2);
                EXPECT_NEAR(picture[at], c.blue, 2);
                EXPECT_EQ(picture[at + 3], 255);
            }
        }
    }
}

TEST(FrameFormatsTest, APictureWrittenAndReadAgainComesBack)
{
    // The test picture through BT.709 and back, so every colour is one a
    // YUV frame can hold.
    std::vector<std::uint8_t> picture(std::size_t(width) * height * 4);
    obs::readFrame(*makeFrame(VIDEO_FORMAT_I444, testing::paintTestPicture(width, height)), picture);
    const auto roundTrip = [](const std::vector<std::uint8_t>& from, obs_source_frame& frame) {
        obs::writeFrame(from, frame);
        std::vector<std::uint8_t> back(from.size());
        obs::readFrame(frame, back);
        return back;
    };
    for (const video_format format : {VIDEO_FORMAT_BGRA, VIDEO_FORMAT_RGBA, VIDEO_FORMAT_BGRX, VIDEO_FORMAT_NV12,
                                      VIDEO_FORMAT_I420, VIDEO_FORMAT_I444}) {
        for (const bool flip : {false, true}) {
            SCOPED_TRACE(std::string(get_video_format_name(format)) + (flip ? " bottom-up" : ""));
            Frame frame(obs_source_frame_create(format, width, height));
            video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format, frame->color_matrix,
                                                   frame->color_range_min, frame->color_range_max);
            frame->flip = flip;
            // 4:2:0 shares chroma over 2 x 2 pixels, which the picture does
            // not: it is compared from its first pass on. A block that mixes
            // a lit window with the night sky holds colours that only exist
            // clipped to the RGB cube, and clipping moves their chroma: a
            // few such pixels may move further than the rounding.
            const bool shared = format == VIDEO_FORMAT_NV12 || format == VIDEO_FORMAT_I420;
            const std::vector<std::uint8_t> start = shared ? roundTrip(picture, *frame) : picture;
            const std::vector<std::uint8_t> back = roundTrip(start, *frame);
            std::size_t moved = 0;
            int worst = 0;
            for (std::size_t i = 0; i < start.size(); ++i) {
                const int difference = std::abs(int(start[i]) - int(back[i]));
                worst = std::max(worst, difference);
                moved += difference > 2 ? 1 : 0;
            }
            const bool packed = obs::hasAlpha(format) || format == VIDEO_FORMAT_BGRX;
            if (packed)
                EXPECT_EQ(worst, 0);
            else if (!shared)
                EXPECT_LE(worst, 2);
            else
                EXPECT_LE(moved, start.size() / 100) << "worst " << worst;
        }
    }
}

TEST(FrameFormatsTest, EveryChromaSampleOfAFrameOfOddSizeIsWritten)
{
    // A frame of odd height shares its last chroma row with one row alone,
    // whichever way its rows run: every row, to the last, reads the colour
    // written, not what the planes held before.
    for (const video_format format : {VIDEO_FORMAT_NV12, VIDEO_FORMAT_I420, VIDEO_FORMAT_I444})
        for (const auto& [w, h] : {std::pair{7, 5}, std::pair{6, 7}, std::pair{1, 1}})
            for (const bool flip : {false, true}) {
                SCOPED_TRACE(std::string(get_video_format_name(format)) + " " + std::to_string(w) + "x" +
                             std::to_string(h) + (flip ? " bottom-up" : ""));
                Frame frame(obs_source_frame_create(format, std::uint32_t(w), std::uint32_t(h)));
                video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, format, frame->color_matrix,
                                                       frame->color_range_min, frame->color_range_max);
                frame->flip = flip;
                const auto planes = obs::planeSizes(format, std::uint32_t(w), std::uint32_t(h));
                for (std::size_t p = 0; p < planes.size(); ++p)
                    for (std::uint32_t row = 0; row < planes[p].rows; ++row)
                        std::fill_n(frame->data[p] + std::size_t(row) * frame->linesize[p], planes[p].bytes, 128);
                std::vector<std::uint8_t> blue(std::size_t(w) * std::size_t(h) * 4);
                for (std::size_t at = 0; at < blue.size(); at += 4) {
                    blue[at] = 255;
                    blue[at + 3] = 255;
                }
                obs::writeFrame(blue, *frame);
                std::vector<std::uint8_t> back(blue.size());
                obs::readFrame(*frame, back);
                for (std::size_t at = 0; at < back.size(); at += 4)
                    ASSERT_TRUE(back[at] >= 253 && back[at + 1] <= 2 && back[at + 2] <= 2)
                        << "row " << at / 4 / std::size_t(w) << " reads " << int(back[at + 2]) << ", "
                        << int(back[at + 1]) << ", " << int(back[at]);
            }
}

TEST(FrameFormatsTest, RowsRunTopDownUnlessTheFrameIsFlipped)
{
    // One white row at the top of the picture (the renderer's last row).
    std::vector<std::uint8_t> picture(std::size_t(width) * height * 4, 0);
    std::fill_n(picture.begin() + std::ptrdiff_t(std::size_t(height - 1) * width * 4), width * 4, 255);
    for (const bool flip : {false, true}) {
        Frame frame(obs_source_frame_create(VIDEO_FORMAT_BGRA, width, height));
        frame->flip = flip;
        obs::writeFrame(picture, *frame);
        const std::size_t whiteRow = flip ? std::size_t(height - 1) : 0;
        EXPECT_EQ(frame->data[0][whiteRow * frame->linesize[0]], 255) << (flip ? "flipped" : "top-down");
        EXPECT_EQ(frame->data[0][(height - 1 - whiteRow) * frame->linesize[0]], 0) << (flip ? "flipped" : "top-down");
    }
}

} // namespace
} // namespace torvik
