#pragma once

// The names of the temporaries written beside a file, made and recognised
// here alone, so that a later run removes exactly what an earlier one left
// and nothing else:
//
//   NAME.tmp-PID-N            a parameter file NAME being written
//   .NAME.torvik-PID[-N]KIND  a render's output NAME being written, KIND
//                             one of the suffixes below
//
// PID is the process that made the name, written as std::to_string writes
// it, so that a later run can tell a leftover of a run that is gone from
// the work of a run still going; N tells apart the names one process makes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace torvik {

// The kinds of a render's temporaries, by the end of their names.
inline constexpr std::string_view partSuffix = ".part";     // a video, GIF or PNG being written
inline constexpr std::string_view spoolSuffix = ".spool";   // a GIF's frames waiting for their palette
inline constexpr std::string_view framesSuffix = ".frames"; // the folder of a sequence's frames

// What a temporary's name says.
struct TemporaryName {
    pid_t process = 0;
    // One of the suffixes above; empty for a parameter file's.
    std::string_view suffix;
};

// The temporary `file` is written through by `process`, the `counter`th it
// makes.
std::filesystem::path parameterFileTemporary(const std::filesystem::path& file, pid_t process, unsigned counter);

// Whether `name`, in the folder of `file`, is a temporary of `file`.
std::optional<TemporaryName> parameterFileTemporaryOf(const std::filesystem::path& file, std::string_view name);

// The start of the name of a render's temporaries beside `output`:
// ".NAME", cut short where a long name would take the whole with its tail
// (".torvik-PID-N.frames" at the longest) past the file-name limit. It does
// not depend on the process, so a later run finds every leftover by it.
std::string renderTemporaryStem(const std::filesystem::path& output);

// The name (without folder) of a temporary of `output` of the given kind,
// made by `process`; `attempt` counts the names tried after a clash, the
// first (0) carrying no counter.
std::string renderTemporaryName(const std::filesystem::path& output, pid_t process, int attempt,
                                std::string_view suffix);

// Whether `name`, in the folder of `output`, is one of its temporaries.
std::optional<TemporaryName> renderTemporaryOf(const std::filesystem::path& output, std::string_view name);

} // namespace torvik
