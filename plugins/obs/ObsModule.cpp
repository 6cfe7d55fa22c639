// torvik-obs.so, the OBS Studio module: registers the fire filter and the
// burn transition.

#include "BurnTransition.h"
#include "FireFilter.h"

#include <obs-module.h>

OBS_DECLARE_MODULE()

MODULE_EXPORT const char* obs_module_name(void) { return "Torvik"; }

MODULE_EXPORT const char* obs_module_description(void)
{
    return "Torvik Fire: animated fire over any source, a simulation that grows from frame to frame; Torvik Burn: "
           "a scene transition that burns one scene into the next";
}

bool obs_module_load(void)
{
    obs_register_source(&torvik::obs::fireFilterInfo());
    obs_register_source(&torvik::obs::burnTransitionInfo());
    return true;
}
