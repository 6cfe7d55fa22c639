// torvik-obs.so, the OBS Studio module: registers the fire filter and the
// burn transition.

#include "BurnTransition.h"
#include "FireFilter.h"
#include "ModuleText.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()
OBS_MODULE_USE_DEFAULT_LOCALE("torvik-obs", "en-US")

namespace {

// The module's locale, where OBS loaded it; the English otherwise.
const char* lookUp(const char* key, const char*)
{
    const char* found = nullptr;
    return obs_module_get_string(key, &found) ? found : nullptr;
}

} // namespace

MODULE_EXPORT const char* obs_module_name(void) { return "Torvik"; }

MODULE_EXPORT const char* obs_module_description(void)
{
    return "Torvik Fire: animated fire over any source, a simulation that grows from frame to frame; Torvik Burn: "
           "a scene transition that burns one scene into the next";
}

bool obs_module_load(void)
{
    torvik::obs::setTextLookup(lookUp);
    obs_register_source(&torvik::obs::fireFilterInfo());
    obs_register_source(&torvik::obs::burnTransitionInfo());
    return true;
}
