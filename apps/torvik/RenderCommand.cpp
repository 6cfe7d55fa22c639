#include "RenderCommand.h"

#include "DemoPicture.h"
#include "Errors.h"
#include "MediaInput.h"
#include "ModuleHost.h"
#include "ParameterSettings.h"
#include "RenderJob.h"

#include "effect/ParameterFile.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace torvik::cli {
namespace {

Clip repeatedPicture(Frame picture, std::int64_t frames, AVRational frameRate)
{
    Clip clip{picture.width, picture.height, frameRate, frames, {}};
    clip.next = [picture = std::make_shared<Frame>(std::move(picture))]() -> std::optional<Frame> { return *picture; };
    return clip;
}

Clip openClip(const RenderRequest& request, OutputKind outputKind)
{
    auto input = std::make_shared<MediaInput>(request.input);
    if (input->isStill()) {
        const AVRational rate = input->frameRate();
        const std::int64_t stillFrames = outputKind == OutputKind::png ? 1 : std::int64_t(stillSeconds * av_q2d(rate));
        std::optional<Frame> picture = input->read();
        return repeatedPicture(std::move(*picture), request.frames.value_or(std::max<std::int64_t>(1, stillFrames)),
                               rate);
    }
    std::int64_t total = input->frameCountHint();
    if (total <= 0)
        total = MediaInput::countFrames(request.input);
    if (total <= 0)
        throw Failure(request.input + ": cannot tell how many frames it holds");
    if (request.start >= total)
        throw UsageError("--start " + std::to_string(request.start) + ": " + request.input + " has only " +
                         std::to_string(total) + " frames");
    const std::int64_t available = total - request.start;
    Clip clip{input->width(),
              input->height(),
              input->frameRate(),
              std::min(available, request.frames.value_or(available)),
              {}};
    clip.next = [input, skip = request.start]() mutable -> std::optional<Frame> {
        for (; skip > 0; --skip)
            input->read();
        return input->read();
    };
    return clip;
}

} // namespace

std::int32_t recordFrameCount(std::optional<std::int64_t> given, std::int64_t frames)
{
    const std::int64_t count = given.value_or(frames - 1);
    if (count > std::numeric_limits<std::int32_t>::max())
        throw UsageError("--frame-count " + std::to_string(count) + ": too large");
    return std::int32_t(std::max<std::int64_t>(count, 0));
}

void render(const RenderRequest& request)
{
    RenderJob job;
    job.target = parseOutputTarget(request.output);
    if (request.over)
        job.backdrop = parseBackdrop(*request.over);
    std::vector<Assignment> assignments;
    for (const std::string& text : request.assignments)
        assignments.push_back(parseAssignment(text));
    job.module = findModule(request.module);

    job.clip = openClip(request, job.target.kind);
    job.frameCount = recordFrameCount(request.frameCount, job.clip.frames);
    if (request.params) {
        if (const ParameterFileResult loaded = loadParameterFile(*request.params, job.frameCount, job.track); !loaded)
            throw Failure(loaded.detail);
        // Files keep the frame the dialog showed; a render follows its own.
        releaseDialogFrame(job.track);
    } else {
        job.track = makeTrack(defaultParameters());
    }
    for (const Assignment& assignment : assignments)
        applyToClip(assignment, job.track);
    job.overwrite = request.overwrite;
    job.quiet = request.quiet;
    job.timing = request.timing;
    runRenderJob(job);
}

void renderDemo(const DemoRequest& request)
{
    RenderJob job;
    job.target = parseOutputTarget(request.output);
    job.module = findModule(request.module);
    job.clip = repeatedPicture(paintTitlePicture(demoWidth, demoHeight), demoFrames, {demoFramesPerSecond, 1});
    job.frameCount = demoFrames - 1;
    job.track = demoTrack();
    job.backdrop.kind = Backdrop::Kind::source;
    job.overwrite = request.overwrite;
    job.quiet = request.quiet;
    runRenderJob(job);
}

} // namespace torvik::cli
