#pragma once

// The filter module's exported functions, as a host finds them with dlsym.

#include "host/HostRecords.h"
#include "host/HostServices.h"

#include <cstdint>

namespace torvik {

// Selectors of xFilter; every other selector is ignored.
constexpr std::int16_t selectorExecute = 0; // render one frame
constexpr std::int16_t selectorSetup = 1;   // the settings dialog

// xFilter(selector, record): record is the handle of the frame record. The
// result is 0 for every selector: nothing is reported to the host.
using XFilterFunction = std::int32_t (*)(std::int16_t selector, HostFrameRecord** record);
constexpr const char* xFilterName = "xFilter";

// xSetHostServices(services): the host's library calls, copied by the
// module; null returns to the module's own defaults. A host may call it at
// any time between xFilter calls, typically once after loading.
using XSetHostServicesFunction = void (*)(const HostServices* services);
constexpr const char* xSetHostServicesName = "xSetHostServices";

} // namespace torvik
