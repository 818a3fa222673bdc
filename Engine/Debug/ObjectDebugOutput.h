// ObjectDebugOutput: debug text over the picture with the built-in 7 x 10 bitmap font: the
// on-screen console's lines, texts at screen positions, texts centred on projected world
// positions, and a queue of positional texts that any code may add during a frame and that the
// render pass draws and empties once per frame. The engine makes one and the debug service holds it.
// It draws through the renderer (Engine/Render/ObjectDebugOutput.cpp); the debug service, below the
// renderer, reaches it only through its virtual calls.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"

class Texture;

class ObjectDebugOutput {
public:
    static constexpr int kFontWidth = 7;
    static constexpr int kFontHeight = 10;
    static constexpr int kMaxQueuedText = 299;
    static constexpr int kMaxDrawnText = 999;

    struct PositionalText {
        VECTOR3D position;
        char text[kMaxQueuedText + 1];
        PackedColor colour;
    };

    // Makes the font texture.
    ObjectDebugOutput();
    virtual ~ObjectDebugOutput();
    ObjectDebugOutput(const ObjectDebugOutput&) = delete;
    ObjectDebugOutput& operator=(const ObjectDebugOutput&) = delete;

    // Queues a text to draw centred on a world position in the next render pass.
    void AddPositionalText(const char* text, VECTOR3D position, PackedColor colour);
    // Draws the queued texts in order, then empties the queue; the render pass calls it before
    // the consoles. A text that would print over one drawn before it in the frame goes below it.
    virtual void RenderPositionalText();
    // Empties the queue undrawn: a frame without on-screen text must not keep its texts for later.
    void DiscardPositionalText() { m_iCount = 0; }
    // A text block centred on a projected world position, kept 25 pixels inside the screen.
    void DrawString(const char* text, VECTOR3D position, PackedColor colour);
    // A text block with the top left of its first row at (x, y), lines centred on the widest.
    virtual void DrawString(const char* text, int x, int y, PackedColor colour, float scaleX, float scaleY);
    void DrawStringOneLine(const char* text, int x, int y, PackedColor colour, float scaleX, float scaleY);
    void DrawNumber(int number, int x, int y, PackedColor colour);
    void DrawPolyCount(int count, VECTOR3D position, PackedColor colour);

    // 1 plus the number of line breaks.
    static int GetNumLines(const char* text);
    // The length of the longest line.
    static int GetMaxStringLength(const char* text);
    static int GetFontHeight() { return kFontHeight; }

    Texture* GetFontTexture() const { return m_pFont; }
    int NumPositionalTexts() const { return m_iCount; }
    const PositionalText& GetPositionalText(int i) const { return m_pQueue[i]; }

    int m_bStaticModelPolyCount = 0;
    int m_bActorPolyCountOnly = 0;

private:
    struct TextRect {
        int x0, y0, x1, y1;
    };
    // DrawString at a world position, moved down below any of `drawn` it would overlap.
    TextRect DrawStringClear(const char* text, VECTOR3D position, PackedColor colour, const TextRect* drawn,
                             int count);
    void FreeQueue();

    Texture* m_pFont = nullptr;
    PositionalText* m_pQueue = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};
