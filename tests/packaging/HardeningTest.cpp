// The shipped binaries carry the hardening distributions build with, read
// from the files as a distribution's checker reads them: full RELRO
// (relocations read-only, every symbol bound at load), stack protectors,
// _FORTIFY_SOURCE's checked calls, and indirect branch tracking (CET) at
// every function entry.

#include "packaging/Command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace torvik {
namespace {

using testing::runCommand;
using testing::shellWord;

struct Binary {
    const char* name;
    const char* path;
    // An exported function, whose first instruction shows the CET marking.
    const char* entry;
    // The filter module makes no C library call whose buffer size the
    // compiler knows, so _FORTIFY_SOURCE leaves nothing in it to see.
    bool fortified;
};

const Binary binaries[] = {
    {"torvik", TORVIK_PROGRAM, "main", true},
    {"Fl-KORTorvik.prm", TORVIK_MODULE, "xFilter", false},
    {"torvik.so", TORVIK_FREI0R_PLUGIN, "f0r_update", true},
#ifdef TORVIK_OBS_MODULE
    {"torvik-obs.so", TORVIK_OBS_MODULE, "obs_module_load", true},
#endif
};

struct Mark {
    const char* what;
    std::string command;
    const char* shows;
};

TEST(Hardening, EveryShippedBinaryCarriesEveryMark)
{
    for (const Binary& binary : binaries) {
        const std::string file = shellWord(binary.path);
        std::vector<Mark> marks = {
            {"a RELRO segment", "readelf --wide --program-headers ", "GNU_RELRO"},
            {"symbols bound at load", "readelf --wide --dynamic ", "BIND_NOW"},
            {"stack protectors", "readelf --wide --dyn-syms ", "__stack_chk_fail"},
        };
        if (binary.fortified)
            marks.push_back({"fortified calls", "readelf --wide --dyn-syms ", "_chk@"});
        // Debian 12's C start files carry no CET property note, so no binary
        // linked there has one (nor do the distribution's own); the
        // instrumentation itself is what can be seen.
        const std::string entry = std::string("objdump --no-show-raw-insn --disassemble=") + binary.entry + " ";
        const std::string firstInstruction = std::string("<") + binary.entry + ">:\n";
        for (const Mark& mark : marks) {
            SCOPED_TRACE(std::string(binary.name) + ": " + mark.what);
            const auto read = runCommand(mark.command + file);
            ASSERT_EQ(read.status, 0) << read.text;
            EXPECT_NE(read.text.find(mark.shows), std::string::npos)
                << mark.command << "shows no \"" << mark.shows << "\"";
        }
        // The processor's own control-flow protection marks every entry
        // point: CET's endbr64 on x86-64, BTI's landing pad on arm64.
#if defined(__x86_64__)
        const char* landingPad = "endbr64";
#elif defined(__aarch64__)
        const char* landingPad = "bti";
#else
        const char* landingPad = nullptr;
#endif
        if (landingPad == nullptr)
            continue;
        SCOPED_TRACE(std::string(binary.name) + ": indirect branch tracking");
        const auto code = runCommand(entry + file);
        ASSERT_EQ(code.status, 0) << code.text;
        const std::size_t at = code.text.find(firstInstruction);
        ASSERT_NE(at, std::string::npos) << "no " << binary.entry << " in " << binary.path;
        const std::string first = code.text.substr(at + firstInstruction.size(), 64);
        EXPECT_NE(first.substr(0, first.find('\n')).find(landingPad), std::string::npos)
            << binary.entry << " starts with " << first;
    }
}

} // namespace
} // namespace torvik
