#include "Engine/Render/GSHandlerZBuffer.h"

#include <algorithm>

#include "Engine/Render/DMAChannel.h"
#include "Engine/Render/DisplayInterfacePS2.h"
#include "Engine/Render/GSRegisters_PS2.h"
#include "Engine/Render/RendererPS2.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

namespace {

using gs::SetField;

RendererPS2* Console() { return static_cast<RendererPS2*>(g_pRender); }

constexpr float kTargetOrigin = 2032.0f;  // 2048 - 32 / 2
constexpr float kHalfArea = 12.0f;

}  // namespace

void GSHandlerZBuffer::InitVertArray(Vertex_DST1* v) {
    for (int i = 0; i < 2; ++i) {
        v[i] = Vertex_DST1{};
        v[i].color.Set(255, 255, 255, 255);
        v[i].q = 1.0f;
    }
}

int GSHandlerZBuffer::InitSrcTexture(uint64_t& tex0, uint64_t& tex1, eSrcRenderTarget src) {
    RendererPS2* r = Console();
    tex0 = 0;
    if (src == eSrcZBuffer) {
        tex0 = SetField(tex0, 0, 14, 8960);
        tex0 = SetField(tex0, 20, 6, gs::PSMZ32);
    } else {
        const uint32_t frame = g_pdi ? (g_pdi->GetFrameCounter() & 1) : 0;
        tex0 = SetField(tex0, 0, 14, 4480u * frame);
        tex0 = SetField(tex0, 20, 6, gs::PSMCT32);
    }
    tex0 = SetField(tex0, 14, 6, 10);
    tex0 = SetField(tex0, 26, 4, 10);
    tex0 = SetField(tex0, 30, 4, 10);
    tex0 = SetField(tex0, 34, 1, 1);
    tex0 = SetField(tex0, 35, 2, 1);
    tex1 = SetField(0, 0, 1, 1);  // LCM 1, MXL 0, nearest both ways, L 0, K 0
    *r->GetPrimitiveRegister() &= ~gs::kPrimIIP;
    const int c = r->CurrentContext();
    r->SetRegister(gs::TEXFLUSH, 0);
    r->SetRegister(gs::TEX0_1 + c, tex0);
    r->SetRegister(gs::TEX1_1 + c, tex1);
    return 0;
}

void GSHandlerZBuffer::RenderZPixel(Vertex_DST1* v, float x, float y, float cellX, float cellY) {
    const float size = static_cast<float>(m_iWriteBufferSize);
    v[0].x = cellX + kTargetOrigin;
    v[0].y = cellY + kTargetOrigin;
    v[0].s = std::max(0.0f, x - kHalfArea) / m_iReadChunkSize;
    v[0].t = std::min(448.0f, y + kHalfArea) / m_iReadChunkSize;
    v[1].x = std::min(size, cellX + m_rSampleArea) + kTargetOrigin;
    v[1].y = std::min(size, cellY + m_rSampleArea) + kTargetOrigin;
    v[1].s = std::min(640.0f, x + kHalfArea) / m_iReadChunkSize;
    v[1].t = std::max(0.0f, y - kHalfArea) / m_iReadChunkSize;
    Console()->DrawPrimitive(ePS2PrimSprite, v, 2);
}

void GSHandlerZBuffer::CopyBuffers(Texture* t) {
    Vertex_DST1 v[2];
    InitVertArray(v);
    const float w = static_cast<float>(t->Width()), h = static_cast<float>(t->Height());
    v[0].x = 2048.0f - w / 2;
    v[0].y = 2048.0f - h / 2;
    v[1].x = v[0].x + w;
    v[1].y = v[0].y + h;
    v[1].s = XToUScale();
    v[1].t = YToVScale();
    Console()->DrawPrimitive(ePS2PrimSprite, v, 2);
}

void GSHandlerZBuffer::Free() {
    if (!m_pTexture) return;
    m_pTexture->Release(0);
    m_pTexture = nullptr;
}

