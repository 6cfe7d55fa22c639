// The real ffmpeg and melt render generated clips through torvik.so, found
// through FREI0R_PATH as a local build is, and the frames they write are
// read back: flames must rise above a bright area, and a transition at phase
// 0 must hand the picture through unchanged.

#include "Frei0rParameters.h"

#include "effect/ParameterFile.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace torvik {
namespace {

namespace fs = std::filesystem;

constexpr int width = 160;
constexpr int height = 120;
constexpr int frames = 8;
// The bright box the flames grow from, in rows from the top.
constexpr int boxLeft = 40;
constexpr int boxTop = 80;
constexpr int boxWidth = 80;
constexpr int boxHeight = 30;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// ffmpeg's positional filter_params for a parameter set: bools as y/n,
// colours as red/green/blue in 0..1, numbers as 0..1 doubles.
std::string ffmpegParams(const FilterParameters& p)
{
    std::string params;
    for (const auto& parameter : frei0r::parameterList()) {
        if (&parameter != &frei0r::parameterList().front())
            params += '|';
        if (parameter.row == nullptr)
            continue;
        const ParameterInfo& row = *parameter.row;
        char text[64];
        switch (row.kind) {
        case ParameterKind::flag:
            params += parameterValue(p, row) != 0 ? "y" : "n";
            break;
        case ParameterKind::colour: {
            const auto rgb = frei0r::rgbFromColour(fieldOf<Colour>(p, row));
            std::snprintf(text, sizeof text, "%.9g/%.9g/%.9g", rgb.red, rgb.green, rgb.blue);
            params += text;
            break;
        }
        case ParameterKind::byte:
        case ParameterKind::real:
            std::snprintf(text, sizeof text, "%.17g", frei0r::doubleFromRowValue(row, parameterValue(p, row)));
            params += text;
            break;
        }
    }
    // ffmpeg takes an empty parameter at the end for a value, which the
    // plug-in's own switch and preset after the table are not.
    while (!params.empty() && params.back() == '|')
        params.pop_back();
    return params;
}

class HostPrograms : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // These tests are about the real programs: without them each fails,
        // saying what to install, rather than passing as skipped.
        missing.clear();
        for (const char* program : {"ffmpeg", "melt"})
            if (std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0)
                missing += std::string(missing.empty() ? "" : " and ") + program;
        if (!missing.empty())
            return;
        setenv("FREI0R_PATH", TORVIK_FREI0R_DIR, 1);
        std::string name = (std::filesystem::temp_directory_path() / "torvik-hosts-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        directory = name;

        // A bright box on black to burn, and a colourful picture for the
        // transition, in a lossless RGB format so that every host reads the
        // same bytes.
        const std::string duration = std::to_string(frames / 25.0);
        run("ffmpeg -v error -f lavfi -i color=c=black:s=160x120:r=25:d=" + duration +
            ",drawbox=x=40:y=80:w=80:h=30:color=white:t=fill -c:v ffv1 -pix_fmt bgra " +
            quoted((directory / "fire.mkv").string()));
        run("ffmpeg -v error -f lavfi -i testsrc=s=160x120:r=25:d=" + duration + " -c:v ffv1 -pix_fmt bgra " +
            quoted((directory / "picture.mkv").string()));
        run("ffmpeg -v error -i " + quoted((directory / "picture.mkv").string()) + " -pix_fmt rgba " +
            quoted((directory / "picture%02d.png").string()));
    }
    void SetUp() override
    {
        ASSERT_TRUE(missing.empty()) << missing << " not installed: these tests load torvik.so into the real "
                                     << "ffmpeg and melt (Debian packages ffmpeg and melt, which scripts/test "
                                     << "installs)";
    }
    static void TearDownTestSuite()
    {
        std::error_code error;
        fs::remove_all(directory, error);
    }

    // Run a command with its output in a log, which a failure shows.
    static void run(const std::string& command)
    {
        const fs::path log = directory / "log.txt";
        const int status = std::system((command + " >" + quoted(log.string()) + " 2>&1").c_str());
        ASSERT_EQ(status, 0) << command << "\n" << readText(log);
    }

    static std::string ffmpegRender(const std::string& clip, const std::string& filter, const std::string& prefix)
    {
        run("ffmpeg -v error -i " + quoted((directory / clip).string()) + " -vf " + quoted(filter) + " -pix_fmt rgba " +
            quoted((directory / (prefix + "%02d.png")).string()));
        return prefix;
    }

