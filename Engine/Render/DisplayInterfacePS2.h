// DisplayInterfacePS2: the console's display driver behind Display. This form flips at once: a
// finished frame is shown when UpdateFrame asks, after the GIF and VIF1 channels are idle, and the
// renderer then draws into the other frame buffer.
#pragma once

#include "Engine/Render/DisplayInterface.h"

class DisplayInterfacePS2 : public DisplayInterface {
public:
    DisplayInterfacePS2() = default;
    ~DisplayInterfacePS2() override;

    int Initialize(const DeviceDriver*) override { return 0; }
    int FreeSurfaces() override { return 0; }
    int Lock(int&, int&, unsigned char** bits) override {
        *bits = nullptr;
        return -1;
    }
    int Unlock() override { return 0; }
    int SetGamma(float) override { return 0; }
    int ResetGamma() override { return 0; }
    int UpdateFrame() override;
    int BlitToTexture(Texture*, RECT*, RECT*) override { return -1; }
    int BlitFromTexture(Texture*, RECT*, RECT*) override { return -1; }
    void ClearSurface(bool) override {}
    void ScreenShot(char*) override {}
    void SetGreyScale(bool on) override;
    unsigned int GetZBufferMask() override { return 0xFFFFFFFFu; }
    void RefreshZPixelBuffer(ZBufferOcclusionEntry*, int) override {}
    float GetAspectRatio(float width, float height) override { return height / width; }
    float GetPALCorrection() override { return 1.0f; }
    int ShiftScreenX(int x) override;
    int ShiftScreenY(int y) override;
    int ResizeWindow(unsigned int, unsigned int) override { return 0; }
    bool IsIconic() override { return false; }
    void* CreateZBuffer(unsigned int, unsigned int, int, int, int) override { return nullptr; }
    int DestroyZBuffer(void*) override { return 0; }

    // Waits until the previous frame is shown; frames are shown at once here.
    void SyncDisplayThread() {}
    int GetDisplayedBuffer() const { return m_iDisplayed; }
    int GetFrameCount() const { return m_iFrames; }

private:
    int m_iDisplayed = 0;  // buffer 0 shown while the renderer draws into 1
    int m_iFrames = 0;
};

extern DisplayInterfacePS2* g_pdi;
