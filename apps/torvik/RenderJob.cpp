#include "RenderJob.h"

#include "Errors.h"
#include "FrameQueue.h"
#include "ModuleHost.h"
#include "Progress.h"
#include "SquarePixels.h"

#include "effect/FilterParameters.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace torvik::cli {
namespace {

struct SourceItem {
    std::int64_t index = 0;
    // Rendered for the fire it leaves, not written.
    bool runUp = false;
    Frame source;
    Frame background;
    Frame matte; // the mask the module sees, when there is a matte
};

struct RenderedItem {
    std::int64_t index = 0;
    // Empty (neither 8-bit nor deep pixels) for a frame of the run-up,
    // which only counts.
    Frame frame;
    bool toWrite() const { return !frame.pixels.empty() || !frame.deep.empty(); }
};

// Seconds a stage spent working, not waiting on its queues.
class BusyTime {
  public:
    void begin() { started_ = std::chrono::steady_clock::now(); }
    void end() { seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count(); }
    double seconds() const { return seconds_; }

  private:
    std::chrono::steady_clock::time_point started_;
    double seconds_ = 0;
};

// The first failure of any stage, which stops the others.
class FirstFailure {
  public:
    void record(std::exception_ptr failure)
    {
        std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = failure;
    }
    void rethrow()
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

  private:
    std::mutex mutex_;
    std::exception_ptr failure_;
};

// Names what was being done when a stage failed for want of memory or of a
// thread, which the library says only as "std::bad_alloc" or "Resource
// temporarily unavailable".
std::exception_ptr explained(std::exception_ptr failure, const std::function<std::string()>& doing) noexcept
{
    try {
        try {
            std::rethrow_exception(failure);
        } catch (const std::bad_alloc&) {
            return std::make_exception_ptr(Failure("out of memory while " + doing()));
        } catch (const std::filesystem::filesystem_error&) {
            // It names its file already.
        } catch (const std::system_error& error) {
            return std::make_exception_ptr(Failure(doing() + ": " + error.code().message()));
        }
    } catch (...) {
        // Other failures say what they are; one whose message cannot be
        // made stays as it was.
    }
    return failure;
}

// The pipeline's threads. However the render ends, the queues are aborted
// (so that a stage blocked on one wakes) and every thread is joined before
// the queues and the stages' state go.
class StageThreads {
  public:
    StageThreads(FrameQueue<SourceItem>& sources, FrameQueue<RenderedItem>& rendered)
        : sources_(sources), rendered_(rendered)
    {
    }
    StageThreads(const StageThreads&) = delete;
    StageThreads& operator=(const StageThreads&) = delete;
    ~StageThreads()
    {
        if (threads_.empty())
            return;
        sources_.abort();
        rendered_.abort();
        join();
    }

    template <class Body>
    void start(const std::string& what, Body body)
    {
        try {
            threads_.emplace_back(std::move(body));
        } catch (const std::system_error& error) {
            throw Failure("cannot start a thread for " + what + ": " + error.code().message());
        }
    }

    // Waits for every thread, after a clean end or an abort.
    void join()
    {
        for (std::thread& thread : threads_)
            if (thread.joinable())
                thread.join();
        threads_.clear();
    }

