#pragma once

// What the editors read to present the plug-in, written by the build from
// the parameter list: Kdenlive's effect description, and the parameter data
// of Shotcut's filter panel.

#include <string>

namespace torvik::frei0r {

// frei0r_torvik.xml for Kdenlive's effects folder.
std::string kdenliveEffect();

// torvik.js beside the Shotcut panel's ui.qml: every row's label, range,
// default (as the plug-in's 0..1 value) and value names.
std::string shotcutParameters();

} // namespace torvik::frei0r
