// torvik.so loaded and driven as a frei0r host drives it, its frames checked
// against the filter module's frames for the same source and parameters.

#include "Frei0rHost.h"
#include "Frei0rParameters.h"

#include "effect/ParameterFile.h"
#include "effect/ParameterTable.h"
#include "host/HostFrame.h"
#include "host/ModuleLoader.h"
#include "support/TestPicture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace torvik {
namespace {

using testing::flipAndSwap;
using testing::Frei0rInstance;
using testing::Frei0rPlugin;

// Small frames carry no flames, so the frames are the size of a small clip.
constexpr int width = 160;
constexpr int height = 120;
constexpr int frames = 6;

int indexOf(std::string_view name)
{
    const auto table = parameterTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return frei0r::firstRowIndex + int(i);
    ADD_FAILURE() << "no parameter " << name;
    return -1;
}

// The test picture as a frei0r host hands it over.
std::vector<std::uint8_t> sourceFrame() { return flipAndSwap(testing::paintTestPicture(width, height), width, height); }

// The flame layer alone, as the filter module gives it: Over the Picture
// off.
void setLayerOnly(Frei0rInstance& instance) { instance.setDouble(frei0r::overPictureIndex(), 0.0); }

// Every parameter of a set handed to an instance as a host does, through
// frei0r's doubles, bools and colours, with the output the flame layer.
void setAll(Frei0rInstance& instance, const FilterParameters& parameters)
{
    setLayerOnly(instance);
    for (const auto& parameter : frei0r::parameterList()) {
        if (parameter.row == nullptr)
            continue;
        const int index = indexOf(parameter.row->name);
        if (parameter.row->kind == ParameterKind::colour) {
            const auto rgb = frei0r::rgbFromColour(fieldOf<Colour>(parameters, *parameter.row));
            instance.setColour(index, {rgb.red, rgb.green, rgb.blue});
        } else {
            instance.setDouble(index,
                               frei0r::doubleFromRowValue(*parameter.row, parameterValue(parameters, *parameter.row)));
        }
    }
}

class Frei0rPluginTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        plugin = std::make_unique<Frei0rPlugin>(TORVIK_FREI0R_PLUGIN);
        ASSERT_TRUE(plugin->loaded()) << plugin->error;
        ASSERT_EQ(plugin->init(), 1);
        auto loaded = loadModule(TORVIK_MODULE);
        ASSERT_TRUE(loaded) << loaded.error();
        module.emplace(std::move(loaded.value()));
    }
    static void TearDownTestSuite()
    {
        if (plugin && plugin->loaded())
            plugin->deinit();
        plugin.reset();
        module.reset();
    }

    // Frames 0 to frames − 1 of the test picture through the filter module,
    // with the track as settings (or none), converted to frei0r's layout.
    static std::vector<std::vector<std::uint8_t>> moduleFrames(const std::optional<KeyTrack>& track)
    {
        testing::HostFrame frame(width, height);
        frame.source = testing::paintTestPicture(width, height);
        frame.sourceMap.pixels = frame.source.data();
        if (track)
            frame.useSettings(*track);
        std::vector<std::vector<std::uint8_t>> result;
        for (int index = 0; index < frames; ++index) {
            frame.record.frameIndex = index;
            module->xFilter(0, &frame.recordHandle);
            result.push_back(flipAndSwap(frame.destination, width, height));
        }
        return result;
    }

    static inline std::unique_ptr<Frei0rPlugin> plugin;
    static inline std::optional<LoadedModule> module;
};

struct TemporaryDirectory {
    TemporaryDirectory()
    {
        std::string name = (std::filesystem::temp_directory_path() / "torvik-frei0r-XXXXXX").string();
        path = mkdtemp(name.data());
    }
    ~TemporaryDirectory()
    {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::filesystem::path path;
};

TEST_F(Frei0rPluginTest, DescribesItselfAsAnRgbaFilter)
{
    f0r_plugin_info_t info{};
    plugin->getPluginInfo(&info);
    EXPECT_STREQ(info.name, "torvik");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, 1);
    EXPECT_GT(std::string(info.explanation).size(), 20u);
    EXPECT_EQ(info.num_params, 5 + int(parameterTable().size()));
}