  private:
    FrameQueue<SourceItem>& sources_;
    FrameQueue<RenderedItem>& rendered_;
    std::vector<std::thread> threads_;
};

void printShare(const char* stage, double seconds, double wall)
{
    std::fprintf(stderr, "  %-7s %8.2f s  %5.1f %% of the wall time\n", stage, seconds,
                 wall > 0 ? 100.0 * seconds / wall : 0.0);
}

// The source the module sees under a matte: opaque grey whose brightness is
// the matte's alpha where it has one, else its luma (BT.709 weights), so that
// flames are born where the matte is white.
Frame maskFromMatte(const Frame& matte, bool useAlpha)
{
    Frame mask(matte.width, matte.height);
    for (std::size_t i = 0; i < matte.pixels.size(); i += 4) {
        const std::uint8_t* p = &matte.pixels[i];
        const auto value = useAlpha ? p[3] : std::uint8_t((19 * p[0] + 183 * p[1] + 54 * p[2] + 128) >> 8);
        mask.pixels[i] = mask.pixels[i + 1] = mask.pixels[i + 2] = value;
        mask.pixels[i + 3] = 255;
    }
    return mask;
}

// The damage a clip's file reported, as lines for the user; frames are
// counted from `first`.
std::string damageReport(const MediaInput& input, std::int64_t first, std::int64_t delivered, std::int64_t expected)
{
    std::string report;
    for (const Damage& damage : input.damage())
        report += "\n  frame " + std::to_string(damage.frame) + ": " + damage.what;
    if (delivered + 1 == expected)
        report += "\n  1 frame lost: frame " + std::to_string(first + delivered) + " could not be read";
    else if (delivered < expected)
        report += "\n  " + counted(expected - delivered, "frame", "frames") + " lost: frames " +
                  std::to_string(first + delivered) + " to " + std::to_string(first + expected - 1) +
                  " could not be read";
    return report;
}

// A clip laid with the source: the backdrop of --over, or the --matte. A
// picture stands for as many frames as needed; a clip that is shorter than
// the render holds its last frame, with a warning.
struct LayerClip {
    std::optional<MediaInput> input;
    std::filesystem::path path;
    // As it was opened: read again, it comes at the same depth.
    InputOptions options;
    bool still = false;
    // Frames read so far.
    std::int64_t frames = 0;

    void open(const std::filesystem::path& at, const Clip& clip, const InputOptions& options)
    {
        path = at;
        this->options = options;
        input.emplace(at, clip.width, clip.height, options);
        still = input->isStill();
    }
};

// What the stages share: the job and its layers, the queues between the
// stages and what each stage counts.
struct Pipeline {
    Pipeline(RenderJob& job, ModuleHost& host) : job(job), clip(job.clip), host(host) {}

    RenderJob& job;
    Clip& clip;
    ModuleHost& host;
    InputOptions sized;
    Backdrop backdrop;
    LayerClip backdropClip;
    LayerClip matteClip;
    bool matteAlpha = false;
    std::optional<SquarePixels> squarePixels;

