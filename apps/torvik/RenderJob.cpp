#include "RenderJob.h"

#include "Errors.h"
#include "FrameQueue.h"
#include "MediaInput.h"
#include "MediaOutput.h"
#include "ModuleHost.h"
#include "Progress.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <thread>

namespace torvik::cli {
namespace {

std::atomic<bool> stopRequested{false};

struct SourceItem {
    std::int64_t index = 0;
    Frame source;
    Frame background;
};

struct RenderedItem {
    std::int64_t index = 0;
    Frame frame;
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

void checkStop()
{
    if (stopRequested.load())
        throw Failure("interrupted");
}

void printShare(const char* stage, double seconds, double wall)
{
    std::fprintf(stderr, "  %-7s %8.2f s  %5.1f %% of the wall time\n", stage, seconds,
                 wall > 0 ? 100.0 * seconds / wall : 0.0);
}

} // namespace

void requestStop() { stopRequested.store(true); }

void runRenderJob(RenderJob& job)
{
    Clip& clip = job.clip;
    ModuleHost host(job.module, job.track, job.frameCount);
    std::optional<MediaInput> backdropClip;
    if (job.backdrop.kind == Backdrop::Kind::clip)
        backdropClip.emplace(job.backdrop.clip, clip.width, clip.height);
    // Outputs without alpha show the fire over black unless told otherwise.
    Backdrop backdrop = job.backdrop;
    if (backdrop.kind == Backdrop::Kind::none && !keepsAlpha(job.target.kind))
        backdrop = {Backdrop::Kind::colour, {0, 0, 0, 255}, {}};
    MediaOutput output(job.target, clip.width, clip.height, clip.frameRate, job.overwrite);

    FrameQueue<SourceItem> sources(3);
    FrameQueue<RenderedItem> rendered(3);
    FirstFailure failure;
    BusyTime decodeTime, renderTime, encodeTime;
    const auto started = std::chrono::steady_clock::now();
    std::int64_t written = 0;

    std::thread decoder([&] {
        try {
            std::optional<Frame> background;
            for (std::int64_t i = 0; i < clip.frames; ++i) {
                checkStop();
                decodeTime.begin();
                std::optional<Frame> source = clip.next();
                if (backdropClip) {
                    // A shorter background clip holds its last frame.
                    if (std::optional<Frame> next = backdropClip->read())
                        background = std::move(next);
                }
                decodeTime.end();
                if (!source)
                    break;
                SourceItem item{i, std::move(*source), background ? *background : Frame()};
                if (!sources.push(std::move(item)))
                    return;
            }
            sources.close();
        } catch (...) {
            failure.record(std::current_exception());
            sources.abort();
            rendered.abort();
        }
    });

    std::thread renderer([&] {
        try {
            while (std::optional<SourceItem> item = sources.pop()) {
                checkStop();
                renderTime.begin();
                RenderedItem out{item->index, Frame(clip.width, clip.height)};
                host.render(std::int32_t(item->index), item->source, out.frame);
                switch (backdrop.kind) {
                case Backdrop::Kind::source:
                    composite(out.frame, item->source);
                    break;
                case Backdrop::Kind::colour:
                    composite(out.frame, backdrop.colour);
                    break;
                case Backdrop::Kind::clip:
                    composite(out.frame, item->background);
                    break;
                case Backdrop::Kind::none:
                    break;
                }
                renderTime.end();
                if (!rendered.push(std::move(out)))
                    return;
            }
            rendered.close();
        } catch (...) {
            failure.record(std::current_exception());
            sources.abort();
            rendered.abort();
        }
    });

    Progress progress(clip.frames, !job.quiet);
    try {
        while (std::optional<RenderedItem> item = rendered.pop()) {
            checkStop();
            encodeTime.begin();
            output.write(item->frame);
            encodeTime.end();
            progress.update(++written);
        }
    } catch (...) {
        failure.record(std::current_exception());
        sources.abort();
        rendered.abort();
    }
    decoder.join();
    renderer.join();
    progress.finish();
    failure.rethrow();
    checkStop();
    if (written == 0)
        throw Failure("no frame was rendered");
    encodeTime.begin();
    output.finish();
    encodeTime.end();

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!job.quiet)
        std::printf("wrote %s: %lld frames, %d x %d, %.3g fps\n", std::filesystem::absolute(job.target.path).c_str(),
                    (long long)written, clip.width, clip.height, av_q2d(clip.frameRate));
    if (job.timing) {
        std::fprintf(stderr, "%lld frames in %.2f s (%.1f fps); busy time of each stage:\n", (long long)written, wall,
                     wall > 0 ? double(written) / wall : 0.0);
        printShare("decode", decodeTime.seconds(), wall);
        printShare("render", renderTime.seconds(), wall);
        printShare("encode", encodeTime.seconds(), wall);
    }
}

} // namespace torvik::cli