    static std::string meltRender(const std::string& clip, const std::string& properties, const std::string& prefix)
    {
        run("melt -silent " + quoted((directory / clip).string()) + " -filter frei0r.torvik " + properties +
            " -consumer " + quoted("avformat:" + (directory / (prefix + "%02d.png")).string()) +
            " vcodec=png pix_fmt=rgba real_time=-1");
        // Every frame of the clip, and no more.
        for (int number = 1; number <= frames + 1; ++number) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%02d.png", prefix.c_str(), number);
            EXPECT_EQ(fs::exists(directory / name), number <= frames) << "melt wrote frame " << number << "\n"
                                                                      << readText(directory / "log.txt");
        }
        return prefix;
    }

    static testing::PngPicture frame(const std::string& prefix, int number)
    {
        char name[64];
        std::snprintf(name, sizeof name, "%s%02d.png", prefix.c_str(), number);
        return testing::readPng((directory / name).string());
    }

    static void expectFlames(const std::string& prefix)
    {
        // The flames have had time to climb by the last frame.
        const testing::PngPicture picture = frame(prefix, frames);
        ASSERT_TRUE(picture.error.empty()) << picture.error;
        ASSERT_EQ(picture.width, width);
        ASSERT_EQ(picture.height, height);
        int above = 0;
        int below = 0;
        int beside = 0;
        for (int top = 0; top < height; ++top) {
            const int row = height - 1 - top; // the picture's rows run bottom-up
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p = &picture.pixels[(std::size_t(row) * width + std::size_t(x)) * 4];
                const int blue = p[0], green = p[1], red = p[2], alpha = p[3];
                const bool fire = alpha > 0 && red >= 160 && red >= green && green >= blue;
                if (!fire)
                    continue;
                if (top < boxTop && x >= boxLeft && x < boxLeft + boxWidth)
                    ++above;
                else if (top >= boxTop + boxHeight + 2)
                    ++below;
                else if (x < boxLeft - 8 || x >= boxLeft + boxWidth + 8)
                    ++beside;
            }
        }
        EXPECT_GT(above, boxWidth * 5) << "flames above the box";
        EXPECT_EQ(below, 0) << "flames below the box";
        EXPECT_EQ(beside, 0) << "flames beside the box";
    }

    static void expectSource(const std::string& prefix)
    {
        for (int number = 1; number <= frames; ++number) {
            SCOPED_TRACE(prefix + " frame " + std::to_string(number));
            const testing::PngPicture source = frame("picture", number);
            const testing::PngPicture rendered = frame(prefix, number);
            ASSERT_TRUE(source.error.empty()) << source.error;
            ASSERT_TRUE(rendered.error.empty()) << rendered.error;
            ASSERT_EQ(rendered.width, width);
            ASSERT_EQ(rendered.height, height);
            EXPECT_TRUE(rendered.pixels == source.pixels);
        }
    }

    static inline fs::path directory;
    static inline std::string missing;
};

FilterParameters transitionAtPhaseZero()
{
    FilterParameters p = defaultParameters();
    p.useTransition = 1;
    p.phase = 0;
    return p;
}

TEST_F(HostPrograms, FfmpegBurnsTheBrightBox)
{
    expectFlames(ffmpegRender("fire.mkv", "frei0r=filter_name=torvik", "ffmpeg-fire"));
}

TEST_F(HostPrograms, MeltBurnsTheBrightBox) { expectFlames(meltRender("fire.mkv", "", "melt-fire")); }

TEST_F(HostPrograms, FfmpegTransitionAtPhaseZeroPassesThePictureThrough)
{
    expectSource(ffmpegRender("picture.mkv",
                              "frei0r=filter_name=torvik:filter_params=" + ffmpegParams(transitionAtPhaseZero()),
                              "ffmpeg-params"));

    // The same through a parameter file, the one positional parameter.
    const fs::path file = directory / "transition.tvk";
    ASSERT_TRUE(saveParameterFile(file, makeTrack(transitionAtPhaseZero()), frames));
    expectSource(
        ffmpegRender("picture.mkv", "frei0r=filter_name=torvik:filter_params=" + file.string(), "ffmpeg-file"));
}

TEST_F(HostPrograms, MeltTransitionAtPhaseZeroPassesThePictureThrough)
{
    // melt takes the parameters by name or by position.
    expectSource(meltRender("picture.mkv", "useTransition=1 phase=0", "melt-names"));
    std::string byIndex;
    const auto list = frei0r::parameterList();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == "useTransition")
            byIndex += std::to_string(i) + "=1 ";
        if (list[i].name == "phase")
            byIndex += std::to_string(i) + "=0";
    }
    expectSource(meltRender("picture.mkv", byIndex, "melt-indices"));
}

} // namespace
} // namespace torvik