    FrameQueue<SourceItem> sources{3};
    FrameQueue<RenderedItem> rendered{3};
    FirstFailure failure;
    BusyTime decodeTime, renderTime, encodeTime;
    std::chrono::steady_clock::time_point started;
    // Frames the decoder delivers: the run-up's, then those written.
    std::int64_t expected = 0;
    std::int64_t delivered = 0;
    std::int64_t written = 0;
    std::optional<double> runUpSeconds;
    // Where each stage is, for a failure that does not say.
    std::atomic<std::int64_t> decoding{0}, rendering{0}, encoding{0};
};

// Opens the backdrop clip and the matte the job lays with its source.
void openLayers(Pipeline& p)
{
    const RenderJob& job = p.job;
    p.sized.maxPixels = job.maxPixels;
    // Outputs without alpha show the fire over the picture unless told
    // otherwise; the others are the flame layer.
    p.backdrop = job.backdrop.value_or(Backdrop{});
    if (!job.backdrop && !keepsAlpha(job.target))
        p.backdrop.kind = Backdrop::Kind::source;
    if (p.backdrop.kind == Backdrop::Kind::clip) {
        InputOptions deep = p.sized;
        deep.keepDepth = codecOf(job.target).deepBits > 8;
        p.backdropClip.open(p.backdrop.clip, p.clip, deep);
    }
    if (job.matte) {
        p.matteClip.open(*job.matte, p.clip, p.sized);
        p.matteAlpha = p.matteClip.input->hasAlpha();
    }
}

// The depth of the picture the fire is laid over.
int pictureDepth(const Pipeline& p)
{
    return p.backdrop.kind == Backdrop::Kind::source ? p.clip.depth
           : p.backdropClip.input                    ? p.backdropClip.input->bitDepth()
                                                     : 8;
}

OutputOptions outputOptionsFor(const Pipeline& p)
{
    OutputOptions options = p.job.output;
    options.frameRate = p.clip.frameRate;
    options.sampleAspect = p.clip.sampleAspect;
    options.colour = p.clip.colour;
    options.firstNumber = p.clip.firstNumber;
    options.timeBase = p.clip.timeBase;
    options.depth = pictureDepth(p);
    return options;
}

// What the output will not show as the input has it.
void warnAboutOutput(const Pipeline& p, const MediaOutput& output)
{
    const RenderJob& job = p.job;
    const Clip& clip = p.clip;
    // The fire's colours are made for SDR: over PQ or HLG the same code
    // values are read on another curve.
    if (clip.colour.transfer == AVCOL_TRC_SMPTE2084 || clip.colour.transfer == AVCOL_TRC_ARIB_STD_B67)
        std::fprintf(stderr,
                     "torvik: warning: %s is HDR (%s): the output is tagged as it is, but the fire's colours are "
                     "made for SDR, and an HDR display shows them otherwise\n",
                     job.inputName.c_str(), clip.colour.transfer == AVCOL_TRC_SMPTE2084 ? "PQ" : "HLG");
    for (const std::string& note : output.dropped())
        std::fprintf(stderr, "torvik: warning: %s: %s\n", job.target.path.c_str(), note.c_str());
    if (const int depth = pictureDepth(p); depth > output.writtenDepth()) {
        const std::string ways = deeperChoices(job.target);
        std::fprintf(stderr, "torvik: warning: %d-bit %s written as %d-bit: %s keeps %d bits%s%s%s\n", depth,
                     p.backdropClip.input ? ("--over " + p.backdrop.clip.string()).c_str() : "input",
                     output.writtenDepth(), codecOf(job.target).codec, output.writtenDepth(), ways.empty() ? "" : " (",
                     ways.c_str(), ways.empty() ? "" : ")");
    }
}

// Square pixels for footage whose pixels are not, when asked for.
void drawInSquarePixels(Pipeline& p)
{
    const Clip& clip = p.clip;
    if (!p.job.squarePixels || av_cmp_q(clip.sampleAspect, AVRational{1, 1}) == 0)
        return;
    // A file can claim any pixel shape: the wider picture is held to the
    // same limit as the stored one.
    const std::int64_t wide = displayWidth(clip.width, clip.sampleAspect);
    if (wide * clip.height > p.job.maxPixels)
        throw Failure("--square-pixels: " + p.job.inputName + " would be drawn " + std::to_string(wide) + " x " +
                      std::to_string(clip.height) + " for its pixel aspect " + std::to_string(clip.sampleAspect.num) +
                      ":" + std::to_string(clip.sampleAspect.den) + ", more than " + std::to_string(p.job.maxPixels) +
                      " pixels; raise the limit with --max-pixels");
    p.squarePixels.emplace(clip.width, clip.height, clip.sampleAspect);
}

std::string frameOf(const std::atomic<std::int64_t>& at, const std::string& file)
{
    return "frame " + std::to_string(at.load()) + " of " + file;
}

// Runs a stage; its failure, said with the frame it was at, stops the
// others.
template <class Stage>
void guarded(Pipeline& p, const char* doing, const std::atomic<std::int64_t>& at, const std::string& file, Stage stage)
{
    try {
        stage();
    } catch (...) {
        p.failure.record(explained(std::current_exception(), [&] { return doing + frameOf(at, file); }));
        p.sources.abort();
        p.rendered.abort();
    }
}

// A render that starts inside the clip without a run-up takes a background
// clip and a matte from the same frame on (a picture stands for every
// frame). One that ends before gives its last frame, to hold.
std::optional<Frame> passOver(LayerClip& layer, const Clip& clip)
{
    if (!layer.input || layer.still)
        return std::nullopt;
    for (std::int64_t i = 0; i < clip.firstIndex; ++i, ++layer.frames) {
        checkStop();
        if (!layer.input->skip()) {
            MediaInput again(layer.path, clip.width, clip.height, layer.options);
            std::optional<Frame> last;
            for (std::int64_t j = 0; j < layer.frames; ++j)
                if (std::optional<Frame> next = again.read())
                    last = std::move(next);
            return last;
        }
    }
    return std::nullopt;
}

// Reads the source frames, with the backdrop's and the matte's, into the
// sources queue.
void decodeStage(Pipeline& p)
{
    Clip& clip = p.clip;
    std::optional<Frame> background = passOver(p.backdropClip, clip);
    std::optional<Frame> matte;
    if (p.job.matte)
        if (std::optional<Frame> last = passOver(p.matteClip, clip))
            matte = maskFromMatte(*last, p.matteAlpha);
    for (std::int64_t i = 0; i < p.expected; ++i) {
        p.decoding = clip.firstIndex + i;
        checkStop();
        p.decodeTime.begin();
        std::optional<Frame> source = clip.next();
        // A shorter background clip or matte holds its last frame.
        if (p.backdropClip.input) {
            if (std::optional<Frame> next = p.backdropClip.input->read()) {
                background = std::move(next);
                ++p.backdropClip.frames;
            }
        }
        if (p.matteClip.input) {
            if (std::optional<Frame> next = p.matteClip.input->read()) {
                matte = maskFromMatte(*next, p.matteAlpha);
                ++p.matteClip.frames;
            }
        }
        p.decodeTime.end();
        if (!source)
            break;
        ++p.delivered;
        // The run-up's frames are never shown: they need no background.
        const bool runUp = i < clip.runUp;
        SourceItem item{i, runUp, std::move(*source), background && !runUp ? *background : Frame(),
                        matte ? *matte : Frame()};
        if (!p.sources.push(std::move(item)))
            return;
    }
    p.sources.close();
}

// Renders each source frame through the module and lays it over its
// backdrop, into the rendered queue.
void renderStage(Pipeline& p)
{
    const Clip& clip = p.clip;
    FilterParameters parameters;
    // Where the run-up's frames are drawn, one after another.
    Frame unwritten;
    while (std::optional<SourceItem> item = p.sources.pop()) {
        p.rendering = clip.firstIndex + item->index;
        checkStop();
        p.renderTime.begin();
        const auto index = std::int32_t(clip.firstIndex + item->index);
        // A transition cuts the source itself and follows its own edge; the
        // matte stands in for the source elsewhere.
        bool useMatte = !item->matte.pixels.empty();
        if (useMatte) {
            evaluateAt(index, p.job.track, parameters);
            useMatte = parameters.useTransition == 0;
        }
        Frame& mask = useMatte ? item->matte : item->source;
        // Square pixels: the fire is drawn at the display width and its
        // layer scaled back to the stored one.
        const auto renderFire = [&](Frame& into) {
            if (!p.squarePixels) {
                p.host.render(index, mask, into);
                return;
            }
            Frame wide = p.squarePixels->toDisplay(mask);
            Frame layer(p.squarePixels->displayWidth(), clip.height);
            p.host.render(index, wide, layer);
            into = p.squarePixels->toStored(layer);
        };
        if (item->runUp) {
            if (unwritten.width != clip.width || unwritten.height != clip.height)
                unwritten = Frame(clip.width, clip.height);
            renderFire(unwritten);
            p.renderTime.end();
            if (item->index + 1 == clip.runUp)
                p.runUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.started).count();
            if (!p.rendered.push(RenderedItem{item->index, Frame()}))
                return;
            continue;
        }
        RenderedItem out{item->index, Frame(clip.width, clip.height)};
        renderFire(out.frame);
        out.frame.time = item->source.time;
        out.frame.duration = item->source.duration;
        switch (p.backdrop.kind) {
        case Backdrop::Kind::source:
            composite(out.frame, item->source);
            break;
        case Backdrop::Kind::colour:
            composite(out.frame, p.backdrop.colour);
            break;
        case Backdrop::Kind::clip:
            composite(out.frame, item->background);
            break;
        case Backdrop::Kind::none:
            break;
        }
        p.renderTime.end();
        if (!p.rendered.push(std::move(out)))
            return;
    }
    p.rendered.close();
}

