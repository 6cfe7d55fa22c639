#pragma once

// The demo's title picture, painted in code: the product's name in bright
// block letters on a night-blue ground, so that the fire has something to
// burn on without any file.

#include "Frame.h"

#include "effect/KeyTrack.h"

namespace torvik::cli {

Frame paintTitlePicture(int width, int height);

// The demo's settings: a burning title with sparks and a glow.
KeyTrack demoTrack();

} // namespace torvik::cli