int GSHandlerZBuffer::ReadZBuffer(ZBufferOcclusionEntry* entries, int count) {
    // The target has 64 cells; a longer request would draw outside it and count past the pixels.
    if (count < 0 || count > kMaxEntries || (count > 0 && !entries)) return -1;
    RendererPS2* r = Console();
    if (!r) return -1;
    const uint64_t shading = *r->GetPrimitiveRegister() & gs::kPrimIIP;
    // The read-back's chain is sent at once. What the frame has drawn so far goes first: sent at
    // the frame's end, after it, the world would both miss from the depth read and start from the
    // read-back's registers (its source texture, its target's states) instead of its own.
    r->SendDrawnSoFar();

    // The pass's states go through the renderer's cache: set behind its back, the nearest filter
    // and the open alpha test would stay on the hardware for the next frame's world.
    RenderState state(RS_BLEND | RS_TEXTURE | RS_ALPHABLEND | RS_ALPHATEST | RS_TEXTUREFILTER);
    state.m_dwStates &= ~(RS_FOG | RS_ZCHECK | RS_ZWRITE | RS_BLENDMODE);
    state.m_uiAlphaRef = 0;
    state.m_eAlphaTest = eAlphaAlways;
    state.m_eDstAlphaTest = eDstAlphaOff;
    state.m_eTextureFilter = eFilterNearest;
    r->SetRenderState(state);
    g_DMAVU1.SyncDMA();
    g_DMAGIF.SyncDMA();
    r->UseZBufferChain();

    if (!m_pTexture)
        m_pTexture =
            g_Texturedb.CreateUniqueTexture(m_iWriteBufferSize, m_iWriteBufferSize, 32, 0x400001, nullptr);
    if (!m_pTexture) {
        r->RestoreFromRenderTarget();
        r->SendPacket(true, true);
        r->SendZBufferChain();
        r->StopUsingZBufferChain();
        return -6;
    }
    Texture* t = m_pTexture;
    t->SetVersionState(1);
    t->CheckHardwareValid();
    t->HardwareLock(0);
    r->InitWriteBuffer(t->GetGSLocation(0) / 256, m_iWriteBufferSize, gs::PSMCT32);

    r->RSHW_SetTexureEnable(true);
    r->RSHW_SetFog(false);
    r->RSHW_SetZWrite(false);
    r->RSHW_SetZCheck(false);
    r->RSHW_SetAlphaBlend(true);
    r->RSHW_SetTextureFilter(eFilterNearest);
    r->RSHW_SetBlendMode(eBlendNone);
    r->RSHW_SetAlphaRef(0, eAlphaAlways, eDstAlphaOff);

    uint64_t tex0, tex1;
    InitSrcTexture(tex0, tex1, eSrcZBuffer);
    Vertex_DST1 v[2];
    InitVertArray(v);
    for (int i = 0; i < count; ++i)
        RenderZPixel(v, entries[i].x, entries[i].y, 4.0f * static_cast<float>(i % 8),
                     4.0f * static_cast<float>(i / 8));
    r->SendPacket(true, true);
    r->SendZBufferChain();

    t->HardwareUnlock(false);
    t->Upload();

    unsigned char* pixels = nullptr;
    const bool locked = t->SoftwareLock(&pixels, 1) != 0;
    if (locked && pixels) {
        const int pitch = t->Width();
        const auto* texels = reinterpret_cast<const uint32_t*>(pixels);
        for (int i = 0; i < count; ++i) {
            float result = 1.0f;
            // Kept inside 32 bits so a stray depth cannot overflow the conversion.
            const float scaled = std::clamp(entries[i].z * 134217728.0f, -2147483648.0f, 2147483520.0f);
            const uint32_t reference = static_cast<uint32_t>(static_cast<int32_t>(scaled)) * 16u;
            const int cx = 4 * (i % 8), cy = 4 * (i / 8);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    if (texels[(cy + y) * pitch + cx + x] > reference) result -= 0.0625f;
            entries[i].result = result;
        }
    }
    if (locked) t->SoftwareUnlock();

    r->RestoreFromRenderTarget();
    r->SendPacket(true, true);
    r->SendZBufferChain();
    r->StopUsingZBufferChain();
    // The cells were drawn flat; what is drawn next is shaded as before.
    *r->GetPrimitiveRegister() |= shading;
    return locked ? 0 : -6;
}
