// The manual the dialog's "Help" opens, as the build wrote it, read back with
// poppler's tools as a reader's viewer would show it.

#include "support/PngFile.h"

#include "effect/ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace torvik {
namespace {

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(HelpDocument, FirstPageRendersToAReadablePage)
{
    const std::filesystem::path folder = std::filesystem::path(TORVIK_ARTIFACTS) / "help";
    std::filesystem::create_directories(folder);
    const std::filesystem::path prefix = folder / "manual";
    std::filesystem::remove(folder / "manual-1.png");
    const std::string command = "pdftoppm -png -r 50 -f 1 -l 1 " + quoted(TORVIK_HELP) + " " + quoted(prefix) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    const testing::PngPicture page = testing::readPng((folder / "manual-1.png").string());
    ASSERT_TRUE(page.error.empty()) << page.error;
    // A4 at 50 dots an inch.
    EXPECT_NEAR(page.width, 413, 2);
    EXPECT_NEAR(page.height, 585, 2);
    // Dark text on white: some ink, but mostly paper.
    std::size_t ink = 0;
    for (std::size_t i = 0; i + 3 < page.pixels.size(); i += 4)
        ink += page.pixels[i] < 128 && page.pixels[i + 1] < 128 && page.pixels[i + 2] < 128;
    const double share = double(ink) / (double(page.width) * page.height);
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.30);
}

TEST(HelpDocument, NamesEveryParameter)
{
    const std::filesystem::path text =
        std::filesystem::temp_directory_path() / ("torvik-manual-" + std::to_string(::getpid()) + ".txt");
    const std::string command = "pdftotext -raw " + quoted(TORVIK_HELP) + " " + quoted(text) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::stringstream read;
    read << std::ifstream(text).rdbuf();
    std::filesystem::remove(text);
    std::string words = read.str();
    // The typesetter joins "ff", "fi", "fl", "ffi" and "ffl" into single
    // glyphs.
    for (const auto& [ligature, letters] : {std::pair{"\xEF\xAC\x80", "ff"},
                                            {"\xEF\xAC\x81", "fi"},
                                            {"\xEF\xAC\x82", "fl"},
                                            {"\xEF\xAC\x83", "ffi"},
                                            {"\xEF\xAC\x84", "ffl"}})
        for (std::size_t at = words.find(ligature); at != std::string::npos; at = words.find(ligature, at))
            words.replace(at, 3, letters);
    for (const char* heading : {"Fire page", "Color page", "Mask page", "Transitions page", "Addition page",
                                "Key frames", "Parameter files", "The command line", "The frei0r plug-in"})
        EXPECT_NE(words.find(heading), std::string::npos) << heading;
    // A name broken over two lines of its table cell still counts.
    words.erase(std::remove_if(words.begin(), words.end(), [](unsigned char c) { return std::isspace(c); }),
                words.end());
    for (const ParameterInfo& row : parameterTable())
        EXPECT_NE(words.find(row.name), std::string::npos) << row.name;
}

} // namespace
} // namespace torvik
