/*
 * Finds the filter module's file and then acts as the module's host. The constructor copies any
 * saved track into a settings block, fills a HostServices table with static callbacks whose
 * context is this object, and hands the table to the module. setup and render each build a record
 * around the settings handle and call xFilter with a selector. The module answers through
 * setupEnded and frameEnded, which store into fields reset to -1 just before each call. newHandle
 * lets the module replace the settings block, and settings() reads it back.
 */
#include "ModuleHost.h"

#include "Errors.h"

#include "host/FilterEntry.h"
#include "host/FrameRecord.h"
#include "host/HostRecords.h"

#include <algorithm>
#include <climits>
#include <string>

#include <unistd.h>

// The way from the installed program's folder to the installed module's,
// such as "../lib/torvik".
#ifndef TORVIK_MODULE_FROM_PROGRAM
#define TORVIK_MODULE_FROM_PROGRAM "../lib/torvik"
#endif

namespace torvik::cli {
namespace {

constexpr const char* moduleName = "Fl-KORTorvik.prm";

std::filesystem::path programFolder()
{
    std::error_code error;
    // On error the folder is empty, so the candidates below become names relative to the working
    // folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

LoadedModule load(const std::filesystem::path& path)
{
    // Turning the error into a Failure here makes the constructor's member initialiser throw
    // before any other member is set up.
    Result<LoadedModule> loaded = loadModule(path);
    if (!loaded)
        throw Failure(loaded.error());
    return std::move(loaded.value());
}

} // namespace

std::filesystem::path findModule(const std::optional<std::filesystem::path>& given)
{
    if (given) {
        std::error_code error;
        // With an error_code, a path that cannot be examined gets an unknown status rather than
        // throwing, so it is reported as no such module too.
        const std::filesystem::file_status status = std::filesystem::status(*given, error);
        if (!std::filesystem::exists(status))
            throw Failure(given->string() + ": no such filter module");
        // Loading a pipe or a device would wait for ever.
        if (!std::filesystem::is_regular_file(status))
            throw Failure(given->string() + ": not a regular file; --module takes the filter module's file");
        return *given;
    }
    const std::filesystem::path folder = programFolder();
    // The copy beside the program is tried first, and the first that exists wins; an error while
    // checking counts as absent.
    for (const std::filesystem::path& candidate :
         {folder / moduleName, folder / TORVIK_MODULE_FROM_PROGRAM / moduleName}) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error))
            return candidate;
    }
    // The second folder is shown normalised, so "/opt/x/bin" with "../lib/torvik" prints as
    // "/opt/x/lib/torvik".
    throw Failure(std::string("cannot find the filter module ") + moduleName + " in " + folder.string() + " or " +
                  (folder / TORVIK_MODULE_FROM_PROGRAM).lexically_normal().string() + "; give its path with --module");
}

ModuleHost::ModuleHost(const std::filesystem::path& module, const std::optional<KeyTrack>& track,
                       std::int32_t frameCount, std::uint32_t renderOptions)
    : module_(load(module)), frameCount_(frameCount), renderOptions_(renderOptions)
{
    if (track) {
        settings_.assign(track->bytes.begin(), track->bytes.end());
        // settingsMaster_ points into settings_, so whatever reallocates settings_ must refresh
        // it, as newHandle does; a null master means no handle exists yet.
        settingsMaster_ = settings_.data();
    }
    services_.structSize = sizeof(HostServices);
    services_.context = this;
    services_.hostNewHandle = &ModuleHost::newHandle;
    services_.setupEnded = &ModuleHost::setupEnded;
    services_.frameEnded = &ModuleHost::frameEnded;
    services_.renderOptions = &ModuleHost::renderOptions;
    // The module keeps a pointer to services_, a member, which is why the host cannot be copied.
    module_.setHostServices(&services_);
}

// The module must not call back into a host that is gone.
ModuleHost::~ModuleHost() { module_.setHostServices(nullptr); }

std::uint8_t** ModuleHost::newHandle(void* context, std::int32_t size)
{
    // The host keeps one settings block for the clip.
    auto* host = static_cast<ModuleHost*>(context);
    try {
        // A negative size gives an empty block, and a failed allocation returns null instead of
        // letting an exception reach the module.
        host->settings_.assign(std::size_t(std::max(size, 0)), 0);
    } catch (...) {
        return nullptr;
    }
    host->settingsMaster_ = host->settings_.data();
    // The handle is the member's address, so it stays valid for the host's lifetime even when the
    // block is replaced.
    return &host->settingsMaster_;
}

void ModuleHost::setupEnded(void* context, std::int32_t endCode)
{
    static_cast<ModuleHost*>(context)->endCode_ = endCode;
}

void ModuleHost::frameEnded(void* context, std::int32_t outcome)
{
    static_cast<ModuleHost*>(context)->frameOutcome_ = outcome;
}

std::uint32_t ModuleHost::renderOptions(void* context) { return static_cast<ModuleHost*>(context)->renderOptions_; }

int ModuleHost::setup(GetSourceFrame getSourceFrame, void* data)
{
    HostFrameRecord record;
    record.settingsHandle = settingsMaster_ != nullptr ? &settingsMaster_ : nullptr;
    record.frameCount = frameCount_;
    record.getSourceFrame = getSourceFrame;
    record.callbackData = data;
    HostFrameRecord* recordPointer = &record;
    // A dialog that never calls setupEnded leaves -1, the could-not-be-shown code.
    endCode_ = -1;
    module_.xFilter(selectorSetup, &recordPointer);
    return endCode_;
}

std::optional<KeyTrack> ModuleHost::settings() const
{
    // Only a block of exactly the track's size is read back; a handle the module made at another
    // size gives nothing.
    if (settingsMaster_ == nullptr || settings_.size() != KeyTrack::size)
        return std::nullopt;
    KeyTrack track;
    std::copy(settings_.begin(), settings_.end(), track.bytes.begin());
    return track;
}

void ModuleHost::render(std::int32_t frameIndex, Frame& source, Frame& destination)
{
    FrameRecord frame;
    frame.setSource(source.width, source.height, source.pixels.data());
    // The record borrows both frames' pixel buffers, so the frames must not be resized during the
    // call.
    frame.setDestination(destination.width, destination.height, destination.pixels.data());
    frame.record.settingsHandle = settingsMaster_ != nullptr ? &settingsMaster_ : nullptr;
    frame.record.frameIndex = frameIndex;
    frame.record.frameCount = frameCount_;
    // -1 is taken as success along with 0, so a module that never reports a frame outcome does not
    // fail.
    frameOutcome_ = -1;
    module_.xFilter(selectorExecute, &frame.recordHandle);
    // The module leaves a frame it could not render untouched; writing it
    // would pass an empty frame off as the effect.
    switch (frameOutcome_) {
    case -1:
    case 0:
        return;
    case 2:
        throw Failure("frame " + std::to_string(frameIndex) + " (" + std::to_string(destination.width) + " x " +
                      std::to_string(destination.height) +
                      ") could not be rendered: the filter module ran out of memory");
    default:
        throw Failure("frame " + std::to_string(frameIndex) + " (" + std::to_string(destination.width) + " x " +
                      std::to_string(destination.height) + ") could not be rendered by the filter module");
    }
}

} // namespace torvik::cli
