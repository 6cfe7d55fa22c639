#include "RenderCommand.h"

#include "Colours.h"
#include "DemoPicture.h"
#include "Errors.h"
#include "FrameTiming.h"
#include "ModuleHost.h"
#include "ParameterSettings.h"
#include "RenderJob.h"

#include "effect/ParameterFile.h"

extern "C" {
#include <libavutil/parseutils.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <system_error>

#include <sys/stat.h>

namespace torvik::cli {
namespace {

// Runs a step, naming what it was doing when it fails for want of memory
// or of a thread, which the library says only as "std::bad_alloc" or
// "Resource temporarily unavailable".
template <class Step>
auto naming(const std::string& doing, Step step)
{
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw Failure("out of memory while " + doing);
    } catch (const std::filesystem::filesystem_error&) {
        throw;
    } catch (const std::system_error& error) {
        throw Failure(doing + ": " + error.code().message());
    }
}

Clip repeatedPicture(Frame picture, std::int64_t frames, AVRational frameRate)
{
    Clip clip{picture.width, picture.height, frameRate, frames, {}, {}, {1, 1}, {}, 0};
    clip.next = [picture = std::make_shared<Frame>(std::move(picture))]() -> std::optional<Frame> { return *picture; };
    return clip;
}

struct OpenedClip {
    Clip clip;
    // The frames of the whole clip, from its first, whatever is rendered.
    std::int64_t total = 0;
    // A video conformed to --fps.
    std::shared_ptr<ConformedFrames> conformed;
};

// A single picture, repeated for as long as a still stands.
Clip stillClip(const RenderRequest& request, MediaInput& input, OutputKind outputKind)
{
    if (request.start > 0)
        throw UsageError("--start " + std::to_string(request.start) + ": " + request.input + " is a single picture");
    const AVRational rate = input.frameRate();
    const std::int64_t stillFrames = outputKind == OutputKind::png ? 1 : std::int64_t(stillSeconds * av_q2d(rate));
    std::optional<Frame> picture = input.read();
    return repeatedPicture(std::move(*picture), request.frames.value_or(std::max<std::int64_t>(1, stillFrames)), rate);
}

// The frames of a video, conformed or as they are, after the first `skip`.
std::function<std::optional<Frame>()> framesFrom(const std::shared_ptr<ConformedFrames>& conformed,
                                                 const std::shared_ptr<MediaInput>& input, std::int64_t skip)
{
    if (conformed)
        return [conformed, left = skip]() mutable -> std::optional<Frame> {
            for (; left > 0; --left)
                conformed->next();
            return conformed->next();
        };
    return [input, left = skip]() mutable -> std::optional<Frame> {
        for (; left > 0; --left)
            input->skip();
        return input->read();
    };
}

OpenedClip openClip(const RenderRequest& request, OutputKind outputKind, const InputOptions& options)
{
    auto input = std::make_shared<MediaInput>(request.input, 0, 0, options);
    const bool still = input->isStill();
    OpenedClip opened;
    Clip& clip = opened.clip;
    const bool conform = request.fps && !still && !input->isSequence();
    // A video conformed to another rate is read at its own.
    if (conform)
        input = std::make_shared<MediaInput>(request.input, 0, 0, InputOptions{{0, 0}, options.maxPixels});
    if (still) {
        clip = stillClip(request, *input, outputKind);
        opened.total = clip.frames;
    } else {
        std::int64_t total = 0;
        AVRational rate = input->frameRate();
        if (conform) {
            // As many frames of the rate as the video lasts, from its first
            // frame to the end of its last.
            rate = options.frameRate;
            VideoSpan span = videoSpan(request.input);
            span.start = input->firstFrameSeconds();
            if (span.frames > 0 && span.end > span.start)
                total = conformedFrames(span, rate);
            opened.conformed = std::make_shared<ConformedFrames>(input, rate, total);
        } else {
            total = input->frameCountHint();
            if (total <= 0)
                total = MediaInput::countFrames(request.input);
            // A file that ends early holds fewer packets than its duration
            // implies: the frames it lost are counted as lost.
            if (!input->damage().empty())
                total = std::max(total, input->declaredFrames());
        }
        if (total <= 0)
            throw Failure(request.input + ": cannot tell how many frames it holds");
        opened.total = total;
        if (request.start >= total)
            throw UsageError("--start " + std::to_string(request.start) + ": " + request.input + " has only " +
                             counted(total, "frame", "frames"));
        const std::int64_t available = total - request.start;
        clip = Clip{input->width(),
                    input->height(),
                    rate,
                    std::min(available, request.frames.value_or(available)),
                    {},
                    {},
                    {1, 1},
                    {},
                    0};
        // From the clip's first frame, the frames before --start rendered
        // but not written, so that each frame is the one a render of the
        // whole clip gives; or, without the run-up, a fire started afresh
        // at --start. The effect numbers frames from the clip's first
        // either way.
        const std::int64_t skip = request.noPreroll ? request.start : 0;
        clip.runUp = request.start - skip;
        clip.firstIndex = skip;
        clip.next = framesFrom(opened.conformed, input, skip);
        clip.input = input;
        // A sequence is a frame of its rate a picture; a video's frames are
        // written at their own times, unless conformed.
        if (!input->isSequence() && !opened.conformed)
            clip.timeBase = input->timeBase();
    }
    clip.sampleAspect = input->sampleAspect();
    clip.colour = input->colour();
    clip.firstNumber = input->firstNumber() + request.start;
    clip.depth = input->bitDepth();
    return opened;
}

// Refuse to write over any file the render reads.
void refuseOverwritingAnInput(const RenderRequest& request, const OutputTarget& target, std::int64_t firstNumber)
{
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    if (isFramePattern(request.input) && !std::filesystem::exists(request.input, error)) {
        const std::vector<long long> numbers = existingSequenceNumbers(request.input);
        const std::filesystem::path folder = std::filesystem::path(request.input).parent_path();
        for (const long long number : numbers)
            inputs.push_back(folder /
                             sequenceFileName(std::filesystem::path(request.input).filename().string(), number));
    } else {
        inputs.push_back(request.input);
    }
    if (request.over)
        inputs.push_back(*request.over);
    if (request.matte)
        inputs.push_back(*request.matte);
    if (request.params)
        inputs.push_back(*request.params);
    std::vector<std::filesystem::path> outputs;
    if (target.kind == OutputKind::pngSequence) {
        const std::vector<long long> numbers = existingSequenceNumbers(target.path);
        for (const long long number : numbers)
            if (number >= firstNumber)
                outputs.push_back(sequenceFileName(target.path.string(), number));
    } else {
        outputs.push_back(target.path);
    }
    for (const std::filesystem::path& output : outputs)
        for (const std::filesystem::path& input : inputs)
            if (sameFile(output, input))
                throw UsageError("output " + output.string() + " is the same file as the input " + input.string() +
                                 "; write to another name");
}

std::optional<Backdrop> backdropOf(const RenderRequest& request)
{
    if (!request.over)
        return std::nullopt;
    Backdrop backdrop = parseBackdrop(*request.over);
    std::error_code error;
    if (backdrop.kind == Backdrop::Kind::clip && !std::filesystem::exists(backdrop.clip, error) &&
        !isFramePattern(backdrop.clip))
        throw UsageError("--over " + *request.over + ": no such file, nor a colour (" + colourNames() +
                         ", or #rrggbb)");
    return backdrop;
}

} // namespace

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// The NTSC rates are n × 1000/1001 frames a second, and are written as
// decimals cut to two or three places (29.97, 23.976, 23.98, 59.94): a
// decimal that is one of them so cut means the rate itself, as in every
// editor, not a rate that would drift from it by a frame every 16 minutes.
std::optional<AVRational> ntscRate(const std::string& text)
{
    const std::size_t point = text.find('.');
    const std::size_t places = point == std::string::npos ? 0 : text.size() - point - 1;
    if (places < 2 || point == 0 || std::count(text.begin(), text.end(), '.') != 1 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || c == '.'; }))
        return std::nullopt;
    const double value = std::strtod(text.c_str(), nullptr);
    const double scale = std::pow(10.0, double(std::min<std::size_t>(places, 9)));
    for (const int whole : {24, 30, 60, 120}) {
        const double cut = std::round(whole * 1000.0 / 1001.0 * scale) / scale;
        if (std::abs(value - cut) < 0.5 / scale / 1000)
            return AVRational{whole * 1000, 1001};
    }
    return std::nullopt;
}

