#include "Engine/Render/RendererBase.h"

#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/HeldAlpha.h"
#include "Engine/World/RenderedResource.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Include/MyAssert.h"

RendererBase* g_pRender = nullptr;

namespace {

RendererPS2* Console(RendererBase* renderer) { return static_cast<RendererPS2*>(renderer); }

}  // namespace

RendererBase::RendererBase()
    : m_CurrentState(RS_BLEND),
      m_pTextureMatrix(nullptr),
      m_iTextureMatrixStage(0),
      m_fDetailDropDistance(0.0f),
      m_fInverseDetailDropScale(0.0f),
      m_iNumTextureStages(1),
      m_apTextureStages{nullptr},
      m_WireFrameColor(0x80006000u),
      m_bWireFrame(false),
      m_bHoldInAcrossWater(false),
      m_bEraseBackground(false),
      m_bAlphaHolding(false),
      m_bRendering(false),
      m_bAlphaSortInObject(false),
      m_iFrameCounter(0),
      m_dwSizeOfTextureDownloads(0),
      m_dwNumTextureDownloads(0),
      m_dwTexturesUsedKB(0),
      m_dwRenderCaps(0),
      m_GuardBandRect{0, 0, 0, 0},
      m_pFogParams(nullptr),
      m_eClipInterp(ePolyClipDST1) {
    // Every bit outside the opaque preset: the first state applied sends all it differs in.
    m_CurrentState = RenderState(~RS_NOBLEND);
    m_CurrentState.m_eTextureFilter = eFilterNearest;
    m_FogColor.Set(0, 0, 0, 255);
    RSHW_SetDetailTextureDropoffDistance(4096.0f);
}

RendererBase::~RendererBase() { RendererBase::FreeDevice(); }

void RendererBase::SetRenderState(const RenderState& next) {
    const RenderState& cur = m_CurrentState;
    const uint32_t from = cur.m_dwStates;
    const uint32_t to = next.m_dwStates;
    if (from == to && (to & dwEXMask) == 0) return;

    const uint32_t changed = from ^ to;
    auto on = [to](uint32_t bit) { return (to & bit) != 0; };
    if (changed & dwMaskGroup1) {
        if (changed & RS_ALPHABLEND) RSHW_SetAlphaBlend(on(RS_ALPHABLEND));
        if (changed & RS_ALPHAFROMSTAGE1) RSHW_SetAlphaFromStage1(on(RS_ALPHAFROMSTAGE1), false);
        if (changed & RS_ANTIALIAS) RSHW_SetAntiAliasing(on(RS_ANTIALIAS));
        if (changed & RS_BACKFACING) RSHW_SetBackFacing(on(RS_BACKFACING));
        if (changed & RS_BUMPMAP) RSHW_SetBumpMapping(on(RS_BUMPMAP));
    }
    if (changed & dwMaskGroup2) {
        if (changed & RS_CLIPPING) RSHW_SetClipping(on(RS_CLIPPING));
        if (changed & RS_DITHER) RSHW_SetDithering(on(RS_DITHER));
        if (changed & RS_ENVMAP) RSHW_SetEnvMapping(on(RS_ENVMAP));
        if (changed & RS_FOG) RSHW_SetFog(on(RS_FOG));
    }
    if (changed & dwMaskGroup3) {
        if (changed & RS_FRAMEBUFFERWRITE) RSHW_SetFrameBufferMask(on(RS_FRAMEBUFFERWRITE));
        if (changed & RS_ALPHAFROMTEXTURE) RSHW_EnableAlphaFromTexture(on(RS_ALPHAFROMTEXTURE));
        if (changed & RS_TEXTURE) RSHW_SetTexureEnable(on(RS_TEXTURE));
        if (changed & RS_TEXTUREWRAP) RSHW_SetTextureWrap(on(RS_TEXTUREWRAP));
        if (changed & RS_SPECULAR) RSHW_SetSpecular(on(RS_SPECULAR));
    }
    if (changed & dwMaskGroup4) {
        if (changed & RS_STENCILWRITE) RSHW_SetStencilWrite(on(RS_STENCILWRITE));
        if (changed & RS_ZBIAS) RSHW_SetZBias(on(RS_ZBIAS) ? 1 : 0);
        if (changed & RS_ZCHECK) RSHW_SetZCheck(on(RS_ZCHECK));
        if (changed & RS_ZWRITE) RSHW_SetZWrite(on(RS_ZWRITE));
    }

    const uint32_t either = from | to;
    if (either & dwEXMask) {
        if ((either & RS_ALPHATEST) &&
            (cur.m_uiAlphaRef != next.m_uiAlphaRef || cur.m_eAlphaTest != next.m_eAlphaTest ||
             cur.m_eDstAlphaTest != next.m_eDstAlphaTest))
            RSHW_SetAlphaRef(next.m_uiAlphaRef, next.m_eAlphaTest, next.m_eDstAlphaTest);
        if ((either & RS_BLENDMODE) && cur.m_eBlendMode != next.m_eBlendMode)
            RSHW_SetBlendMode(next.m_eBlendMode);
        if ((to & RS_FOGVALUE) && cur.m_fFogValue != next.m_fFogValue) RSHW_SetFogValue(next.m_fFogValue);
        if ((either & RS_TEXTUREFILTER) && cur.m_eTextureFilter != next.m_eTextureFilter)
            RSHW_SetTextureFilter(next.m_eTextureFilter);
    }

    m_CurrentState = next;
    if (g_pDebugFlags->GetState(kDebugEnableTexturing) == 0) {
        m_CurrentState.m_dwStates &= ~RS_TEXTURE;
        RSHW_SetTexureEnable(false);
    }
}

