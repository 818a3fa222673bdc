// The frame loop's frame: EngineControl runs one frame of the engine in the current engine mode
// (bit 1 the GUI pass, bit 2 the world view, bit 4 the game running); EngineRenderFrame draws it.
// After a level starts, and after every release of level data, an eight-step warm-up prefetches
// what the camera will see before the game runs freely.
#pragma once

class SimpleFrame;

// 0, or the non-zero result of EngineRenderFrame or of presenting the frame.
int EngineControl();
// 0, or -12 when the renderer cannot begin a frame.
int EngineRenderFrame();
void EngineUpdateCamera(const SimpleFrame& frame);

#include "Engine/Core/EngineFlags.h"  // g_iFrameCounter

// The warm-up prefetches objects within this distance of the camera (world units, squared).
constexpr float kWarmUpPrefetchRadiusSquared = 104857600.0f;
