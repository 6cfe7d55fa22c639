// The real gst-launch-1.0 runs torvik.so through GStreamer's frei0r
// elements, found through FREI0R_PATH, on raw RGBA frames written here; every
// frame it writes must equal the plug-in's own frame for the same input at
// the same time, loaded directly.

#include "Frei0rHost.h"
#include "Frei0rParameters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace torvik {
namespace {

namespace fs = std::filesystem;

constexpr int width = 160;
constexpr int height = 120;
constexpr int frames = 8;
constexpr std::size_t frameBytes = std::size_t(width) * height * 4;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::vector<std::uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A white box on black for the flames to grow from, rows top-down.
std::vector<std::uint8_t> boxFrame()
{
    std::vector<std::uint8_t> frame(frameBytes, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &frame[(std::size_t(y) * width + std::size_t(x)) * 4];
            const bool box = x >= 40 && x < 120 && y >= 80 && y < 110;
            p[0] = p[1] = p[2] = box ? 255 : 0;
            p[3] = 255;
        }
    return frame;
}

class GStreamer : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_EQ(std::system("command -v gst-launch-1.0 >/dev/null"), 0) << "gst-launch-1.0 is not installed";
        char name[] = "/tmp/torvik-gstreamer-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        directory = name;
        // Only this build's plug-in, and a registry of its own, so that a
        // registry cached without it cannot hide it.
        setenv("FREI0R_PATH", TORVIK_FREI0R_DIR, 1);
        setenv("GST_REGISTRY", (directory / "registry.bin").c_str(), 1);
    }
    void TearDown() override
    {
        std::error_code error;
        fs::remove_all(directory, error);
    }

    // Runs the frames through the element with the given properties and
    // hands back what it wrote.
    std::vector<std::uint8_t> gstRender(const std::string& properties)
    {
        const fs::path input = directory / "in.rgba";
        const fs::path output = directory / "out.rgba";
        const fs::path log = directory / "log.txt";
        {
            std::ofstream in(input, std::ios::binary);
            const auto frame = boxFrame();
            for (int n = 0; n < frames; ++n)
                in.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size()));
        }
        const std::string command =
            "gst-launch-1.0 -q filesrc location=" + quoted(input.string()) +
            " blocksize=" + std::to_string(frameBytes) + " ! rawvideoparse format=rgba width=" + std::to_string(width) +
            " height=" + std::to_string(height) + " framerate=25/1 ! frei0r-filter-torvik " + properties +
            " ! filesink location=" + quoted(output.string()) + " >" + quoted(log.string()) + " 2>&1";
        const int status = std::system(command.c_str());
        std::ifstream logText(log);
        std::stringstream text;
        text << logText.rdbuf();
        EXPECT_EQ(status, 0) << command << "\n" << text.str();
        return readBytes(output);
    }

    // The plug-in's own frames: loaded directly, the same frames at the
    // same times, parameters set by index.
    static std::vector<std::uint8_t> ownRender(const std::vector<std::pair<std::string, double>>& values)
    {
        testing::Frei0rPlugin plugin(TORVIK_FREI0R_PLUGIN);
        EXPECT_TRUE(plugin.loaded()) << plugin.error;
        plugin.init();
        std::vector<std::uint8_t> all;
        {
            testing::Frei0rInstance instance(plugin, width, height);
            const auto list = frei0r::parameterList();
            for (const auto& [name, value] : values)
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i].name == name)
                        instance.setDouble(int(i), value);
            const auto frame = boxFrame();
            for (int n = 0; n < frames; ++n) {
                const auto out = instance.render(n / 25.0, frame);
                all.insert(all.end(), out.begin(), out.end());
            }
        }
        plugin.deinit();
        return all;
    }

    fs::path directory;
};

void expectSameFrames(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (int n = 0; n < frames; ++n) {
        const auto from = std::ptrdiff_t(std::size_t(n) * frameBytes);
        EXPECT_TRUE(
            std::equal(got.begin() + from, got.begin() + from + std::ptrdiff_t(frameBytes), expected.begin() + from))
            << "frame " << n;
    }
}

TEST_F(GStreamer, FramesEqualThePluginsOwn)
{
    const auto own = ownRender({});
    // Frames that move and burn, so that agreeing with them means something.
    ASSERT_NE(std::vector(own.begin(), own.begin() + frameBytes),
              std::vector(own.end() - std::ptrdiff_t(frameBytes), own.end()));
    expectSameFrames(gstRender(""), own);
}

TEST_F(GStreamer, PropertiesReachThePlugin)
{
    const auto own = ownRender({{"velocity", 0.9}, {"useGlow", 1.0}, {"density", 0.5}});
    EXPECT_NE(own, ownRender({}));
    // GStreamer names the properties in lower case, switches as booleans.
    expectSameFrames(gstRender("velocity=0.9 useglow=true density=0.5"), own);
}

// GStreamer takes the element's long name from the plug-in's name, which
// every host finds it by, and its description from the explanation: that is
// what an editor on GStreamer (Pitivi) searches, so it says "fire".
TEST_F(GStreamer, TheElementsDescriptionSaysFire)
{
    const fs::path log = directory / "inspect.txt";
    ASSERT_EQ(std::system(("gst-inspect-1.0 frei0r-filter-torvik >" + quoted(log.string()) + " 2>&1").c_str()), 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string details = text.str();
    EXPECT_NE(details.find("Long-name                torvik\n"), std::string::npos) << details;
    const std::size_t description = details.find("Description              Torvik Fire: animated fire");
    EXPECT_NE(description, std::string::npos) << details;
}

} // namespace
} // namespace torvik