bool RendererBase::SetDefaultRenderStates() {
    EnableAlphaHolding(false);
    EnableAlphaSortInObject(false);
    SetRenderState(RenderState(RS_BLEND));
    return true;
}

bool RendererBase::RenderBegin() {
    Platform_RenderBegin();
    HWPolygon_ResetAlphaSort();
    m_bAlphaSortInObject = false;
    m_bRendering = true;
    m_dwSizeOfTextureDownloads = 0;
    m_dwNumTextureDownloads = 0;
    m_dwTexturesUsedKB = 0;
    SetTexture(nullptr, 0, false);
    m_iNumTextureStages = 1;
    return true;
}

bool RendererBase::RenderEnd() {
    SetTexture(nullptr, 0, false);
    m_bRendering = false;
    Platform_RenderEnd();
    ++m_iFrameCounter;
    return true;
}

void RendererBase::HW_SetFogColor(PackedColor colour) {
    ServiceTrace::Record("RendererBase::HW_SetFogColor");
    m_FogColor = colour;
    RSHW_SetFogColor(colour);
}

void RendererBase::HW_SetDetailTextureDropDistance(float distance) {
    RSHW_SetDetailTextureDropoffDistance(distance);
}

void RendererBase::RSHW_SetDetailTextureDropoffDistance(float distance) {
    m_fDetailDropDistance = -distance;
    m_fInverseDetailDropScale = 255.0f / -distance;
}

void RendererBase::HW_SetTextureMatrix(TextureMatrix* matrix, int stage) {
    m_pTextureMatrix = matrix;
    m_iTextureMatrixStage = stage;
    RSHW_SetTextureMatrix(matrix, stage);
}

void RendererBase::UpdateWorldViewSF() {
    m_WorldViewSF.position = camera.viewTransform.position;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m_WorldViewSF.m[r][c] = camera.viewTransform.m[r][c];
    const float sx = g_pDisplay ? g_pDisplay->GetNZXView() : 1.0f;
    const float sy = g_pDisplay ? g_pDisplay->GetNZYView() : 1.0f;
    for (int c = 0; c < 3; ++c) {
        m_WorldViewSF.m[0][c] *= sx;
        m_WorldViewSF.m[1][c] *= sy;
    }
    m_WorldViewSF.position.x *= sx;
    m_WorldViewSF.position.y *= sy;
}

void RendererBase::VertTransformToView(const VECTOR3D& p, VECTOR3D* out) const {
    const SimpleFrame& f = m_WorldViewSF;
    out->x = f.position.x + (f.m[0][0] * p.x + f.m[0][1] * p.y + f.m[0][2] * p.z);
    out->y = f.position.y + (f.m[1][0] * p.x + f.m[1][1] * p.y + f.m[1][2] * p.z);
    out->z = f.position.z + (f.m[2][0] * p.x + f.m[2][1] * p.y + f.m[2][2] * p.z);
}

bool RendererBase::IsValidTexture(unsigned int width, unsigned int height, unsigned int, unsigned int) const {
    if (m_dwRenderCaps & kCapsPow2Textures) {
        if ((width & (width - 1)) != 0 || (height & (height - 1)) != 0) return false;
    }
    if ((m_dwRenderCaps & kCapsSquareTextures) && width != height) return false;
    return true;
}

void RendererBase::UseVertexShaderRenderer(bool on) {
    if (on)
        m_dwRenderCaps |= kCapsVertexShaders;
    else
        m_dwRenderCaps &= ~kCapsVertexShaders;
}

void RendererBase::SetPolyClipInterpFunc(ePolyClipInterpType type) {
    if (type == ePolyClipDST1 || type == ePolyClipDST2Ex || type == ePolyClipDST1Linear) m_eClipInterp = type;
}

// ---- texture stage ------------------------------------------------------------------------------

bool RendererBase::SetTexture(Texture* texture, int stage, bool sync) {
    if (stage == 0 && m_apTextureStages[0] == texture) return true;
    if (m_bWireFrame || g_pDebugFlags->GetState(kDebugEnableTexturing) == 0) {
        texture = nullptr;
    }
    if (texture && !texture->IsValid()) return false;
    if (!m_CurrentState.Has(RS_TEXTURE)) return true;
    if (stage != 0) return false;

    if (Texture* old = m_apTextureStages[0]) old->HardwareUnlock(sync);
    m_apTextureStages[0] = nullptr;

    bool result = true;
    if (texture) {
        if (!texture->HardwareLock(1)) {
            result = false;
            texture = nullptr;
        } else {
            g_RenderedResources.AddResource(texture);
            if (Console(this)->SetCurrentTexture(texture) != 0) result = false;
        }
    }
    m_apTextureStages[0] = texture;
    return result;
}

