/*
 * Builds three kinds of description text: XML with &, <, > and the double quote turned into
 * entities, a double-quoted script string with each quote and backslash escaped by a backslash,
 * and the shortest decimal text of a double.
 */
#include "effect/DescriptionText.h"

#include <charconv>

namespace torvik {

std::string xmlEscaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string quotedString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string shortestNumber(double value)
{
    char text[32];
    // With no format given, to_chars writes the shortest round-trip form, ending at result.ptr.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace torvik
