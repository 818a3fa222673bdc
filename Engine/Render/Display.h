// Display: the drawing surface and its modes. Only what the on-screen console relies on is here;
// the renderer task completes the class.
#pragma once

class Display {
public:
    Display() = default;
    virtual ~Display() = default;

    // True when the display can be drawn to.
    virtual bool IsVisible() const { return false; }
    // To the next (1) or previous (-1) mode the display accepts; nothing at either end.
    virtual void IncrementMode(int step) {}
    virtual void ClearSurface(bool) {}
    // Presents what was drawn; 0 on success.
    virtual int UpdateFrame() { return 0; }

    int GetHeight() const { return m_iHeight; }
    // Set when the display was initialised as a text console: each new console line shows at once.
    bool IsTextConsole() const { return m_bTextConsole; }

protected:
    int m_iHeight = 448;
    bool m_bTextConsole = false;
};

extern Display* g_pDisplay;