void RendererBase::UnlockTextures() {
    if (m_apTextureStages[0]) m_apTextureStages[0]->HardwareUnlock(false);
    m_apTextureStages[0] = nullptr;
}

bool RendererBase::RemoveTextureFromAllStages(Texture* texture, bool sync) {
    if (texture == nullptr || m_apTextureStages[0] != texture) return false;
    SetTexture(nullptr, 0, sync);
    return true;
}

bool RendererBase::ReleaseTextureOnHardware(Texture* texture) {
    if (texture && m_apTextureStages[0] == texture) SetTexture(nullptr, 0, false);
    Console(this)->ReleaseTexture(texture);
    return true;
}

bool RendererBase::ReleaseAllHardwareTextures() {
    ServiceTrace::Record("RendererBase::ReleaseAllHardwareTextures");
    return SetTexture(nullptr, 0, false);
}

void RendererBase::ClearTextureCache() {
    ReleaseAllHardwareTextures();
    Console(this)->ClearTextureCache();
}

bool RendererBase::DownloadTexture(Texture* texture) {
    if (Console(this)->UploadTexture(texture) != 0) {
        texture->SetCacheID(-1);
        return false;
    }
    return true;
}

bool RendererBase::AllocateTextureAndDownload(Texture* texture, bool reserveOnly) {
    if (Console(this)->GetTextureCache().AddTexture(texture) == nullptr) return false;
    if (reserveOnly) return true;
    return DownloadTexture(texture);
}

// ---- polygons -----------------------------------------------------------------------------------

void RendererBase::RenderPolygonFast(const Vertex_DST1* vertices, int count) {
    Console(this)->DrawPrimitive(ePS2PrimTriangleFan, vertices, count);
}

void RendererBase::RenderLine(const Vertex_DST1* vertices, int count) {
    Console(this)->DrawPrimitive(ePS2PrimLineStrip, vertices, count);
}

void RendererBase::RenderSprite(const Vertex_DST1* corners) {
    Console(this)->DrawPrimitive(ePS2PrimSprite, corners, 2);
}

bool RendererBase::RenderPolygon(Vertex_DST2Ex** vertices, int count) {
    // The copy lives on the stack: a longer polygon would overrun it.
    ASSERT(count >= 0 && count <= kMaxPolygonVertices);
    if (count < 0 || count > kMaxPolygonVertices) return false;
    Vertex_DST1 local[kMaxPolygonVertices];
    for (int i = 0; i < count; ++i) local[i] = *vertices[i];
    RenderPolygonFast(local, count);
    return true;
}

bool RendererBase::DeluxeRenderPolygon(Vertex_DST2Ex** vertices, int count, Texture* texture) {
    if (texture == nullptr) {
        SetTexture(nullptr, 0, false);
        return RenderPolygon(vertices, count);
    }
    if (count < 0 || count > kMaxPolygonVertices) return RenderPolygon(vertices, count);
    const RenderState saved = m_CurrentState;
    RenderState state(RS_BLEND);
    if (texture != m_apTextureStages[0]) {
        if (!SetTexture(texture, 0, false)) return false;
        state.Set(RS_ALPHABLEND,
                  texture->AlphaBits() != 0 || (texture->GetFlags() & Texture::kColorKeyed) != 0);
        SetRenderState(state);
    }
    RenderPolygon(vertices, count);

    if (Texture* detail = texture->GetDetailTexture()) {
        bool near = false;
        for (int i = 0; i < count; ++i)
            if (vertices[i]->vz > m_fDetailDropDistance) near = true;
        if (near) {
            state.m_dwStates |= RS_BLENDMODE | RS_ALPHABLEND | RS_TEXTUREWRAP | RS_ALPHATEST;
            state.m_eBlendMode = eBlendSubtractive;
            state.m_uiAlphaRef = 1;
            state.m_eAlphaTest = eAlphaGreater;
            state.m_eDstAlphaTest = eDstAlphaOff;
            SetTexture(detail, 0, false);
            SetRenderState(state);
            const float scale = texture->GetDetailTextureScale();
            Vertex_DST1 local[kMaxPolygonVertices];
            for (int i = 0; i < count; ++i) {
                local[i] = *vertices[i];
                local[i].s *= scale;
                local[i].t *= scale;
                int fade = 255 - static_cast<int>(vertices[i]->vz * m_fInverseDetailDropScale);
                if (fade < 0) fade = 0;
                unsigned int alpha = static_cast<unsigned int>(fade) / 2;
                if (alpha == 127) alpha = 128;
                local[i].color = PackedColor(0x404040u | (alpha << 24));
            }
            RenderPolygonFast(local, count);
        }
    }
    SetRenderState(saved);
    return true;
}

void AdjustZBufferRange(int& low, int& high, int& value) {
    if (low < 0) low = 0;
    if (high < low) high = low;
    if (value < 0 || value > high)
        value = high;
    else if (value < low)
        value = low;
}
