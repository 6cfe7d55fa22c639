#pragma once

// Temporary files of runs that ended without removing them (killed, or cut
// off by a lost terminal). Their names hold the process id of the run that
// made them, so a later run can tell a leftover from the work of a run still
// going: the next run on the same output or parameter file removes those of
// processes that are gone. Only names made exactly as the writers make them
// are ever touched.

#include <filesystem>
#include <string>
#include <vector>

namespace torvik::cli {

// The start of the name of a render's temporaries beside `output`:
// ".NAME", cut short where a long name would take the whole with its tail
// (".torvik-PID.frames" at the longest) past the file-name limit. It does
// not depend on the process, so a later run finds every leftover by it.
std::string renderTemporaryStem(const std::filesystem::path& output);

// Beside a render's output (the first file of a frame pattern): the hidden
// ".NAME.torvik-PID.part" file and ".NAME.torvik-PID.frames" folder that a
// render writes until it is complete. Returns what was removed.
std::vector<std::filesystem::path> removeRenderLeftovers(const std::filesystem::path& output);

// Beside a parameter file: the "NAME.tmp-PID-N" files it is written
// through. Returns what was removed.
std::vector<std::filesystem::path> removeParameterFileLeftovers(const std::filesystem::path& file);

} // namespace torvik::cli
