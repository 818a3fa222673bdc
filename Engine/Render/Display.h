// Display: the drawing surface and its modes. This is the least form the engine start-up, the
// frame loop and the on-screen console need: one 640 x 448 x 32 mode, no surface of its own; the
// display work replaces it with the console's display.
#pragma once

#include "Engine/Core/EngineSettings.h"

class Display {
public:
    Display() = default;
    virtual ~Display() = default;

    // 0 on success; in console mode the display is a text console.
    virtual int Initialize(bool fullScreen, bool consoleMode);
    // The index of the closest mode, negative when none.
    virtual int FindMode(const DisplayMode& mode);
    // Non-zero on failure.
    virtual int SetMode(int index);
    virtual void GetMode(int index, DisplayMode& mode);
    virtual int NumModes() const { return 1; }
    virtual void FreeSurface() {}
    virtual void UpdateCameraIfNeeded() {}
    virtual void NeedsCameraUpdate(bool needed) { m_bNeedsCameraUpdate = needed; }

    // True when the display can be drawn to.
    virtual bool IsVisible() const { return false; }
    // To the next (1) or previous (-1) mode the display accepts; nothing at either end.
    virtual void IncrementMode(int step) {}
    virtual void ClearSurface(bool) {}
    // Presents what was drawn; 0 on success.
    virtual int UpdateFrame() { return 0; }

    int GetHeight() const { return m_iHeight; }
    int GetCurrentMode() const { return m_iCurrentMode; }
    // Set when the display was initialised as a text console: each new console line shows at once.
    bool IsTextConsole() const { return m_bTextConsole; }
    bool CameraUpdateNeeded() const { return m_bNeedsCameraUpdate; }

protected:
    int m_iHeight = 448;
    int m_iCurrentMode = 0;
    bool m_bTextConsole = false;
    bool m_bNeedsCameraUpdate = false;
};

extern Display* g_pDisplay;
