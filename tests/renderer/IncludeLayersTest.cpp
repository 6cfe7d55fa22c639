// What the renderer's sources include, read from the tree: the frame
// pipeline reaches the optimised path through nothing but the kernel-set
// interface, no header includes itself through others, and whoever includes
// the execute path does not compile the threading headers with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace torvik {
namespace {

namespace fs = std::filesystem;

const fs::path sourceRoot = TORVIK_SOURCE_DIR;

struct Includes {
    std::vector<std::string> quoted; // as written, relative to the source root
    std::vector<std::string> system; // without the angle brackets
};

Includes includesOf(const std::string& file)
{
    Includes includes;
    std::ifstream in(sourceRoot / file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 8, "#include") != 0)
            continue;
        const std::size_t open = line.find_first_of("\"<", start + 8);
        if (open == std::string::npos)
            continue;
        const std::size_t close = line.find(line[open] == '"' ? '"' : '>', open + 1);
        if (close == std::string::npos)
            continue;
        (line[open] == '"' ? includes.quoted : includes.system).push_back(line.substr(open + 1, close - open - 1));
    }
    return includes;
}

// The headers and sources under a folder of the source root, relative to
// the root.
std::vector<std::string> sourcesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sourceRoot / folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp"))
            files.push_back(entry.path().lexically_relative(sourceRoot).generic_string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool inFolder(const std::string& file, const std::string& folder) { return file.starts_with(folder + "/"); }

TEST(IncludeLayers, ThePipelineIncludesNoOptimisedHeader)
{
    const std::vector<std::string> files = sourcesUnder("renderer");
    ASSERT_TRUE(std::find(files.begin(), files.end(), "renderer/FlameRenderer.cpp") != files.end())
        << "no renderer sources under " << sourceRoot;
    for (const std::string& file : files) {
        if (inFolder(file, "renderer/optimised"))
            continue;
        for (const std::string& included : includesOf(file).quoted)
            EXPECT_FALSE(inFolder(included, "renderer/optimised")) << file << " includes " << included;
    }
}

// A file that includes itself through others, shown as the chain back to
// it; empty when there is none.
std::vector<std::string> includeCycle(const std::vector<std::string>& files)
{
    enum class Visit { open, done };
    std::map<std::string, Visit> visits;
    std::vector<std::string> chain;
    std::vector<std::string> cycle;
    auto visit = [&](auto& self, const std::string& file) -> void {
        visits[file] = Visit::open;
        chain.push_back(file);
        for (const std::string& included : includesOf(file).quoted) {
            if (!cycle.empty())
                return;
            if (!fs::exists(sourceRoot / included))
                continue;
            const auto seen = visits.find(included);
            if (seen == visits.end()) {
                self(self, included);
            } else if (seen->second == Visit::open) {
                cycle.assign(std::find(chain.begin(), chain.end(), included), chain.end());
                cycle.push_back(included);
                return;
            }
        }
        chain.pop_back();
        visits[file] = Visit::done;
    };
    for (const std::string& file : files)
        if (cycle.empty() && !visits.contains(file))
            visit(visit, file);
    return cycle;
}

TEST(IncludeLayers, NoRendererFileIncludesItselfThroughOthers)
{
    const std::vector<std::string> cycle = includeCycle(sourcesUnder("renderer"));
    std::string shown;
    for (const std::string& file : cycle)
        shown += (shown.empty() ? "" : " -> ") + file;
    EXPECT_TRUE(cycle.empty()) << shown;
}

TEST(IncludeLayers, TheExecutePathPullsInNoThreadingHeader)
{
    const std::set<std::string> threading = {"atomic", "barrier",   "condition_variable", "future",     "latch",
                                             "mutex",  "semaphore", "shared_mutex",       "stop_token", "thread"};
    // Every header of the tree that the execute path's header reaches, and
    // through which header it was reached.
    std::map<std::string, std::string> reachedFrom = {{"host/ExecutePath.h", ""}};
    std::vector<std::string> pending = {"host/ExecutePath.h"};
    ASSERT_TRUE(fs::exists(sourceRoot / pending.front()));
    while (!pending.empty()) {
        const std::string file = pending.back();
        pending.pop_back();
        const Includes includes = includesOf(file);
        for (const std::string& system : includes.system)
            EXPECT_FALSE(threading.contains(system))
                << file << " includes <" << system << ">, reached from " << reachedFrom[file];
        for (const std::string& included : includes.quoted)
            if (fs::exists(sourceRoot / included) && reachedFrom.emplace(included, file).second)
                pending.push_back(included);
    }
}

} // namespace
} // namespace torvik
