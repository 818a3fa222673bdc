// RendererBase: the renderer interface. This is the least form engine start-up, the frame loop
// and the game state need: frames begin and end, nothing is drawn; the renderer work replaces it
// with the console's renderer (made by Create).
#pragma once

#include "Engine/Math/PackedColor.h"

class RenderState;

class RendererBase {
public:
    virtual ~RendererBase() = default;

    // The console's renderer.
    static RendererBase* Create();

    // True when a frame may be drawn.
    virtual bool RenderBegin() { return true; }
    virtual void RenderEnd() {}
    virtual void SetDefaultRenderStates() {}
    virtual void SetRenderState(const RenderState&) {}
    virtual void SetWireFrame(bool) {}
    virtual void RenderHeldAlphaObjects(bool) {}
    virtual void RenderHeldAlphaPolygons(bool) {}
    virtual void RenderHeldWarpObjects() {}
    virtual void ReleaseAllHardwareTextures() {}
    virtual void FreeAlphaArrays() {}
    virtual void HW_SetFogColor(PackedColor) {}
    virtual void HW_SetDetailTextureDropDistance(float) {}

    // Reset before the world and the GUI passes.
    void ResetFrameCount() { m_iFrameCount = 0; }
    int GetFrameCount() const { return m_iFrameCount; }

protected:
    int m_iFrameCount = 0;
};

// Null until the engine has made its renderer.
extern RendererBase* g_pRender;
