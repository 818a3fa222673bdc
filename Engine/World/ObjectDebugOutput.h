// ObjectDebugOutput: debug text over the picture with the built-in 7 x 10 bitmap font. Only what
// the on-screen console and the developer flags use is here; the world task completes the class.
#pragma once

#include "Engine/Math/PackedColor.h"

class ObjectDebugOutput {
public:
    static constexpr int kFontWidth = 7;
    static constexpr int kFontHeight = 10;

    ObjectDebugOutput() = default;
    virtual ~ObjectDebugOutput() = default;

    // Draws text with the top left of its first row at (x, y).
    virtual void DrawString(const char* text, int x, int y, PackedColor colour, float scaleX, float scaleY) {}
    static int GetFontHeight() { return kFontHeight; }
    // Draws the texts queued at world positions; the render pass calls it before the consoles.
    virtual void RenderPositionalText() {}

    int m_bStaticModelPolyCount = 0;
    int m_bActorPolyCountOnly = 0;
};
