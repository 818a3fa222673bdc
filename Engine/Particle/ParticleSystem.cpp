#include "Engine/Particle/ParticleSystem.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Math/Camera.h"
#include "Engine/Math/Frustum.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"
#include "Engine/Core/RandomStream.h"

namespace {

// Persist between calls: only the varying fields are rewritten.
Vertex_DST1 s_aSprite[2];
Vertex_DST2Ex s_aQuad[4];
Vertex_DST2Ex* s_apQuad[4] = {&s_aQuad[0], &s_aQuad[1], &s_aQuad[2], &s_aQuad[3]};

EBlendMode BlendOf(uint32_t flags) {
    if (flags & kParticleAdditive) return eBlendAdditive;
    if (flags & kParticleSubtractive) return eBlendSubtractive;
    return eBlendAlpha;
}

void Widen(AlignedBoundingBox& box, float by) {
    box.min -= VECTOR3D(by, by, by);
    box.max += VECTOR3D(by, by, by);
}

}  // namespace

// ---- One particle --------------------------------------------------------------------------------

int Particle::Render(const SimpleFrame& frame, float farLimit, float yScale, bool testWindow,
                     bool testGuardBand, RenderState state, float spinSpeed) {
    if (!g_pDisplay || !g_pRender) return 0;
    const Display& d = *g_pDisplay;
    const VECTOR3D c = frame.TransformPoint(position);
    const float depth = -c.z;
    if (depth <= 64.0f || depth >= farLimit) return 0;
    const float inv = 1.0f / depth;
    const float rx = d.GetScreenRadiusX(), ry = d.GetScreenRadiusY();
    const float sx = d.GetXCenter() + c.x * inv * rx;
    const float sy = d.GetYCenter() - c.y * inv * ry;
    const float Z = inv * kDepthScale;
    const float s = size * rx * d.GetNZXView() * inv;
    if (!(s < static_cast<float>(static_cast<unsigned int>(d.GetWidth())))) return 0;
    // Thin particles under 0.4 pixel at random: drawn with probability 2s.
    if (s < 0.4f && static_cast<float>(PresentationRand()) / static_cast<float>(RAND_MAX) < 1.0f - 2.0f * s)
        return 0;
    const float h = s * yScale;
    const float x0 = sx - s, x1 = sx + s, y0 = sy - h, y1 = sy + h;
    if (testGuardBand) {
        const RECT& g = g_pRender->GetGuardBandRect();
        if (x0 <= static_cast<float>(g.left) || static_cast<float>(g.right) <= x1 ||
            y0 <= static_cast<float>(g.top) || static_cast<float>(g.bottom) <= y1)
            return 0;
    }
    if (testWindow && (x1 <= d.GetWindowLeft() || y1 <= d.GetWindowTop() || d.GetWindowRight() <= x0 ||
                       d.GetWindowBottom() <= y0))
        return 0;
    if (!texture || !texture->IsValid()) return 0;
    if (!g_pRender->SetTexture(texture, 0, false)) return -2;
    RenderState st = state;
    st.m_eBlendMode = BlendOf(flags);
    st.m_dwStates |= RS_BLENDMODE;
    g_pRender->SetRenderState(st);
    const uint32_t shape = flags & kParticleShapeMask;
    if (shape == 0) {
        s_aSprite[0] = Vertex_DST1{x0, y0, Z, 255.0f, 0.0f, 1.0f, 1.0f, colour};
        s_aSprite[1] = Vertex_DST1{x1, y1, Z, 255.0f, 1.0f, 0.0f, 1.0f, colour};
        g_pRender->DrawSprite(s_aSprite);
        return 0;
    }
    // The quad's two half-axes in pixels.
    float ax, ay, bx, by;
    auto project = [&](const VECTOR3D& u, float& dx, float& dy) {
        const float inv2 = 1.0f / -(c.z + size * u.z);
        dx = d.GetXCenter() + (c.x + size * u.x) * inv2 * rx - sx;
        dy = d.GetYCenter() - (c.y + size * u.y) * inv2 * ry - sy;
    };
    auto unit = [](float x, float y, float& nx, float& ny) {
        const float m = std::sqrt(x * x + y * y);
        nx = m > 0.0f ? x / m : 0.0f;
        ny = m > 0.0f ? y / m : 0.0f;
    };
    if (shape & kParticleUpright) {
        float dx, dy, nx, ny;
        project(frame.GetAxis(1), dx, dy);
        unit(dx, dy, nx, ny);
        if (shape & kParticleUprightScaled) {
            ax = nx * h;
            ay = ny * h;
        } else {
            ax = dx;
            ay = dy;
        }
        bx = ny * s;
        by = -nx * s;
    } else if (shape == kParticleStreak) {
        VECTOR3D w = -frame.RotateVector(velocity);
        const float m = w.Mag();
        w = m > 0.0f ? w / m : VECTOR3D(1.0f, 0.0f, 0.0f);
        float dx, dy, nx, ny;
        project(w, dx, dy);
        unit(dx, dy, nx, ny);
        ax = nx * h;
        ay = ny * h;
        bx = ny * s;
        by = -nx * s;
        float k = 0.99f - std::fabs(w.z);
        if (k < 0.0f) k = 0.0f;
        ay *= k;
        by *= k;
    } else {
        const float theta = age * spinSpeed;
        ax = std::cos(theta) * h;
        ay = std::sin(theta) * h;
        bx = std::sin(theta) * s;
        by = -std::cos(theta) * s;
    }
    const float ox[4] = {ax - bx, ax + bx, -ax + bx, -ax - bx};
    const float oy[4] = {ay - by, ay + by, -ay + by, -ay - by};
    const float st0[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    const float tt0[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        Vertex_DST2Ex& v = s_aQuad[i];
        v.x = sx + ox[i];
        v.y = sy + oy[i];
        v.z = Z;
        v.fog = 255.0f;
        v.s = st0[i];
        v.t = tt0[i];
        v.q = 1.0f;
        v.color = colour;
        v.vx = c.x + ox[i] * depth / rx;
        v.vy = c.y + oy[i] * -depth / ry;
        v.vz = c.z;
    }
    g_pRender->RenderPolygon(s_apQuad, 4);
    return 0;
}

// ---- The system ----------------------------------------------------------------------------------

ParticleSystem::ParticleSystem(Object* owner) {
    m_iMaxParticles = kMaxSystemParticles;
    m_pOwner = owner;
    if (owner) {
        m_Box.min = m_Box.max = owner->GetPosition();
        m_vOwnerPosition = owner->GetPosition();
    }
}

ParticleSystem::~ParticleSystem() { RemoveFromActiveList(); }

int ParticleSystem::GetMemoryUsage() const {
    return GetAllocatedMemoryUsage() + static_cast<int>(sizeof(ParticleSystem));
}

bool ParticleSystem::IsVisible(const SimpleFrame& objectFrame) {
    m_iCreateFlag = 1;
    if (m_dwFlags & (kParticleSystemAlwaysVisible | kParticleSystemFixedBox)) return true;
    AlignedBoundingBox box = m_Box;
    if (IsInObjectSpace()) box.Transform(objectFrame);
    if (!g_pDisplay || !g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(box)) return true;
    const float reach = g_GameState.GetViewDepth() * 2048.0f * 0.5f;
    if ((camera.position - objectFrame.position).Mag2() <= reach * reach) return true;
    m_iCreateFlag = 0;
    return false;
}

bool ParticleSystem::ShouldCreateParticles() {
    if (m_iCreateFlag == 0) return false;
    AddToActiveList();
    if (NumParticles() >= 10) m_iCreateFlag = 0;
    return NumParticles() < m_iMaxParticles;
}

bool ParticleSystem::CreateMinimal(const VECTOR3D& position, const VECTOR3D& velocity, PackedColor colour,
                                   float size, float life, ParticleCustomData** custom) {
    if (custom) *custom = nullptr;
    if (NumParticles() >= m_iMaxParticles) return false;
    if (NumParticles() == 0)
        m_Box.min = m_Box.max = position;
    else
        m_Box.AddPoint(position);
    Widen(m_Box, 20480.0f);
    return Create(position, velocity, m_Texture, colour, size, life, m_dwFlags, custom);
}

int ParticleSystem::RenderParticles(const SimpleFrame& objectFrame) {
    if (m_pOwner) g_SceneGraph.GeometryModified(m_pOwner);
    m_iCreateFlag = 1;
    if (NumParticles() == 0) return 0;
    MarkInVisSet();
    const bool fixed = (m_dwFlags & kParticleSystemFixedBox) != 0;
    if (fixed) {
        m_Box.min = objectFrame.position - VECTOR3D(4096.0f, 4096.0f, 4096.0f);
        m_Box.max = objectFrame.position + VECTOR3D(4096.0f, 4096.0f, 4096.0f);
    }
    const SimEnv env = SimEnv::Get();
    if (!env.paused) {
        vWindMove = env.windDirection * env.windIntensity * env.step * m_fWindDrag;
        float largest = 0.0f;
        bool first = true;
        for (Particle* p = Iterate_GetFirstParticle(); p; p = Iterate_GetNextParticle()) {
            const int i = m_Particles.IterateIndex();
            bool dies = UpdateParticle(p);
            if (!dies && m_pUpdate && i < m_Custom.Count()) dies = (GetCustom(i)->*m_pUpdate)(*p, m_pOwner);
            if (dies) {
                KillParticle(i);
                continue;
            }
            if (fixed) continue;
            if (first) {
                m_Box.min = m_Box.max = p->position;
                largest = p->size > 0.0f ? p->size : 0.0f;
                first = false;
            } else {
                m_Box.AddPoint(p->position);
                if (p->size > largest) largest = p->size;
            }
        }
        Iterate_End();
        if (m_pOwner && !fixed && !IsInObjectSpace()) m_Box.AddPoint(m_pOwner->GetPosition());
        if (NumParticles() == 0) {
            ReleaseCachedTexture();
            return 0;
        }
        if (!fixed) Widen(m_Box, largest * m_fYScale);
    }
    AlignedBoundingBox box = m_Box;
    if (IsInObjectSpace()) box.Transform(objectFrame);
    unsigned int clip = 0, guardClip = 0;
    if (g_pDisplay) {
        if (g_pDisplay->GetWorldSpaceFrustum().BBoxIsOutside(box, clip)) {
            m_iCreateFlag = 0;
            return 0;
        }
        g_pDisplay->GetWorldSpaceGuardFrustum().BBoxIsOutside(box, guardClip);
    }
    if (!g_pRender) return 0;
    g_pRender->EnableAlphaHolding(false);
    const RenderState state(kParticleStates);
    g_pRender->SetRenderState(state);
    SimpleFrame frame = g_pRender->GetWorldViewSF();
    if (IsInObjectSpace()) frame.SetMultiple(g_pRender->GetWorldViewSF(), objectFrame);
    const float farLimit = g_GameState.GetViewDepth() * 2048.0f * 0.9f;
    for (int i = 0; i < NumParticles(); ++i)
        GetParticle(i)->Render(frame, farLimit, m_fYScale, clip != 0, guardClip != 0, state, m_fSpinSpeed);
    return 0;
}
