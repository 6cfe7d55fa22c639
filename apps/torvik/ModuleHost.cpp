#include "ModuleHost.h"

#include "Errors.h"

#include "host/FilterEntry.h"
#include "host/HostRecords.h"

#include <algorithm>
#include <climits>

#include <unistd.h>

namespace torvik::cli {
namespace {

constexpr const char* moduleName = "Fl-KORTorvik.prm";

std::filesystem::path programFolder()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

LoadedModule load(const std::filesystem::path& path)
{
    Result<LoadedModule> loaded = loadModule(path);
    if (!loaded)
        throw Failure(loaded.error());
    return std::move(loaded.value());
}

PixelMap mapOf(Frame& frame)
{
    PixelMap map;
    map.right = frame.width;
    map.bottom = frame.height;
    map.rowBytes = 4 * frame.width;
    map.bitsPerPixel = 32;
    map.pixels = frame.pixels.data();
    return map;
}

} // namespace

std::filesystem::path findModule(const std::optional<std::filesystem::path>& given)
{
    if (given) {
        std::error_code error;
        if (!std::filesystem::exists(*given, error))
            throw Failure(given->string() + ": no such filter module");
        return *given;
    }
    const std::filesystem::path folder = programFolder();
    for (const std::filesystem::path& candidate : {folder / moduleName, folder / "../lib/torvik" / moduleName}) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error))
            return candidate;
    }
    throw Failure(std::string("cannot find the filter module ") + moduleName + " beside " + folder.string() +
                  "; give its path with --module");
}

ModuleHost::ModuleHost(const std::filesystem::path& module, const KeyTrack& track, std::int32_t frameCount)
    : module_(load(module)), settings_(track.bytes.begin(), track.bytes.end()), frameCount_(frameCount)
{
    settingsMaster_ = settings_.data();
}

void ModuleHost::render(std::int32_t frameIndex, Frame& source, Frame& destination)
{
    PixelMap sourceMap = mapOf(source);
    PixelMap destinationMap = mapOf(destination);
    PixelMap* sourcePointer = &sourceMap;
    PixelMap* destinationPointer = &destinationMap;
    HostFrameRecord record;
    record.settingsHandle = &settingsMaster_;
    record.sourceMap = &sourcePointer;
    record.destinationMap = &destinationPointer;
    record.frameIndex = frameIndex;
    record.frameCount = frameCount_;
    HostFrameRecord* recordPointer = &record;
    module_.xFilter(selectorExecute, &recordPointer);
}

} // namespace torvik::cli