TEST_F(Frei0rPluginTest, ParameterListFollowsTheTable)
{
    f0r_param_info_t info{};
    plugin->getParamInfo(&info, 0);
    EXPECT_STREQ(info.name, "paramsFile");
    EXPECT_EQ(info.type, F0R_PARAM_STRING);
    plugin->getParamInfo(&info, 1);
    EXPECT_STREQ(info.name, "fps");
    EXPECT_EQ(info.type, F0R_PARAM_STRING);

    const auto table = parameterTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ParameterInfo& row = table[i];
        SCOPED_TRACE(std::string(row.name));
        plugin->getParamInfo(&info, 2 + int(i));
        EXPECT_EQ(info.name, row.name);
        const int type = row.kind == ParameterKind::flag     ? F0R_PARAM_BOOL
                         : row.kind == ParameterKind::colour ? F0R_PARAM_COLOR
                                                             : F0R_PARAM_DOUBLE;
        EXPECT_EQ(info.type, type);
        EXPECT_NE(std::string(info.explanation).find(std::string(row.description)), std::string::npos);
        if (row.kind == ParameterKind::byte) {
            EXPECT_NE(std::string(info.explanation).find("0 to 1 spans"), std::string::npos);
        }
    }
    // The array entries carry their index.
    EXPECT_EQ(indexOf("paletteStop0"), 10);
    EXPECT_EQ(indexOf("paletteColor3"), 17);

    // The plug-in's own switch comes after the table, so that positional
    // lists keep their meaning.
    plugin->getParamInfo(&info, 2 + int(table.size()));
    EXPECT_STREQ(info.name, "overPicture");
    EXPECT_EQ(info.type, F0R_PARAM_BOOL);
    EXPECT_EQ(frei0r::overPictureIndex(), 2 + int(table.size()));
    plugin->getParamInfo(&info, 3 + int(table.size()));
    EXPECT_STREQ(info.name, "preset");
    EXPECT_EQ(info.type, F0R_PARAM_STRING);
    EXPECT_EQ(frei0r::presetIndex(), 3 + int(table.size()));
    plugin->getParamInfo(&info, 4 + int(table.size()));
    EXPECT_STREQ(info.name, "followSubject");
    EXPECT_EQ(info.type, F0R_PARAM_BOOL);
    EXPECT_EQ(frei0r::followSubjectIndex(), 4 + int(table.size()));

    // An index past the list leaves the record as it was.
    f0r_param_info_t untouched{"x", 9, "y"};
    plugin->getParamInfo(&untouched, 5 + int(table.size()));
    plugin->getParamInfo(&untouched, -1);
    EXPECT_STREQ(untouched.name, "x");
    EXPECT_EQ(untouched.type, 9);
}

TEST_F(Frei0rPluginTest, DefaultsReadBackAsTheTableDefaults)
{
    Frei0rInstance instance(*plugin, width, height);
    ASSERT_NE(instance.handle, nullptr);
    for (int index : {0, 1, frei0r::presetIndex()}) {
        char* text = nullptr;
        plugin->getParamValue(instance.handle, &text, index);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "");
    }
    double over = -1;
    plugin->getParamValue(instance.handle, &over, frei0r::overPictureIndex());
    EXPECT_EQ(over, 1.0);
    double follow = -1;
    plugin->getParamValue(instance.handle, &follow, frei0r::followSubjectIndex());
    EXPECT_EQ(follow, 0.0);
    for (const ParameterInfo& row : parameterTable()) {
        SCOPED_TRACE(std::string(row.name));
        const int index = indexOf(row.name);
        if (row.kind == ParameterKind::colour) {
            f0r_param_color_t colour{-1, -1, -1};
            plugin->getParamValue(instance.handle, &colour, index);
            const Colour expected = Colour(row.defaultValue);
            EXPECT_EQ(std::lround(colour.r * 255), redOf(expected));
            EXPECT_EQ(std::lround(colour.g * 255), greenOf(expected));
            EXPECT_EQ(std::lround(colour.b * 255), blueOf(expected));
        } else {
            double value = -1;
            plugin->getParamValue(instance.handle, &value, index);
            EXPECT_GE(value, 0.0);
            EXPECT_LE(value, 1.0);
            const frei0r::NumberRange range = frei0r::numberRange(row);
            EXPECT_NEAR(range.minimum + value * (range.maximum - range.minimum), row.defaultValue, 1e-9);
        }
    }
}

