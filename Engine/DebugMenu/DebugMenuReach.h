// What the developer tools reach in other subsystems, gathered in one place: the engine settings,
// the display, the game library's developer commands, the landscape's splat figures, the camera
// and the renderer's texture figures.
#pragma once

#include "Engine/Math/VECTOR3D.h"

class QFLHandler;
class SimpleFrame;

namespace debugmenu {

int ShadowSetting();
void SetShadowSetting(int setting);
void SetDeveloperFlagBit0(bool on);
void ScreenShot(char* name);
// True when the development host's folder holds a file of that name.
bool HostFileExists(const char* name);
void SetGreyScale(bool on);
// Hands a developer command ("fly", "tele 1 2 3") to the game library.
void SendDeveloperCommand(const char* text);
// Ends the frame loop.
void Quit();
void ResetAllModelLighting();
// The landscape's splat cache size, in bytes.
int& SplatMemoryLimit();
bool SplatsBuiltThisFrame();
VECTOR3D CameraPosition();
// The renderer's texture figures of the current frame: bytes uploaded, in KB, and KB used.
int TextureDownloadKB();
int TexturesUsedKB();
// The game library handler; null before it is set up.
QFLHandler* QFL();
// The display runs in text-console mode (the "dedicated" command line).
bool TextConsoleMode();

// Engine mode bit 2: the world view is shown; bit 4: the game runs.
bool WorldViewShown();
bool GameRunning();
// Makes the frame the camera, renders a whole frame and, when asked, presents it.
void RenderFrameFrom(const SimpleFrame& camera, bool present);
// The frame loop hands its drawing of a frame from a camera to the developer tools here, since
// they may not reach the frame loop itself.
using FrameRenderer = void (*)(const SimpleFrame& camera);
void SetFrameRenderer(FrameRenderer renderer);
// The cache analysis's loading pass: the rendering test from the camera with no turn of its own.
void CacheTestLoadingPass();

// The object the update-function test runs: the first object linked from the camera object.
struct UpdateTarget {
    bool valid;
    void* object;
};
UpdateTarget FindUpdateTarget();
void RunUpdateOnce(const UpdateTarget& target);

}  // namespace debugmenu
