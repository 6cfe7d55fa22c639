#pragma once

// The texts the module shows in OBS, in the user's language: each has a key
// in the module's locale files (data/locale/en-US.ini and any beside it) and
// the English it falls back on where the module's locale is not loaded (in
// the tests, and for a key a translation lacks).

#include <string>

namespace torvik::obs {

// What the module's locale gives for a key, or english; a plain function, as
// OBS's own lookup is, so that a host can name it before any text is made.
using TextLookup = const char* (*)(const char* key, const char* english);

// The lookup every text goes through from now on; none shows the English.
void setTextLookup(TextLookup lookup);

// The text for a key: the locale's (valid while the module is loaded) or
// english itself.
const char* text(const char* key, const char* english);
std::string text(const std::string& key, const char* english);

// A text with its numbered places ("%1", "%2") filled in.
std::string text(const std::string& key, const char* english, const std::string& first, const std::string& second = {});

} // namespace torvik::obs
