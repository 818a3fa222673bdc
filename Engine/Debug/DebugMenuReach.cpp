#include "Engine/Debug/DebugMenuReach.h"

namespace debugmenu {
namespace {
int s_iShadowSetting = 2;
int s_iSplatMemoryLimit = 0;
}  // namespace

int ShadowSetting() { return s_iShadowSetting; }
void SetShadowSetting(int setting) { s_iShadowSetting = setting; }
void SetDeveloperFlagBit0(bool) {}
void ScreenShot(char*) {}
void SetGreyScale(bool) {}
void SendDeveloperCommand(const char*) {}
void Quit() {}
void ResetAllModelLighting() {}
int& SplatMemoryLimit() { return s_iSplatMemoryLimit; }
bool SplatsBuiltThisFrame() { return false; }
VECTOR3D CameraPosition() { return VECTOR3D(0.0f, 0.0f, 0.0f); }
int TextureDownloadKB() { return 0; }
int TexturesUsedKB() { return 0; }
QFLHandler* QFL() { return nullptr; }
bool TextConsoleMode() { return false; }
bool WorldViewShown() { return false; }
bool GameRunning() { return false; }
void RenderFrameFrom(const SimpleFrame&, bool) {}
void CacheTestLoadingPass() {}
UpdateTarget FindUpdateTarget() { return UpdateTarget{false, nullptr}; }
void RunUpdateOnce(const UpdateTarget&) {}

}  // namespace debugmenu