TEST_F(Frei0rPluginTest, ValuesSetReadBack)
{
    Frei0rInstance instance(*plugin, width, height);
    instance.setDouble(indexOf("oxygen"), 0.5); // 127.5: rounded to 128
    instance.setDouble(indexOf("useGlow"), 0.7);
    instance.setColour(indexOf("glowColor"), {1.0f, 0.5f, 0.0f});
    instance.setString(0, "/no/such/file.tvk");
    instance.setString(1, "30000/1001");
    instance.setDouble(frei0r::overPictureIndex(), 0.2);
    instance.setDouble(frei0r::followSubjectIndex(), 0.6);

    double value = 0;
    plugin->getParamValue(instance.handle, &value, frei0r::overPictureIndex());
    EXPECT_EQ(value, 0.0);
    plugin->getParamValue(instance.handle, &value, frei0r::followSubjectIndex());
    EXPECT_EQ(value, 1.0);
    plugin->getParamValue(instance.handle, &value, indexOf("oxygen"));
    EXPECT_DOUBLE_EQ(value, 128.0 / 255.0);
    plugin->getParamValue(instance.handle, &value, indexOf("useGlow"));
    EXPECT_DOUBLE_EQ(value, 1.0);
    f0r_param_color_t colour{};
    plugin->getParamValue(instance.handle, &colour, indexOf("glowColor"));
    EXPECT_FLOAT_EQ(colour.r, 1.0f);
    EXPECT_FLOAT_EQ(colour.g, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(colour.b, 0.0f);
    char* text = nullptr;
    plugin->getParamValue(instance.handle, &text, 0);
    EXPECT_STREQ(text, "/no/such/file.tvk");
    plugin->getParamValue(instance.handle, &text, 1);
    EXPECT_STREQ(text, "30000/1001");
}

// Frame times as hosts hand them: MLT in seconds, ffmpeg in milliseconds,
// with or without a rate, and frames that come without a time at all.
struct Timing {
    const char* what;
    const char* fps;
    std::function<double(int)> time;
};
const Timing timings[] = {
    {"seconds, rate detected", "", [](int n) { return n / 25.0; }},
    {"milliseconds, rate detected", "", [](int n) { return n * 40.0; }},
    {"seconds at 30000/1001", "30000/1001", [](int n) { return n * 1001.0 / 30000.0; }},
    {"seconds at 25", "25", [](int n) { return n * 0.04; }},
    {"no time", "", [](int) { return std::numeric_limits<double>::quiet_NaN(); }},
    {"negative times", "", [](int) { return -1.0e20; }},
};

struct Scene {
    const char* what;
    // The module's settings; none for the defaults.
    std::optional<KeyTrack> track;
    // What the plug-in is given: parameters, or a file.
    FilterParameters parameters;
    std::string file;
};

FilterParameters transitionParameters()
{
    FilterParameters p = defaultParameters();
    p.useTransition = 1;
    p.effectType = effectPage;
    p.effectDirection = 2;
    p.phase = 120;
    p.useSpark = 1;
    p.useGlow = 1;
    p.glowColor = makeColour(255, 64, 0);
    p.rotationAngle = 90.0f;
    p.rotationTilt = 12.5f;
    return p;
}

// Keys at frames 0 and 4 of a 10-frame clip, the dialog last on frame 3.
KeyTrack fileTrack()
{
    FilterParameters p = defaultParameters();
    p.velocity = 80;
    p.density = 40;
    p.useGlow = 1;
    p.maskType = maskContour;
    KeyTrack track = makeTrack(p);
    p.density = 200;
    p.glowSize = 5;
    setKey(track, 4, p);
    track.setDialogFrame(3);
    return track;
}

TEST_F(Frei0rPluginTest, FramesEqualTheModulesFrames)
{
    TemporaryDirectory directory;
    const std::string file = (directory.path / "keys.tvk").string();
    ASSERT_TRUE(saveParameterFile(file, fileTrack(), 10));
    KeyTrack fileAsSettings = fileTrack();
    fileAsSettings.setDialogFrame(-3); // as the dialog's OK leaves it

    const Scene scenes[] = {
        {"defaults", std::nullopt, defaultParameters(), ""},
        {"transition", makeTrack(transitionParameters()), transitionParameters(), ""},
        // The file wins over the host's parameters.
        {"parameter file", fileAsSettings, transitionParameters(), file},
    };
    const auto source = sourceFrame();
    for (const Scene& scene : scenes) {
        const auto expected = moduleFrames(scene.track);
        // Frames that move, so that agreeing with them means something.
        EXPECT_NE(expected[2], expected[3]) << scene.what;
        for (const Timing& timing : timings) {
            SCOPED_TRACE(std::string(scene.what) + ", " + timing.what);
            Frei0rInstance instance(*plugin, width, height);
            instance.setString(1, timing.fps);
            for (int n = 0; n < frames; ++n) {
                // Hosts hand every parameter again before each frame.
                instance.setString(0, scene.file);
                setAll(instance, scene.parameters);
                ASSERT_EQ(instance.render(timing.time(n), source), expected[std::size_t(n)]) << "frame " << n;
            }
        }
    }
}

// followSubject is the plug-in's way of telling the renderer what the
// module's hosts tell it through renderOptions: on a moving picture the
// plug-in's frames with it on equal the module's told to follow, and
// differ from those without it, which stay the module's own.
TEST_F(Frei0rPluginTest, FollowingTheSubjectGivesTheModulesFramesForIt)
{
    // A white square moving right over black, 6 pixels a frame; white
    // reads the same in either byte order, so only the rows flip.
    auto picture = [](int n) {
        std::vector<std::uint8_t> pixels(std::size_t(4 * width * height), 0);
        for (int y = 50; y < 70; ++y)
            for (int x = 10 + 6 * n; x < 30 + 6 * n; ++x)
                std::fill_n(pixels.begin() + std::ptrdiff_t(4 * (x + y * width)), 4, std::uint8_t(255));
        return pixels;
    };
    FilterParameters parameters = defaultParameters();
    parameters.velocity = 80;
    constexpr int count = 12;

    auto moduleRun = [&](std::uint32_t options) {
        HostServices services{};
        services.structSize = sizeof services;
        services.context = &options;
        services.renderOptions = [](void* context) { return *static_cast<std::uint32_t*>(context); };
        module->setHostServices(&services);
        testing::HostFrame frame(width, height);
        frame.useSettings(makeTrack(parameters));
        std::vector<std::vector<std::uint8_t>> result;
        for (int n = 0; n < count; ++n) {
            frame.source = picture(n);
            frame.sourceMap.pixels = frame.source.data();
            frame.record.frameIndex = n;
            module->xFilter(0, &frame.recordHandle);
            result.push_back(flipAndSwap(frame.destination, width, height));
        }
        module->setHostServices(nullptr);
        return result;
    };
    auto pluginRun = [&](std::optional<double> follow) {
        Frei0rInstance instance(*plugin, width, height);
        instance.setString(1, "25");
        std::vector<std::vector<std::uint8_t>> result;
        for (int n = 0; n < count; ++n) {
            setAll(instance, parameters);
            if (follow)
                instance.setDouble(frei0r::followSubjectIndex(), *follow);
            result.push_back(instance.render(n / 25.0, flipAndSwap(picture(n), width, height)));
        }
        return result;
    };
    const auto followed = moduleRun(renderFollowSubject);
    const auto plain = moduleRun(0);
    EXPECT_NE(followed.back(), plain.back());
    EXPECT_EQ(pluginRun(1.0), followed);
    EXPECT_EQ(pluginRun(0.0), plain);
    EXPECT_EQ(pluginRun(std::nullopt), plain);
}

TEST_F(Frei0rPluginTest, FrameZeroRestarts)
{
    const auto source = sourceFrame();
    Frei0rInstance instance(*plugin, width, height);
    const auto first = instance.render(0.0, source);
    const auto second = instance.render(0.04, source);
    EXPECT_NE(first, second);
    instance.render(0.08, source);
    EXPECT_EQ(instance.render(0.0, source), first);
    EXPECT_EQ(instance.render(0.04, source), second);
}

TEST_F(Frei0rPluginTest, FrameTimesTooCloseForARateAreOneFrame)
{
    // Times a denormal apart give a step whose rate is no number; they are
    // the same instant, and time 0 after them is frame 0 again.
    const auto source = sourceFrame();
    Frei0rInstance instance(*plugin, width, height);
    const auto first = instance.render(0.0, source);
    EXPECT_EQ(instance.render(std::numeric_limits<double>::denorm_min(), source), first);
    EXPECT_EQ(instance.render(0.0, source), first);
    EXPECT_NE(instance.render(0.04, source), first);
}

TEST_F(Frei0rPluginTest, TransitionAtPhaseZeroPassesTheSourceThrough)
{
    FilterParameters p = defaultParameters();
    p.useTransition = 1;
    p.phase = 0;
    const auto source = sourceFrame();
    Frei0rInstance instance(*plugin, width, height);
    setAll(instance, p);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(instance.render(n / 25.0, source), source) << "frame " << n;
}

TEST_F(Frei0rPluginTest, InstancesSideBySideKeepTheirOwnState)
{
    const auto source = sourceFrame();
    const auto expectedDefaults = moduleFrames(std::nullopt);
    const auto expectedTransition = moduleFrames(makeTrack(transitionParameters()));

    // Of another size too, so that neither instance's planes fit the other.
    Frei0rInstance plain(*plugin, width, height);
    setLayerOnly(plain);
    Frei0rInstance small(*plugin, 32, 24);
    Frei0rInstance transition(*plugin, width, height);
    setAll(transition, transitionParameters());
    const std::vector<std::uint8_t> smallSource(32 * 24 * 4, 0xFF);
    for (int n = 0; n < frames; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(plain.render(n / 25.0, source), expectedDefaults[std::size_t(n)]);
        small.render(n / 25.0, smallSource);
        EXPECT_EQ(transition.render(n / 25.0, source), expectedTransition[std::size_t(n)]);
    }
}

TEST_F(Frei0rPluginTest, AFaultyParameterFileLeavesTheEffectOnItsOwnParameters)
{
    TemporaryDirectory directory;
    const auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(directory.path / name, std::ios::binary) << bytes;
        return (directory.path / name).string();
    };
    struct Case {
        const char* what;
        std::string path;
    };
    // Nothing writes to the FIFO: reading it would block the host for ever.
    const std::string fifo = (directory.path / "pipe.tvk").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const Case cases[] = {
        {"missing", (directory.path / "missing.tvk").string()},
        {"a FIFO", fifo},
        {"not a parameter file", write("picture.tvk", std::string(20000, 'P'))},
        {"cut short", write("short.tvk", std::string(parameterFileMagic) + std::string(100, '\0'))},
        {"empty", write("empty.tvk", "")},
        {"a folder", directory.path.string()},
    };
    const auto source = sourceFrame();
    const auto expected = moduleFrames(makeTrack(transitionParameters()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Frei0rInstance instance(*plugin, width, height);
        ::testing::internal::CaptureStderr();
        for (int n = 0; n < frames; ++n) {
            instance.setString(0, c.path);
            setAll(instance, transitionParameters());
            EXPECT_EQ(instance.render(n / 25.0, source), expected[std::size_t(n)]) << "frame " << n;
        }
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
        EXPECT_NE(messages.find(c.path), std::string::npos) << messages;
    }
}

// A rate that cannot be read is reported once; empty and 0 are how editors
// leave the rate to the plug-in (Kdenlive writes 0 for a rate it does not
// set), and say nothing. Either way the rate is read from the frame times.
TEST_F(Frei0rPluginTest, TheRateIsDetectedWhenUnreadableZeroOrEmpty)
{
    const auto source = sourceFrame();
    const auto expected = moduleFrames(std::nullopt);
    const struct {
        const char* fps;
        long messages;
    } cases[] = {{"fast", 1}, {"-25", 1}, {"25/0", 1}, {"25x", 1}, {"0", 0}, {"0.0", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        Frei0rInstance instance(*plugin, width, height);
        setLayerOnly(instance);
        ::testing::internal::CaptureStderr();
        for (int n = 0; n < frames; ++n) {
            instance.setString(1, c.fps);
            EXPECT_EQ(instance.render(n * 0.1, source), expected[std::size_t(n)]) << "frame " << n;
        }
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), c.messages) << messages;
    }
}