// Writes the rendered frames to the output, counting the run-up's too in
// the progress: they take their time.
void encodeStage(Pipeline& p, MediaOutput& output, Progress& progress, std::int64_t& done)
{
    while (std::optional<RenderedItem> item = p.rendered.pop()) {
        p.encoding = p.clip.firstIndex + item->index;
        checkStop();
        if (item->toWrite()) {
            p.encodeTime.begin();
            output.write(item->frame);
            p.encodeTime.end();
            ++p.written;
        }
        progress.update(++done);
    }
}

// Damage in the input: a render that lost frames is no success unless the
// user accepts what could be read.
void checkDamage(const Pipeline& p)
{
    const Clip& clip = p.clip;
    if (!clip.input || (clip.input->damage().empty() && p.delivered >= p.expected))
        return;
    const std::string report = damageReport(*clip.input, clip.firstIndex, p.delivered, p.expected);
    if (!p.job.ignoreErrors)
        throw Failure(clip.input->path().string() + " is damaged; nothing was written:" + report +
                      "\n  (--ignore-errors writes what could be read)");
    std::fprintf(stderr, "torvik: warning: %s is damaged; writing what could be read:%s\n", clip.input->path().c_str(),
                 report.c_str());
}

// A backdrop clip or matte that ran out before the render did: both are read
// frame for frame with the clip from its first frame on.
void warnShortLayers(const Pipeline& p)
{
    const std::int64_t reached = p.clip.firstIndex + p.delivered;
    const auto warn = [&](const char* option, const LayerClip& layer) {
        if (layer.input && !layer.still && layer.frames < reached)
            std::fprintf(stderr,
                         "torvik: warning: %s %s has %s, fewer than the %s the render reaches; its last frame holds\n",
                         option, layer.path.c_str(), counted(layer.frames, "frame", "frames").c_str(),
                         counted(reached, "frame", "frames").c_str());
    };
    warn("--over", p.backdropClip);
    warn("--matte", p.matteClip);
}

