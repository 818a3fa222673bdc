// Overlay: the fixed order in which the game draws over the world view each frame, after the world
// and before the GUI: the pending-pause icon, the lens flares, the worn item's full-screen effects
// and the lens filter.
#pragma once

class HUDTexture;

class Overlay {
public:
    void DrawAll();
    void DrawLensFlares();
    void DrawLensFilter();
};

extern Overlay g_overlay;
// The icon that blinks while a pause waits for its data, made when a level starts.
extern HUDTexture* g_pHUDBlinky;