// With Over the Picture on (the default), the fire lies over the frame the
// host handed in: each pixel is the flame layer's over the input's, rounded
// to nearest; a transition's frames are the picture cut along its edge
// either way.
TEST_F(Frei0rPluginTest, OverThePictureLaysTheLayerOverTheInput)
{
    TemporaryDirectory directory;
    const std::string file = (directory.path / "keys.tvk").string();
    ASSERT_TRUE(saveParameterFile(file, fileTrack(), 10));
    const struct {
        const char* what;
        FilterParameters parameters;
        std::string file;
        bool transition;
    } cases[] = {
        {"defaults", defaultParameters(), "", false},
        {"parameter file", defaultParameters(), file, false},
        {"transition", transitionParameters(), "", true},
    };
    // Opaque, as the editors hand their clips' frames over (straight alpha
    // over translucent pictures is CompositingTest's).
    auto source = sourceFrame();
    for (std::size_t i = 3; i < source.size(); i += 4)
        source[i] = 255;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frei0rInstance layer(*plugin, width, height);
        Frei0rInstance over(*plugin, width, height);
        bool burnsSomewhere = false;
        for (int n = 0; n < frames; ++n) {
            SCOPED_TRACE(n);
            setAll(layer, c.parameters);
            setAll(over, c.parameters);
            over.setDouble(frei0r::overPictureIndex(), 1.0);
            layer.setString(0, c.file);
            over.setString(0, c.file);
            const auto flames = layer.render(n / 25.0, source);
            const auto shown = over.render(n / 25.0, source);
            if (c.transition) {
                EXPECT_EQ(shown, flames);
                continue;
            }
            std::vector<std::uint8_t> expected(source.size());
            for (std::size_t p = 0; p < source.size(); p += 4) {
                const unsigned a = flames[p + 3];
                burnsSomewhere = burnsSomewhere || a > 0;
                for (std::size_t k = 0; k < 3; ++k)
                    expected[p + k] = std::uint8_t((flames[p + k] * a + source[p + k] * (255 - a) + 127) / 255);
                expected[p + 3] = 255;
            }
            ASSERT_EQ(shown, expected);
        }
        EXPECT_TRUE(burnsSomewhere || c.transition);
    }
}

