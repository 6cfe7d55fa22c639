#include "EditCommand.h"
#include "RenderJob.h"

#include "Errors.h"
#include "ModuleHost.h"
#include "RenderCommand.h"
#include "SourceFrames.h"

#include "effect/ParameterFile.h"

#include <csignal>
#include <iostream>

#include <unistd.h>

namespace {

// Qt ends the process with abort() when it cannot open its platform: a
// DISPLAY that no server answers, QT_QPA_PLATFORM=xcb without X. Qt has
// said why by then; this says what it means and how to run without one.
extern "C" void onDialogAbort(int)
{
    static const char text[] = "torvik: edit: the settings dialog could not open a window on this display; check "
                               "DISPLAY or WAYLAND_DISPLAY, or run it without one with QT_QPA_PLATFORM=offscreen\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    ::_exit(torvik::cli::exitFailure);
}

} // namespace

namespace torvik::cli {
namespace {

// While the dialog runs, an abort is that failure; before and after, it is
// what it always was.
class AbortIsNoDisplay {
  public:
    AbortIsNoDisplay()
    {
        struct sigaction action {};
        action.sa_handler = &onDialogAbort;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGABRT, &action, &previous_);
    }
    ~AbortIsNoDisplay() { ::sigaction(SIGABRT, &previous_, nullptr); }
    AbortIsNoDisplay(const AbortIsNoDisplay&) = delete;
    AbortIsNoDisplay& operator=(const AbortIsNoDisplay&) = delete;

  private:
    struct sigaction previous_ {};
};

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

std::int32_t clipFrameCount(const EditRequest& request, const SourceFrames& source)
{
    const std::int64_t frames =
        source.isStill() ? std::int64_t(stillSeconds * av_q2d(source.frameRate())) : source.frames();
    return recordFrameCount(request.frameCount, frames);
}

} // namespace

bool hasDisplay() { return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"); }

void edit(const EditRequest& request)
{
    if (!hasDisplay())
        throw Failure("torvik edit opens a window, and there is no display (neither DISPLAY nor WAYLAND_DISPLAY is "
                      "set; QT_QPA_PLATFORM=offscreen runs it without one)");
    const std::filesystem::path module = findModule(request.module);
    SourceFrames source(request.input);
    const std::int32_t frameCount = clipFrameCount(request, source);

    std::optional<KeyTrack> settings;
    std::error_code error;
    if (request.params && std::filesystem::exists(*request.params, error)) {
        KeyTrack track;
        if (const ParameterFileResult loaded = loadParameterFile(*request.params, frameCount, track); !loaded)
            throw Failure(loaded.detail);
        settings = track;
    }

    ModuleHost host(module, settings, frameCount);
    int endCode = -1;
    {
        const AbortIsNoDisplay abortIsNoDisplay;
        endCode = host.setup(&SourceFrames::deliver, &source);
    }
    if (endCode < 0)
        throw Failure("the settings dialog could not be shown");
    if (endCode != 0) {
        if (!request.quiet)
            std::cerr << "Cancelled; nothing was saved\n";
        return;
    }
    std::optional<KeyTrack> stored = host.settings();
    if (!stored)
        throw Failure("the settings dialog left no settings");
    if (!request.params) {
        if (!request.quiet)
            std::cerr << "Not saved: give --params FILE.tvk to keep the settings in a file\n";
        return;
    }
    // Files keep the frame the dialog showed, never the negated one the
    // host keeps.
    stored->setDialogFrame(shownFrame(*stored));
    if (const ParameterFileResult saved = saveParameterFile(*request.params, *stored, frameCount); !saved)
        throw Failure(saved.detail);
    if (!request.quiet)
        std::cerr << "Saved " << request.params->string() << " (" << counted(stored->usedKeys(), "key", "keys")
                  << ", frame count " << frameCount << ")\n";
}

} // namespace torvik::cli
