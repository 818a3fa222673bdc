// RendererBase: the renderer interface. Only the operations the game state calls so far; the
// renderer work completes it and makes the console's renderer.
#pragma once

#include "Engine/Math/PackedColor.h"

class RendererBase {
public:
    virtual ~RendererBase() = default;
    virtual void HW_SetFogColor(PackedColor color) = 0;
    virtual void HW_SetDetailTextureDropDistance(float distance) = 0;
};

// Null until the engine has made its renderer.
extern RendererBase* g_pRender;
