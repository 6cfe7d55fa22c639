#include "EditCommand.h"

#include "Errors.h"
#include "ModuleHost.h"
#include "SourceFrames.h"

#include "effect/ParameterFile.h"

#include <cstdlib>
#include <iostream>
#include <limits>

namespace torvik::cli {
namespace {

// A still picture stands for a clip of this long, as in `torvik render`.
constexpr int stillSeconds = 5;

bool isSet(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

std::int32_t clipFrameCount(const EditRequest& request, const SourceFrames& source)
{
    const std::int64_t frames =
        source.isStill() ? std::int64_t(stillSeconds * av_q2d(source.frameRate())) : source.frames();
    const std::int64_t count = request.frameCount.value_or(frames - 1);
    if (count > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--frame-count " + std::to_string(count) + ": too large");
    return std::int32_t(std::max<std::int64_t>(count, 0));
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
    stored->setDialogFrame(std::abs(std::max(stored->dialogFrame(), -std::numeric_limits<std::int32_t>::max())));
    if (const ParameterFileResult saved = saveParameterFile(*request.params, *stored, frameCount); !saved)
        throw Failure(saved.detail);
    if (!request.quiet)
        std::cerr << "Saved " << request.params->string() << " (" << stored->usedKeys() << " keys, frame count "
                  << frameCount << ")\n";
}

} // namespace torvik::cli
