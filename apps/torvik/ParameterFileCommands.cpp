#include "ParameterFileCommands.h"

#include "Errors.h"
#include "ParameterSettings.h"

#include "effect/ParameterFile.h"

#include <cstdio>
#include <iostream>
#include <sstream>

namespace torvik::cli {
namespace {

SavedParameters readOrFail(const std::filesystem::path& file)
{
    SavedParameters saved;
    if (const ParameterFileResult result = readParameterFile(file, saved); !result)
        throw Failure(result.detail);
    return saved;
}

std::string jsonString(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string jsonValue(const ParameterInfo& row, const FilterParameters& parameters)
{
    if (row.kind == ParameterKind::colour)
        return jsonString(formatValue(row, parameters));
    if (row.kind == ParameterKind::byte && !valueNames(row).empty())
        return std::to_string(int(parameterValue(parameters, row)));
    return formatValue(row, parameters);
}

// The parameters of one kind of keying (clip values, or those of a key) as
// JSON members or as aligned lines.
void listValues(std::ostream& out, const FilterParameters& parameters, bool clip, bool json, const char* indent)
{
    bool first = true;
    for (const ParameterInfo& row : parameterTable()) {
        if ((row.keying == Keying::clip) != clip)
            continue;
        if (json)
            out << (first ? "" : ",") << "\n" << indent << jsonString(row.name) << ": " << jsonValue(row, parameters);
        else
            out << indent << row.name << std::string(18 - std::min<std::size_t>(17, row.name.size()), ' ')
                << formatValue(row, parameters) << "\n";
        first = false;
    }
}

} // namespace

void printParameterFile(const std::filesystem::path& file, bool json)
{
    const SavedParameters saved = readOrFail(file);
    const KeyTrack& track = saved.track;
    FilterParameters parameters{};
    readKey(track, 0, parameters);
    std::ostringstream out;
    if (json) {
        out << "{\n  \"file\": " << jsonString(file.string()) << ",\n  \"frameCount\": " << saved.frameCount
            << ",\n  \"dialogFrame\": " << track.dialogFrame() << ",\n  \"clip\": {";
        listValues(out, parameters, true, true, "    ");
        out << "\n  },\n  \"keys\": [";
        for (int slot = 0; slot < track.usedKeys(); ++slot) {
            readKey(track, slot, parameters);
            out << (slot == 0 ? "" : ",") << "\n    {\n      \"frame\": " << track.keyFrame(slot)
                << ",\n      \"values\": {";
            listValues(out, parameters, false, true, "        ");
            out << "\n      }\n    }";
        }
        out << "\n  ]\n}\n";
    } else {
        out << file.string() << "\n"
            << "  frame count     " << saved.frameCount << "\n"
            << "  dialog frame    " << track.dialogFrame() << "\n"
            << "  keys            " << track.usedKeys() << "\n"
            << "clip values:\n";
        listValues(out, parameters, true, false, "  ");
        for (int slot = 0; slot < track.usedKeys(); ++slot) {
            readKey(track, slot, parameters);
            out << "key " << slot << " at frame " << track.keyFrame(slot) << ":\n";
            listValues(out, parameters, false, false, "  ");
        }
    }
    std::cout << out.str();
}

void editParameterFile(const KeyEdit& edit)
{
    std::vector<Assignment> assignments;
    for (const std::string& text : edit.assignments)
        assignments.push_back(parseAssignment(text));

    KeyTrack track{};
    std::int32_t frameCount = newFileFrameCount;
    std::error_code error;
    const bool exists = std::filesystem::exists(edit.file, error);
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

    if (const ParameterFileResult saved = saveParameterFile(edit.file, track, frameCount); !saved)
        throw Failure(saved.detail);
    std::cout << (exists ? "updated " : "created ") << edit.file.string() << ": " << track.usedKeys()
              << (track.usedKeys() == 1 ? " key" : " keys") << ", frame count " << frameCount << "\n";
}

} // namespace torvik::cli