// Some hosts hand their frame in as the output too. The renderer reads the
// host's frames where they are, so such a frame must come out as a frame
// with an output of its own does: over the picture (with the glow, which is
// laid over after the flames), as the layer alone, and under a transition.
TEST_F(Frei0rPluginTest, AFrameHandedInAsItsOwnOutputComesOutTheSame)
{
    FilterParameters glowing = defaultParameters();
    glowing.useGlow = 1;
    glowing.useSpark = 1;
    const struct {
        const char* what;
        FilterParameters parameters;
        bool overPicture;
    } cases[] = {
        {"defaults over the picture", defaultParameters(), true},
        {"glow and sparks over the picture", glowing, true},
        {"the layer alone", defaultParameters(), false},
        {"a transition", transitionParameters(), true},
    };
    const auto source = sourceFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Frei0rInstance apart(*plugin, width, height);
        Frei0rInstance inPlace(*plugin, width, height);
        for (Frei0rInstance* instance : {&apart, &inPlace}) {
            setAll(*instance, c.parameters);
            instance->setDouble(frei0r::overPictureIndex(), c.overPicture ? 1.0 : 0.0);
        }
        for (int n = 0; n < frames; ++n) {
            const auto expected = apart.render(n / 25.0, source);
            std::vector<std::uint32_t> frame(source.size() / 4);
            std::memcpy(frame.data(), source.data(), source.size());
            plugin->update(inPlace.handle, n / 25.0, frame.data(), frame.data());
            ASSERT_EQ(std::memcmp(frame.data(), expected.data(), expected.size()), 0) << "frame " << n;
        }
    }
}

