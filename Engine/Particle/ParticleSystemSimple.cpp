#include "Engine/Particle/ParticleSystemSimple.h"

#include <cmath>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frustum.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"

namespace {

bool Inside(const AlignedBoundingBox& b, const VECTOR3D& p) {
    return p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
           p.z <= b.max.z;
}

// 255 ((fog start - z) scale + 1), clamped to 0..255; no fog parameters give 255.
float FogValue(float z) {
    const FogParams* f = g_pRender ? g_pRender->GetFogParams() : nullptr;
    if (!f) return 255.0f;
    const float v = 255.0f * ((f->fFogStart - z) * f->fOneOverFogBand + 1.0f);
    return v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
}

}  // namespace

ParticleSystemSimple::ParticleSystemSimple() { m_iMaxParticles = kMaxSimpleParticles; }

ParticleSystemSimple::~ParticleSystemSimple() {
    RemoveFromActiveList();
    m_Texture = 0;
    delete[] m_pParticles;
    m_pParticles = nullptr;
}

void ParticleSystemSimple::FreeParticles() {
    m_iCreateFlag = 1;
    delete[] m_pParticles;
    m_pParticles = nullptr;
    m_iCount = 0;
    m_iCapacity = 0;
}

int ParticleSystemSimple::GetMemoryUsage() const {
    return m_iCapacity * static_cast<int>(sizeof(SimpleParticle)) +
           static_cast<int>(sizeof(ParticleSystemSimple));
}

void ParticleSystemSimple::AddParticle(const VECTOR3D& position, const VECTOR3D& velocity, float life) {
    if (m_iCount >= m_iMaxParticles) return;
    if (m_iCount + 1 >= m_iCapacity) {
        const int capacity = m_iCapacity + 128;
        SimpleParticle* grown = new SimpleParticle[static_cast<size_t>(capacity)];
        if (m_iCount)
            std::memcpy(grown, m_pParticles, sizeof(SimpleParticle) * static_cast<size_t>(m_iCount));
        delete[] m_pParticles;
        m_pParticles = grown;
        m_iCapacity = capacity;
    }
    m_pParticles[m_iCount++] = SimpleParticle{position, velocity, life, 0};
    const VECTOR3D half(m_fSize, m_fSize, m_fSize);
    if (m_iParticlesAdded == 0) {
        m_Box.min = position - half;
        m_Box.max = position + half;
    } else {
        const float t = 2.0f * life + 1.0f / m_fInvFadeTime + 1.0f / m_fInvFadeInTime;
        const VECTOR3D e = position + velocity * t;
        m_Box.AddPoint(e + half);
        m_Box.AddPoint(e - half);
    }
    ++m_iParticlesAdded;
}

bool ParticleSystemSimple::ShouldCreateParticles() {
    if (m_iCreateFlag == 0 && m_iParticlesAdded >= 10) return false;
    const int wasSet = m_iCreateFlag;
    AddToActiveList();
    if (m_iCount >= 10) m_iCreateFlag = 0;
    return wasSet != 0 && m_iCount < m_iMaxParticles;
}

bool ParticleSystemSimple::IsVisible(const SimpleFrame& objectFrame) {
    m_iCreateFlag = 1;
    if (m_iCount < 10) return true;
    AlignedBoundingBox box = m_Box;
    if (GetFlag(kObjectSpace)) box.Transform(objectFrame);
    if (Inside(box, camera.position)) return true;
    if (g_pDisplay && g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(box)) {
        m_iCreateFlag = 0;
        return false;
    }
    if (GetFlag(kNoSizeCull)) return true;
    const float r = 0.5f * (box.max - box.min).Mag();
    VECTOR3D centre;
    box.GetCenter(centre);
    const float d = g_pRender ? -g_pRender->GetWorldViewSF().TransformPoint(centre).z : 0.0f;
    if (r * 40.0f < d) {
        m_iCreateFlag = 0;
        return false;
    }
    return true;
}

