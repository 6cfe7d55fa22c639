#pragma once

// "Torvik Fire", the OBS video filter. One registration serves every
// source, and the fire burns on a thread of the filter's own: an
// asynchronous source (media, camera) hands the filter its CPU frames, each
// of which takes the previous one's picture, burnt meanwhile; any other
// source is rendered to a texture, read back, burnt and uploaded two frames
// later, so that the render thread never waits on the effect.

#include <obs.h>

namespace torvik::obs {

inline constexpr const char* fireFilterId = "torvik_fire_filter";

// The filter's description, for obs_register_source.
const obs_source_info& fireFilterInfo();

// The settings' names beside the parameter table's rows.
inline constexpr const char* paramsFileKey = "paramsFile";
inline constexpr const char* loopLengthKey = "loopLength";
inline constexpr const char* overPictureKey = "overPicture";
inline constexpr const char* restartKey = "restart";

} // namespace torvik::obs
