#include "Engine/DebugMenu/DebugMenuReach.h"

#include <cstdio>

#include "ConsoleSdk/Deci2/HostFiles.h"
#include "Engine/Core/EngineFlags.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/QFLObject.h"
#include "Include/Timer.h"

namespace debugmenu {

int ShadowSetting() { return g_Settings.graphics.iShadowSetting; }
void SetShadowSetting(int setting) { g_Settings.graphics.iShadowSetting = setting; }

void SetDeveloperFlagBit0(bool on) {
    if (on)
        g_Settings.dev.dwFlags |= 1u;
    else
        g_Settings.dev.dwFlags &= ~1u;
}

void ScreenShot(char* name) {
    if (g_pDisplay) g_pDisplay->ScreenShot(name);
}

bool HostFileExists(const char* name) {
    char path[300];
    std::snprintf(path, sizeof path, "host:%s", name);
    const int fd = sceOpen(path, SCE_RDONLY);
    if (fd < 0) return false;
    sceClose(fd);
    return true;
}

void SetGreyScale(bool on) {
    if (g_pDisplay) g_pDisplay->SetGreyScale(on);
}

void SendDeveloperCommand(const char* text) {
    if (pQFL) pQFL->HandleCheatCode(text);
}

void Quit() { g_fEngineRunning = 0; }

void ResetAllModelLighting() {
    int index = 0;
    while (Object* object = g_ObjectManager.GetNextObjectInLevel(index)) object->ResetModelLighting();
}

int& SplatMemoryLimit() { return LandSplatChunk::sm_iMaxSplatMemoryUse; }
bool SplatsBuiltThisFrame() { return Layer::sm_fSplatsBuiltThisFrame != 0; }

VECTOR3D CameraPosition() {
    const Object* camera = g_ObjectManager.GetOverrideCameraObject();
    if (!camera) camera = g_ObjectManager.GetCameraObject();
    return camera ? camera->GetPosition() : VECTOR3D(0.0f, 0.0f, 0.0f);
}

int TextureDownloadKB() {
    return g_pRender ? static_cast<int>(g_pRender->SizeOfTextureDownloads() / 1024) : 0;
}
int TexturesUsedKB() { return g_pRender ? static_cast<int>(g_pRender->TotalTexturesUsedInKBs()) : 0; }

QFLHandler* QFL() { return &g_QFLHandler; }
bool TextConsoleMode() { return g_fInitEnableConsoleMode != 0; }

bool WorldViewShown() { return (iEngineMode & 2) != 0; }
bool GameRunning() { return (iEngineMode & 4) != 0; }

namespace {
FrameRenderer s_pFrameRenderer = nullptr;
}  // namespace

void SetFrameRenderer(FrameRenderer renderer) { s_pFrameRenderer = renderer; }

void RenderFrameFrom(const SimpleFrame& camera, bool present) {
    if (s_pFrameRenderer) s_pFrameRenderer(camera);
    if (present && g_pDisplay) g_pDisplay->UpdateFrame();
}

UpdateTarget FindUpdateTarget() {
    Object* camera = g_ObjectManager.GetCameraObject();
    if (!camera || camera->GetLinks().GetCount() == 0) return UpdateTarget{false, nullptr};
    Object* object = camera->GetLinks().GetObject(0);
    return UpdateTarget{object != nullptr, object};
}

void RunUpdateOnce(const UpdateTarget& target) {
    Object* object = static_cast<Object*>(target.object);
    if (object->GetFlags() & 0x80000000u) return;
    const unsigned start = GetHiResTime_PS();
    if (QFLObject* game = object->GetQFLObjectUnchecked()) game->Run();
    if (object->GetFlags() & 0x40u) object->CalculateRunTime(start);
}

}  // namespace debugmenu
