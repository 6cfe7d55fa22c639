#pragma once

// What the editors read to present the plug-in, written by the build from
// the parameter list: Kdenlive's effect description, and the parameter data
// of Shotcut's filter panel.

#include <span>
#include <string>

namespace torvik::frei0r {

// frei0r_torvik.xml for Kdenlive's effects folder, offering the presets of
// the "Velmora" folder by name.
std::string kdenliveEffect(std::span<const std::string> presetNames);

// torvik.js beside the Shotcut panel's ui.qml: every row's label, range,
// default (as the plug-in's 0..1 value) and value names, the presets' names
// and the folder they are installed in.
std::string shotcutParameters(std::span<const std::string> presetNames, const std::string& presetFolder);

} // namespace torvik::frei0r
