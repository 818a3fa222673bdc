// The shadow system's distances, which the game state sets from the level and the shadow system
// reads (world units), and its fade and vertical offset.
#pragma once

extern float rFullShadowDist;
extern float rMinShadowDist;
extern float rMaxShadowDist;
extern int iFadeDistance;
extern int iVertShadowOffset;