// Editors that offer a list of names but no file pick a preset of the
// Velmora folder by name: the plug-in finds it from its own folder (here the
// build's bin/Velmora) and it drives the effect as its file does, unless a
// parameter file is set. A name that is no preset's is reported once, and
// the effect keeps its own parameters.
TEST_F(Frei0rPluginTest, PresetsAreFoundByName)
{
    TemporaryDirectory directory;
    const std::string file = (directory.path / "keys.tvk").string();
    ASSERT_TRUE(saveParameterFile(file, fileTrack(), 10));
    const std::string presetFile = std::string(TORVIK_PRESET_DIR) + "/Burning Title.tvk";
    ASSERT_TRUE(std::filesystem::exists(presetFile));

    const auto source = sourceFrame();
    const auto render = [&](const std::string& paramsFile, const std::string& preset) {
        Frei0rInstance instance(*plugin, width, height);
        std::vector<std::vector<std::uint8_t>> rendered;
        for (int n = 0; n < frames; ++n) {
            instance.setString(0, paramsFile);
            instance.setString(frei0r::presetIndex(), preset);
            rendered.push_back(instance.render(n / 25.0, source));
        }
        char* text = nullptr;
        plugin->getParamValue(instance.handle, &text, frei0r::presetIndex());
        EXPECT_EQ(std::string(text), preset);
        return rendered;
    };
    const auto own = render("", "");
    const auto burningTitle = render(presetFile, "");
    EXPECT_NE(burningTitle, own);
    EXPECT_EQ(render("", "Burning Title"), burningTitle);
    EXPECT_EQ(render(file, "Burning Title"), render(file, ""));

    for (const std::string name : {"No Such Preset", "../Velmora/Burning Title", ".."}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(render("", name), own);
        const std::string messages = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    }
}

