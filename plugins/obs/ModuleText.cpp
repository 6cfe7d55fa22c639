/*
 * Routes every text through one atomically installed lookup, falling back on the English when none
 * is set or it finds nothing.
 */
#include "ModuleText.h"

#include <atomic>

namespace torvik::obs {
namespace {

std::atomic<TextLookup> installedLookup = nullptr;

void fill(std::string& text, const std::string& place, const std::string& value)
{
    // Only the first occurrence is replaced; a text with "%1" twice keeps the second.
    if (const auto at = text.find(place); at != std::string::npos)
        text.replace(at, place.size(), value);
}

} // namespace

void setTextLookup(TextLookup lookup) { installedLookup = lookup; }

const char* text(const char* key, const char* english)
{
    // Loads the pointer once, so the test and the call use the same lookup.
    const TextLookup lookup = installedLookup;
    const char* found = lookup != nullptr ? lookup(key, english) : nullptr;
    return found != nullptr ? found : english;
}

std::string text(const std::string& key, const char* english) { return text(key.c_str(), english); }

std::string text(const std::string& key, const char* english, const std::string& first, const std::string& second)
{
    std::string filled = text(key, english);
    fill(filled, "%1", first);
    fill(filled, "%2", second);
    return filled;
}

} // namespace torvik::obs
