#include "Game/Camera/LensFilterHandler.h"

#include <cfloat>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Render/Display.h"
#include "Engine/Texture/Texture.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Camera/GameCamera.h"
#include "Game/GUI/Interface.h"

namespace {

constexpr float kLeastDrawnAlpha = 0.05f;
constexpr unsigned int kTextureRenderFlag = 64;

}  // namespace

void LensFilterHandler::Init() {
    m_olHolder.ReleaseObject();
    m_bPositional = 0;
    DisableFilter(nullptr);
    m_iCurrentPriority = 0;
    m_iExponent = 2;
    m_bTimedFlash = 0;
}

bool LensFilterHandler::VerifyPriority(Object* requester, int priority) {
    Object* holder = m_olHolder.GetObject();
    // A holder that has gone holds nothing, but its priority stays until the filter is switched off.
    if (!holder) m_olHolder.ReleaseObject();
    if ((holder || priority != m_iCurrentPriority) && holder != requester && m_iCurrentPriority >= priority)
        return false;
    if (holder != requester) {
        m_olHolder.ReleaseObject();
        if (requester) m_olHolder.SetObject(requester);
    }
    m_iCurrentPriority = priority;
    m_bTimedFlash = 0;
    return true;
}

void LensFilterHandler::DisableFilter(Object* requester) {
    if (requester && requester != m_olHolder.GetObject()) return;
    m_rAlpha = 0.0f;
    m_iCurrentPriority = 0;
    m_olHolder.ReleaseObject();
}

float LensFilterHandler::GetLensFilterAlpha() const {
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    if (!m_bPositional || !camera) return m_rAlpha;
    const VECTOR3D d = camera->GetPosition() - m_vPosition;
    const float distance = std::sqrt(Dot(d, d));
    if (distance < FLT_MIN) return m_rAlpha;
    VECTOR3D view = camera->GetFrame().TransformVectorToFrame(d);
    const float length = std::sqrt(Dot(view, view));
    if (length > 0.0f) view = view * (1.0f / length);
    if (view.z <= 0.0f) return 0.0f;
    const float a = m_rAlpha * std::pow(view.z, static_cast<float>(m_iExponent));
    if (distance <= m_rInnerDistance) return a;
    if (distance > m_rOuterDistance) return 0.0f;
    return a * (1.0f - (distance - m_rInnerDistance) / (m_rOuterDistance - m_rInnerDistance));
}

int LensFilterHandler::DrawFilter() {
    if (!g_pDisplay) return -8;
    Object* camera = g_pObjectManager ? g_pObjectManager->GetCameraObject() : nullptr;
    GameCamera* game = camera ? GameCamera::Get(camera) : nullptr;
    if (!game) return -9;
    LensFilterHandler* filter = game->GetLensFilterHandler();
    const float alpha = filter->GetLensFilterAlpha();
    if (alpha < kLeastDrawnAlpha) return 0;
    Texture* white = Interface::GetWhiteTexture();
    if (!white) return 0;
    if (!white->IsValid()) {
        white->Release(0);
        return 0;
    }
    const unsigned int a = static_cast<unsigned int>(alpha * 255.0f + 0.5f);
    PackedColor c = filter->m_Color;
    const unsigned int half = a / 2;
    c.a = static_cast<unsigned char>(half == 127 ? 128 : half);
    const PackedColor corners[4] = {c, c, c, c};
    const int w = white->Width(), h = white->Height();
    const float sx = w > 0 ? static_cast<float>(g_pDisplay->GetWidth()) / static_cast<float>(w) : 0.0f;
    const float sy = h > 0 ? static_cast<float>(g_pDisplay->GetHeight()) / static_cast<float>(h) : 0.0f;
    const unsigned int flags = filter->m_bDraw ? kTextureRenderFlag : 0;
    // An opaque tint is laid twice: one pass of half-intensity alpha leaves the world showing.
    for (int pass = 0; pass < (a == 255 ? 2 : 1); ++pass)
        white->Render(0, 0, 0, 0, w, h, nullptr, flags, corners, sx, sy);
    white->Release(0);
    return 0;
}

void LensFilterHandler::Update() {
    if (!m_bTimedFlash) return;
    m_rTimeLeft -= g_GameState.GetTimeStep();
    if (m_rTimeLeft <= 0.0f) {
        m_bTimedFlash = 0;
        DisableFilter(nullptr);
        return;
    }
    const float d = m_rDuration;
    float k;
    if (m_rTimeLeft < d * 0.25f)
        k = m_rTimeLeft / (d * 0.25f);
    else if (m_rTimeLeft < d * 0.5f)
        k = 1.0f;
    else
        k = 1.0f - (m_rTimeLeft - d * 0.5f) / (d * 0.5f);
    const float alpha = m_rPeakAlpha * k;
    if (alpha == 0.0f) {
        DisableFilter(nullptr);
        return;
    }
    m_rAlpha = alpha;
    m_bDraw = 0;
}

void LensFilterHandler::StartTimedFlash(float peak, float duration) {
    m_bTimedFlash = 1;
    m_rPeakAlpha = peak;
    m_rDuration = duration;
    m_rTimeLeft = duration;
    m_bPositional = 0;
}

void LensFilterHandler::UpdateDeath(Object* requester, float time, float duration) {
    if (!VerifyPriority(requester, kPriorityDeath)) return;
    m_Color.Set(0, 0, 0, 255);
    m_bPositional = 0;
    const float alpha = 1.0f - time / (duration * 0.5f);
    if (alpha == 0.0f) {
        DisableFilter(nullptr);
        return;
    }
    m_rAlpha = alpha;
    m_bDraw = 0;
}