// "wrote out.mp4: 100 frames, 4.000 s, 1280 x 720, 25 fps, with sound"
void printSummary(const Pipeline& p, const MediaOutput& output)
{
    // The rate as written: a clip written at its frames' own times has the
    // one they average to, if they are not evenly spaced.
    const double seconds = output.writtenSeconds();
    char rate[64];
    if (output.variableRate())
        std::snprintf(rate, sizeof rate, "variable rate (%.4g fps on average)",
                      seconds > 0 ? double(p.written) / seconds : 0.0);
    else
        std::snprintf(rate, sizeof rate, "%.4g fps", av_q2d(p.clip.frameRate));
    std::printf("wrote %s: %s, %.3f s, %d x %d, %s%s\n", std::filesystem::absolute(p.job.target.path).c_str(),
                counted(p.written, "frame", "frames").c_str(), seconds, output.encodedWidth(), output.encodedHeight(),
                rate, output.hasAudio() ? ", with sound" : "");
}

void printTiming(const Pipeline& p)
{
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - p.started).count();
    std::fprintf(stderr, "%s in %.2f s (%.1f fps); busy time of each stage:\n",
                 counted(p.written, "frame", "frames").c_str(), wall, wall > 0 ? double(p.written) / wall : 0.0);
    printShare("decode", p.decodeTime.seconds(), wall);
    printShare("render", p.renderTime.seconds(), wall);
    printShare("encode", p.encodeTime.seconds(), wall);
}

} // namespace

std::string counted(std::int64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

void runRenderJob(RenderJob& job)
{
    const Clip& clip = job.clip;
    ModuleHost host(job.module, job.track, job.frameCount, job.followSubject ? renderFollowSubject : 0);
    Pipeline p(job, host);
    openLayers(p);
    MediaOutput output(job.target, clip.width, clip.height, outputOptionsFor(p));
    warnAboutOutput(p, output);

    p.started = std::chrono::steady_clock::now();
    p.expected = clip.runUp + clip.frames;
    const std::string& name = job.inputName;
    const std::string outputName = job.target.path.string();
    StageThreads stages(p.sources, p.rendered);
    stages.start("decoding " + name, [&] { guarded(p, "decoding ", p.decoding, name, [&] { decodeStage(p); }); });
    drawInSquarePixels(p);
    stages.start("rendering " + name, [&] { guarded(p, "rendering ", p.rendering, name, [&] { renderStage(p); }); });
    Progress progress(p.expected, job.progress);
    std::int64_t done = 0;
    guarded(p, "encoding ", p.encoding, outputName, [&] { encodeStage(p, output, progress, done); });
    stages.join();
    progress.finish();
    p.failure.rethrow();
    checkStop();
    if (p.written == 0)
        throw Failure("no frame was rendered");
    checkDamage(p);
    warnShortLayers(p);

    p.encodeTime.begin();
    output.finish();
    p.encodeTime.end();
    if (p.runUpSeconds && !job.quiet)
        std::fprintf(stderr,
                     "torvik: ran the fire up through frames %lld to %lld, rendered but not written, in %.2f s\n",
                     (long long)clip.firstIndex, (long long)(clip.firstIndex + clip.runUp - 1), *p.runUpSeconds);
    progress.completed(done, p.runUpSeconds);
    if (!job.quiet)
        printSummary(p, output);
    if (job.timing)
        printTiming(p);
}

} // namespace torvik::cli
