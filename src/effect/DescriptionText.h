#pragma once

// Text for the descriptions the editors read (Kdenlive's effect XML and
// Shotcut's panels, for the frei0r plug-in and for the MLT service alike).

#include <string>
#include <string_view>

namespace torvik {

// Text made safe inside an XML element or a double-quoted attribute.
std::string xmlEscaped(std::string_view text);

// Text as a double-quoted string of QML or JavaScript.
std::string quotedString(std::string_view text);

// The shortest text that reads back as the same double.
std::string shortestNumber(double value);

} // namespace torvik