// An editor's monitor as Kdenlive drives it: the project opens at time 0,
// plays a few frames, jumps to 3:00, back to 1:00, and plays on; or jumps
// at once. Each frame a jump lands on is the frame a fresh instance renders
// when started there (its own key values, the fire just born), and the
// frames after it follow on from it. The keys make every frame number show:
// the opacity and density fall from frame 0 to frame 5000.
TEST_F(Frei0rPluginTest, AJumpStartsTheFireAnewOnTheFrameItLandsOn)
{
    TemporaryDirectory directory;
    const std::string file = (directory.path / "keys.tvk").string();
    FilterParameters p = defaultParameters();
    p.alpha = 255;
    p.density = 200;
    KeyTrack track = makeTrack(p);
    p.alpha = 10;
    p.density = 20;
    setKey(track, 5000, p);
    ASSERT_TRUE(saveParameterFile(file, track, 5001));
    const auto source = sourceFrame();

    // A fresh instance told the rate, started at a time and played on.
    const auto freshFrom = [&](std::vector<double> times) {
        Frei0rInstance instance(*plugin, width, height);
        instance.setString(0, file);
        instance.setString(1, "25");
        std::vector<std::vector<std::uint8_t>> rendered;
        for (const double time : times)
            rendered.push_back(instance.render(time, source));
        return rendered;
    };
    const auto atThreeMinutes = freshFrom({180.0});
    const auto fromOneMinute = freshFrom({60.0, 60.04, 60.08});
    // What the old reading of a jump gave: frame 1 of the fire begun at 0.
    EXPECT_NE(atThreeMinutes[0], freshFrom({0.0, 0.04})[1]);
    EXPECT_NE(fromOneMinute[0], freshFrom({0.0})[0]);

    const struct {
        const char* what;
        std::vector<double> played;
    } patterns[] = {
        {"after a few frames", {0.0, 0.04, 0.08, 0.12}},
        {"at once", {0.0}},
        {"after one frame", {0.0, 0.04}},
    };
    for (const auto& pattern : patterns) {
        SCOPED_TRACE(pattern.what);
        Frei0rInstance instance(*plugin, width, height);
        instance.setString(0, file);
        const auto played = freshFrom(pattern.played);
        for (std::size_t n = 0; n < pattern.played.size(); ++n)
            EXPECT_EQ(instance.render(pattern.played[n], source), played[n]) << "time " << pattern.played[n];
        EXPECT_EQ(instance.render(180.0, source), atThreeMinutes[0]) << "the jump to 3:00";
        EXPECT_EQ(instance.render(60.0, source), fromOneMinute[0]) << "the jump back to 1:00";
        EXPECT_EQ(instance.render(60.04, source), fromOneMinute[1]);
        EXPECT_EQ(instance.render(60.08, source), fromOneMinute[2]);
    }
}