int ParticleSystemSimple::RenderParticles(const SimpleFrame& objectFrame) {
    m_iCreateFlag = 1;
    MarkInVisSet();
    if (m_iCount == 0) return 0;
    Texture* texture = g_pTexturedb ? g_pTexturedb->GetTextureFromId(m_Texture) : nullptr;
    if (!texture) return -5;
    if (!texture->IsValid() || !g_pRender || !g_pDisplay) {
        texture->Release(0);
        return 0;
    }
    const Display& dsp = *g_pDisplay;
    SimpleFrame wv = g_pRender->GetWorldViewSF();
    AlignedBoundingBox box = m_Box;
    if (GetFlag(kObjectSpace)) {
        box.Transform(objectFrame);
        wv.SetMultiple(g_pRender->GetWorldViewSF(), objectFrame);
    }
    unsigned int clipFlags = 0;
    const bool outsideGuard = dsp.GetWorldSpaceGuardFrustum().BBoxIsOutside(box, clipFlags);
    const bool clipping = Inside(box, camera.position) || outsideGuard || clipFlags != 0;
    VECTOR3D c;
    m_Box.GetCenter(c);
    const VECTOR3D cv = wv.TransformPoint(c);
    float d = -cv.z;
    if (d < 32.0f) d = 32.0f;
    const float rx = dsp.GetScreenRadiusX(), ry = dsp.GetScreenRadiusY();
    m_fViewSize = rx * dsp.GetNZXView() / d;
    if (m_fViewSize * m_fSize < 0.2f) {
        texture->Release(0);
        return 0;
    }
    const float fogDepth = m_iHasSortPoint ? -g_pRender->GetWorldViewSF().TransformPoint(m_vSortPoint).z : d;
    const float F = GetFlag(kNoFog) ? 255.0f : FogValue(fogDepth + 2048.0f);
    RenderState state(kParticleStates);
    state.m_dwStates |= RS_FOGVALUE;
    state.m_fFogValue = F;
    g_pRender->SetTexture(texture, 0, false);
    state.m_eBlendMode =
        GetFlag(kAdditive) ? eBlendAdditive : (GetFlag(kSubtractive) ? eBlendSubtractive : eBlendAlpha);
    state.m_dwStates |= RS_BLENDMODE;
    g_pRender->SetRenderState(state);
    const SimEnv env = SimEnv::Get();
    const float dt = env.paused ? 0.0f : env.step;
    VECTOR3D dv = env.windDirection * env.windIntensity * m_fWindDrag;
    if (GetFlag(kGravity)) dv.y -= env.gravity * dt;
    const int out = static_cast<int>(std::lround(dt * m_fInvFadeTime * 255.0f));
    const int in = static_cast<int>(std::lround(dt * m_fInvFadeInTime * 255.0f));
    const int M = static_cast<int>(F);
    g_pRender->SpriteRun_Start();
    Vertex_DST1 corners[2];
    corners[0] = Vertex_DST1{0.0f, 0.0f, 0.0f, 255.0f, 0.0f, 1.0f, 1.0f, m_Colour};
    corners[1] = Vertex_DST1{0.0f, 0.0f, 0.0f, 255.0f, 1.0f, 0.0f, 1.0f, m_Colour};
    const float hx = rx * dsp.GetNZXView() * m_fSize, hy = ry * dsp.GetNZYView() * m_fSize;
    for (int i = 0; i < m_iCount;) {
        SimpleParticle& p = m_pParticles[i];
        int A;
        bool killed = false;
        if (p.alpha <= 0) {
            const int n = in - p.alpha;
            if (M < n) {
                p.alpha = M;
                A = M;
            } else {
                p.alpha = -n;
                A = n;
            }
        } else if (p.life <= dt) {
            p.life = 0.0f;
            p.alpha -= out;
            killed = p.alpha < 6;
            A = p.alpha;
        } else {
            p.life -= dt;
            killed = M <= 0;
            A = M;
        }
        if (killed) {
            Kill(i);
            continue;
        }
        p.velocity += dv;
        p.position += p.velocity * dt;
        const VECTOR3D v = wv.TransformPoint(p.position);
        const float depth = -v.z;
        const float sx = dsp.GetXCenter() + rx * v.x / depth;
        const float sy = dsp.GetYCenter() - ry * v.y / depth;
        const float Z = kDepthScale / depth;
        const float ex = hx / depth, ey = hy / depth;
        ++i;
        if (clipping && (Z <= 0.0f || Z >= kDepthScale || dsp.GetWindowRight() <= sx - ex ||
                         dsp.GetWindowBottom() <= sy - ey || sx + ex <= dsp.GetWindowLeft() ||
                         sy + ey <= dsp.GetWindowTop()))
            continue;
        corners[0].x = sx - ex;
        corners[0].y = sy - ey;
        corners[1].x = sx + ex;
        corners[1].y = sy + ey;
        corners[0].z = corners[1].z = Z;
        corners[0].color.a = corners[1].color.a = static_cast<unsigned char>((A >> 1) & 0xFF);
        g_pRender->SpriteRun_Add(corners);
    }
    texture->Release(0);
    return 0;
}
