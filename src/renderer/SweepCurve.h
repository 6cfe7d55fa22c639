#pragma once

// The wavy edge that every transition moves across the picture. The cut-out,
// the flame sources on the edge and the birth places of particles all
// evaluate these two functions, so the fire burns exactly where the picture
// is cut.

namespace torvik {

// The position across a straight sweep at coordinate i along the edge (a
// column, or a row for kinds 2 and 6), progress x (0 to 1) and extent w × h.
// Returns a row (a column for kinds 2 and 6), −1 when the edge lies before
// the area, −2 when beyond it, and 0 for a kind outside 0 to 7.
int sweepPosition(int i, float x, int w, int h, int kind);

// The radius factor of the round transitions at an angle in radians and a
// progress p: a circle with shallow lobes.
float wobble(float angle, float p);

} // namespace torvik