AVRational parseFrameRate(const std::string& text)
{
    if (const std::optional<AVRational> ntsc = ntscRate(text))
        return *ntsc;
    AVRational rate{0, 1};
    if (av_parse_video_rate(&rate, text.c_str()) < 0 || rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000)
        throw UsageError("--fps " + text + ": expected frames per second, such as 25, 29.97 or 30000/1001");
    return rate;
}

std::int32_t recordFrameCount(std::optional<std::int64_t> given, std::int64_t frames)
{
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    if (given && *given > most)
        throw UsageError("--frame-count " + std::to_string(*given) + ": too large; at most " + std::to_string(most));
    if (!given && frames - 1 > most)
        throw UsageError("--frames " + std::to_string(frames) + ": too many; at most " + std::to_string(most + 1));
    return std::int32_t(std::max<std::int64_t>(given.value_or(frames - 1), 0));
}

void render(const RenderRequest& request)
{
    RenderJob job;
    job.target = parseOutputTarget(request.output, request.codec);
    job.backdrop = backdropOf(request);
    if (request.quality && codecOf(job.target).lossless)
        throw UsageError("--quality: " + job.target.path.filename().string() + " is written losslessly (" +
                         codecOf(job.target).codec + ")");
    if (request.quality && job.target.kind == OutputKind::gif)
        throw UsageError("--quality: a GIF's quality is its palette, made for the clip");
    if (request.frames && *request.frames - 1 > std::numeric_limits<std::int32_t>::max() && !request.frameCount)
        recordFrameCount(std::nullopt, *request.frames);
    std::vector<Assignment> assignments;
    for (const std::string& text : request.assignments)
        assignments.push_back(parseAssignment(text));
    job.module = findModule(request.module);

    if (request.params) {
        // Reading a pipe or a device could wait for ever.
        std::error_code error;
        const auto status = std::filesystem::status(*request.params, error);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw Failure(request.params->string() + ": not a regular file");
    }
    InputOptions inputOptions;
    inputOptions.maxPixels = request.maxPixels;
    if (request.fps)
        inputOptions.frameRate = parseFrameRate(*request.fps);
    // The picture is read at its depth where it shows in an output that
    // keeps more than 8 bits.
    const bool sourceShown = job.backdrop ? job.backdrop->kind == Backdrop::Kind::source : !keepsAlpha(job.target);
    inputOptions.keepDepth = sourceShown && codecOf(job.target).deepBits > 8;
    OpenedClip opened =
        naming("opening " + request.input, [&] { return openClip(request, job.target.kind, inputOptions); });
    job.clip = std::move(opened.clip);
    refuseOverwritingAnInput(request, job.target, job.clip.firstNumber);
    // Keys fall on the frames of the whole clip, as in a render of all of
    // it, however much of it is rendered.
    job.frameCount = recordFrameCount(request.frameCount, opened.total);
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
    job.matte = request.matte;
    job.followSubject = request.followSubject;
    job.maxPixels = request.maxPixels;
    job.ignoreErrors = request.ignoreErrors;
    job.squarePixels = request.squarePixels;
    job.output.quality = request.quality;
    job.output.evenSize = request.evenSize;
    job.output.overwrite = request.overwrite;
    // Sound comes with video files; pictures and sequences have none.
    if (job.clip.input && !job.clip.input->isSequence() && !request.noAudio)
        job.output.audio = AudioSource{request.input, job.clip.input->firstFrameSeconds() +
                                                          double(request.start) / av_q2d(job.clip.frameRate)};
    // A video's subtitles, tags, timecode (moved on to the first frame
    // rendered), turn and field order.
    if (job.clip.input && !job.clip.input->isSequence()) {
        job.output.subtitles = AudioSource{request.input, job.clip.input->firstFrameSeconds() +
                                                              double(request.start) / av_q2d(job.clip.frameRate)};
        job.output.metadata = readMetadata(request.input);
        job.output.metadata.timecode = timecodeAfter(job.output.metadata.timecode, job.clip.frameRate, request.start);
    }
    job.quiet = request.quiet;
    job.progress = request.progress;
    job.timing = request.timing;
    job.inputName = request.input;
    naming("rendering " + request.input + " into " + request.output, [&] { runRenderJob(job); });
    if (const ConformedFrames* conformed = opened.conformed.get();
        conformed != nullptr && (conformed->dropped() > 0 || conformed->repeated() > 0))
        std::fprintf(stderr, "torvik: warning: %s conformed to %s fps: %s dropped, %s repeated\n",
                     request.input.c_str(), request.fps->c_str(),
                     counted(conformed->dropped(), "frame", "frames").c_str(),
                     counted(conformed->repeated(), "frame", "frames").c_str());
}

void renderDemo(const DemoRequest& request)
{
    RenderJob job;
    job.target = parseOutputTarget(request.output);
    job.module = findModule(request.module);
    job.clip = repeatedPicture(paintTitlePicture(demoWidth, demoHeight), demoFrames, {demoFramesPerSecond, 1});
    job.frameCount = demoFrames - 1;
    job.track = demoTrack();
    job.backdrop = Backdrop{Backdrop::Kind::source, {}, {}};
    job.output.overwrite = request.overwrite;
    job.quiet = request.quiet;
    job.progress = request.progress;
    job.inputName = "the demo picture";
    naming("rendering the demo into " + job.target.path.string(), [&] { runRenderJob(job); });
}

} // namespace torvik::cli
