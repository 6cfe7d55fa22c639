// A frame the filter module says it could not render fails the render with
// a message, and nothing is written: an untouched frame must never pass for
// the effect. The modules here render no frame and say why, as the real one
// does when memory runs out (which FilterModuleTest shows).

#include "DemoPicture.h"
#include "MediaOutput.h"
#include "ProgramRun.h"

#include <gtest/gtest.h>

namespace torvik::cli {
namespace {

namespace fs = std::filesystem;

using ModuleHostRuns = testing::ProgramFolder;

TEST_F(ModuleHostRuns, AFrameTheModuleCouldNotRenderFailsTheRender)
{
    {
        MediaOutput output(parseOutputTarget((folder / "title.png").string()), 64, 48, {25, 1}, false);
        output.write(paintTitlePicture(64, 48));
        output.finish();
    }
    struct Case {
        const char* module;
        const char* message;
    };
    const Case cases[] = {
        {OUT_OF_MEMORY_MODULE,
         "torvik: frame 0 (64 x 48) could not be rendered: the filter module ran out of memory\n"},
        {DECLINING_MODULE, "torvik: frame 0 (64 x 48) could not be rendered by the filter module\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        for (const char* output : {"out.png", "out.mkv"}) {
            const testing::ProgramOutcome run =
                torvik({"render", "title.png", output, "--frames", "3", "--module", c.module});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.message);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(names(), std::vector<std::string>{"title.png"});
        }
    }
}

} // namespace
} // namespace torvik::cli
