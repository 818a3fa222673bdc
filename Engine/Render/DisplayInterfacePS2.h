// DisplayInterfacePS2: the console's display driver behind Display. The main thread draws into one
// frame buffer while the other is shown; UpdateFrame marks the drawn frame finished, and the flip
// thread, woken by the vertical-blank interrupt, shows it at the first blank at which two blanks
// have passed since the last flip and the GIF, VIF1 and their DMA channels are idle. It also takes
// screenshots to the development host, copies the screen into a texture and answers depth reads.
#pragma once

#include <atomic>
#include <cstdint>

#include "Engine/Render/DisplayInterface.h"
#include "Engine/Core/DisplayModes.h"
#include "Include/TL_CriticalSection_PS2.h"
#include "Shared/Dynarray.h"

class RendererPS2;

// The growable list of drivers the display enumerates.
template <class T>
class DriverList : public DynamicArray<T, 0> {};

// One row of the driver list.
struct DisplayDriver {
    int iLeading;
    char szName[64];
    int aiReserved[6];
    int iVersion;
    DisplayModesEnumerator* pModes;
};

class DisplayInterfacePS2 : public DisplayInterface {
public:
    DisplayInterfacePS2();
    ~DisplayInterfacePS2() override;
    DisplayInterfacePS2(const DisplayInterfacePS2&) = delete;
    DisplayInterfacePS2& operator=(const DisplayInterfacePS2&) = delete;

    int Initialize(const DeviceDriver* driver) override;
    int FreeSurfaces() override;
    int Lock(int&, int&, unsigned char** bits) override {
        *bits = nullptr;
        return 0;
    }
    int Unlock() override { return 0; }
    int SetGamma(float) override { return 1; }
    int ResetGamma() override { return 1; }
    int UpdateFrame() override;
    int BlitToTexture(Texture* texture, RECT*, RECT*) override;
    int BlitFromTexture(Texture*, RECT*, RECT*) override { return 0; }
    void ClearSurface(bool) override {}
    void ScreenShot(char* name) override { TakeScreenShot(name); }
    void SetGreyScale(bool on) override;
    unsigned int GetZBufferMask() override { return 0; }
    void RefreshZPixelBuffer(ZBufferOcclusionEntry* entries, int count) override;
    float GetAspectRatio(float width, float height) override { return height / width; }
    float GetPALCorrection() override { return 1.0f; }
    int ShiftScreenX(int x) override;
    int ShiftScreenY(int y) override;
    int ResizeWindow(unsigned int, unsigned int) override { return 0; }
    bool IsIconic() override { return false; }
    void* CreateZBuffer(unsigned int, unsigned int, int, int, int) override { return nullptr; }
    int DestroyZBuffer(void*) override { return 0; }

    virtual int LockZBuffer(int&, int&, unsigned char**) { return -1; }
    virtual int UnlockZBuffer() { return 0; }
    virtual int SetNormalCooperativeLevel() { return 0; }
    virtual int SetExclusiveCooperativeLevel() { return 0; }
    virtual int SetMode(int, const DisplayMode&, bool, bool);
    virtual int RestoreDisplayMode() { return 0; }
    virtual int Release() { return 0; }

    // Screenshot to "host:<name>": 1 when written, 0 on any failure (a name too long for the
    // host or one that leaves its folder included).
    int TakeScreenShot(const char* name);
    // Returns once the finished frame has been shown.
    void SyncDisplayThread();
    // Ends the flip thread (no frame is shown after it): the shutdown calls it before the
    // renderer goes, the destructor again.
    void StopFlipThread();
    void SwapRenderBuffers(int);
    int GetRenderContext() const { return static_cast<int>(m_dwFrameCounter.load() & 1); }
    uint32_t GetFrameCounter() const { return m_dwFrameCounter.load(); }
    // 0: a finished frame waits to be shown; 1: shown.
    int GetFlipState() const { return m_iFlipState.load(); }
    int GetFlipThread() const { return m_iFlipThread; }

    static int EnumDisplayDevices(DriverList<DisplayDriver>& list);
    // Vertical blanks since the last flip.
    static int VerticalBlankCounter();

    static constexpr int kStackSize = 1024;
    static constexpr int kFlipPriority = 2;

private:
    static int VSyncInt(int cause);
    static void SwapDisplayBuffers(void* driver);
    void FlipIfReady();
    // The renderer the flip thread shows frames through; none once the thread is told to stop.
    RendererPS2* FlipRenderer() const;

    // Atomics: the flip thread and the main thread are separate host threads.
    std::atomic<int> m_iFlipState;
    TLCriticalSection m_csFlip;
    int m_iFlipThread;
    alignas(16) unsigned char m_abFlipStack[kStackSize];
    int m_iVSyncStartHandler;
    int m_iVSyncEndHandler;
    std::atomic<uint32_t> m_dwFrameCounter;
    std::atomic<bool> m_bStopFlipThread;
    std::atomic<bool> m_bFlipThreadDone;
};

extern DisplayInterfacePS2* g_pdi;

// The frame's timing (Engine/DebugMenu/EngineStats.h) counts the display's waits apart: start-up
// connects its two marks (EngineConnectAreas); unconnected, a wait is marked nowhere.
struct DisplayWaitMarks {
    void (*begin)() = nullptr;
    void (*end)() = nullptr;
};
extern DisplayWaitMarks g_DisplayWaitMarks;
