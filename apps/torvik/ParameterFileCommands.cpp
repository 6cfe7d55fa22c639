#include "ParameterFileCommands.h"

#include "Errors.h"
#include "ParameterSettings.h"
#include "Temporaries.h"

#include "effect/ParameterFile.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace torvik::cli {
namespace {

SavedParameters readOrFail(const std::filesystem::path& file)
{
    SavedParameters saved;
    if (const ParameterFileResult result = readParameterFile(file, saved); !result)
        throw Failure(result.detail);
    return saved;
}

// A parameter's value in JSON: colours as "#rrggbb", numbers as numbers
// written as the text listing writes them, and a value that is no number
// (a damaged file's NaN or infinity) as null.
nlohmann::ordered_json jsonValue(const ParameterInfo& row, const FilterParameters& parameters)
{
    const double value = parameterValue(parameters, row);
    switch (row.kind) {
    case ParameterKind::colour:
        return formatValue(row, parameters);
    case ParameterKind::byte:
    case ParameterKind::flag:
        return int(value);
    case ParameterKind::real:
        if (!std::isfinite(value))
            return nullptr;
        return std::strtod(formatValue(row, parameters).c_str(), nullptr);
    }
    return nullptr;
}

nlohmann::ordered_json jsonValues(const FilterParameters& parameters, bool clip)
{
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const ParameterInfo& row : parameterTable())
        if ((row.keying == Keying::clip) == clip)
            values[std::string(row.name)] = jsonValue(row, parameters);
    return values;
}

// The parameters of one kind of keying (clip values, or those of a key) as
// aligned lines.
void listValues(std::ostream& out, const FilterParameters& parameters, bool clip, const char* indent)
{
    for (const ParameterInfo& row : parameterTable()) {
        if ((row.keying == Keying::clip) != clip)
            continue;
        out << indent << row.name << std::string(18 - std::min<std::size_t>(17, row.name.size()), ' ')
            << formatValue(row, parameters) << "\n";
    }
}

// Holds the folder of a parameter file locked against other key commands
// from reading the file until this one has replaced it, so that no update
// is lost. The file itself cannot carry the lock: it is replaced, and a
// waiting run would go on to read the file it had opened before. Hosts that
// write without locking are not held.
class FolderLock {
  public:
    explicit FolderLock(const std::filesystem::path& file)
    {
        const std::filesystem::path folder = file.parent_path().empty() ? "." : file.parent_path();
        descriptor_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A folder this process cannot open is one it cannot write in either;
        // the save that follows says so.
        if (descriptor_ < 0)
            return;
        while (::flock(descriptor_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    int descriptor_ = -1;
};

} // namespace

void printParameterFile(const std::filesystem::path& file, bool json)
{
    const SavedParameters saved = readOrFail(file);
    const KeyTrack& track = saved.track;
    FilterParameters parameters{};
    readKey(track, 0, parameters);
    std::ostringstream out;
    if (json) {
        nlohmann::ordered_json document;
        document["file"] = file.string();
        document["frameCount"] = saved.frameCount;
        document["dialogFrame"] = track.dialogFrame();
        document["clip"] = jsonValues(parameters, true);
        document["keys"] = nlohmann::ordered_json::array();
        for (int slot = 0; slot < track.usedKeys(); ++slot) {
            readKey(track, slot, parameters);
            document["keys"].push_back({{"frame", track.keyFrame(slot)}, {"values", jsonValues(parameters, false)}});
        }
        // A file name is bytes: any that are not UTF-8 become U+FFFD.
        out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    } else {
        out << file.string() << "\n"
            << "  frame count     " << saved.frameCount << "\n"
            << "  dialog frame    " << track.dialogFrame() << "\n"
            << "  keys            " << track.usedKeys() << "\n"
            << "clip values:\n";
        listValues(out, parameters, true, "  ");
        for (int slot = 0; slot < track.usedKeys(); ++slot) {
            readKey(track, slot, parameters);
            out << "key " << slot << " at frame " << track.keyFrame(slot) << ":\n";
            listValues(out, parameters, false, "  ");
        }
    }
    std::cout << out.str();
}

void editParameterFile(const KeyEdit& edit)
{
    std::vector<Assignment> assignments;
    for (const std::string& text : edit.assignments)
        assignments.push_back(parseAssignment(text));

    // A link is written through to its file, beside which the temporary
    // files go.
    const std::filesystem::path file = writtenFile(edit.file);
    const FolderLock lock(file);
    removeParameterFileLeftovers(file);

    KeyTrack track{};
    std::int32_t frameCount = newFileFrameCount;
    std::error_code error;
    const bool exists = std::filesystem::exists(file, error);
    if (exists) {
        const SavedParameters saved = readOrFail(edit.file);
        track = saved.track;
        frameCount = saved.frameCount;
        if (edit.frameCount && *edit.frameCount != frameCount) {
            rescaleTrack(track, frameCount, *edit.frameCount);
            frameCount = *edit.frameCount;
        }
    } else {
        track = makeTrack(defaultParameters());
        frameCount = edit.frameCount.value_or(newFileFrameCount);
    }

    if (edit.remove) {
        if (*edit.remove == 0)
            throw UsageError("--remove 0: the key at frame 0 is permanent");
        if (!hasKey(track, *edit.remove))
            throw Failure(edit.file.string() + ": no key at frame " + std::to_string(*edit.remove));
        removeKey(track, *edit.remove);
    }
    if (!assignments.empty()) {
        if (edit.frame > frameCount)
            throw UsageError("--frame " + std::to_string(edit.frame) + ": beyond the clip's last frame " +
                             std::to_string(frameCount));
        if (track.usedKeys() >= KeyTrack::maxKeys && !hasKey(track, edit.frame) && edit.frame != track.keyFrame(0))
            throw Failure(edit.file.string() + ": it holds " + std::to_string(KeyTrack::maxKeys) +
                          " keys, the most a track can; remove one first");
        FilterParameters parameters{};
        evaluateAt(edit.frame, track, parameters);
        for (const Assignment& assignment : assignments)
            apply(assignment, parameters);
        setKey(track, edit.frame, parameters);
    }

    if (const ParameterFileResult saved = saveParameterFile(file, track, frameCount); !saved)
        throw Failure(saved.detail);
    std::cout << (exists ? "updated " : "created ") << edit.file.string() << ": " << track.usedKeys()
              << (track.usedKeys() == 1 ? " key" : " keys") << ", frame count " << frameCount << "\n";
}

} // namespace torvik::cli
