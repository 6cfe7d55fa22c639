#include "EditCommand.h"
#include "RenderJob.h"

#include "Errors.h"
#include "ModuleHost.h"
#include "RenderCommand.h"
#include "SourceFrames.h"

#include "effect/ParameterFile.h"

#include <iostream>

namespace torvik::cli {
namespace {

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
    const int endCode = host.setup(&SourceFrames::deliver, &source);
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