// The rate is learnt from steps that agree, never from one that may be a
// jump: hosts in seconds and in milliseconds (rounded to whole ones, as
// ffmpeg's are at 29.97 frames a second) number their frames as a host
// that says its rate does, and a jump of equal size twice does not pass for
// a rate.
TEST_F(Frei0rPluginTest, TheRateIsLearntFromStepsThatAgree)
{
    const auto source = sourceFrame();
    const auto told = [&](const char* fps, const std::vector<double>& times) {
        Frei0rInstance instance(*plugin, width, height);
        instance.setString(1, fps);
        std::vector<std::vector<std::uint8_t>> rendered;
        for (const double time : times)
            rendered.push_back(instance.render(time, source));
        return rendered;
    };
    const struct {
        const char* what;
        std::vector<double> times;
        const char* fps;
        std::vector<double> timesAtThatRate;
    } cases[] = {
        {"seconds at 30", {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0}, "30", {0.0, 1 / 30.0, 2 / 30.0, 3 / 30.0}},
        {"whole milliseconds at 29.97",
         {0.0, 33.0, 67.0, 100.0, 133.0},
         "30000/1001",
         {0.0, 1001 / 30000.0, 2002 / 30000.0, 3003 / 30000.0, 4004 / 30000.0}},
        // Frames 0 to 2, then two jumps of one second: frames 27 and 52, each
        // started anew, and on from 52.
        {"equal jumps", {0.0, 0.04, 0.08, 1.08, 2.08, 2.12}, "25", {0.0, 0.04, 0.08, 1.08, 2.08, 2.12}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(told("", c.times), told(c.fps, c.timesAtThatRate));
    }
}

TEST_F(Frei0rPluginTest, HostMistakesAreHarmless)
{
    EXPECT_EQ(plugin->construct(0, 10), nullptr);
    EXPECT_EQ(plugin->construct(10, 0), nullptr);
    EXPECT_EQ(plugin->construct(1u << 30, 1u << 30), nullptr);
    plugin->destruct(nullptr);

    std::vector<std::uint32_t> frame(16 * 16);
    plugin->update(nullptr, 0.0, frame.data(), frame.data());
    double value = 0.5;
    plugin->setParamValue(nullptr, &value, 2);

    Frei0rInstance instance(*plugin, 16, 16);
    plugin->setParamValue(instance.handle, nullptr, 2);
    plugin->setParamValue(instance.handle, &value, 999);
    plugin->getParamValue(instance.handle, &value, -1);
    char* none = nullptr;
    plugin->setParamValue(instance.handle, &none, 0); // a null string is an empty one
    plugin->update(instance.handle, 0.0, nullptr, frame.data());
    EXPECT_EQ(value, 0.5);
}

} // namespace
} // namespace torvik
