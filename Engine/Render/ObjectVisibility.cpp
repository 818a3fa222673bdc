// Whether an object is drawn this frame, decided before it is drawn: the distance cull, the view
// and guard frustum tests, the fade-in of objects whose model arrives late, the shadow
// registration and the one-step-a-frame walk along a static model's levels of detail.
#include <algorithm>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Data/LightingCache.h"
#include "Engine/Math/Camera.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Render/Display.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectShadows.h"
#include "Engine/World/ParticleSystemInterface.h"

namespace {

// The band on either side of a switch distance (1024 squared) that keeps a level from flickering.
constexpr float kLODBand = 1048576.0f;
constexpr float kLevelUnit = 2048.0f;

ModelDataBase* Models() { return g_pModeldb ? g_pModeldb : &g_Modeldb; }

bool Flag(int f) { return g_pDebugFlags->GetState(f) != 0; }

float Distance2(const VECTOR3D& a, const VECTOR3D& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

void FireLOD(Object* o) {
    if (CallBack* c = o->GetCallBackManager().Get(eCallBackLOD)) c->DoLODCallBack();
}

}  // namespace

bool Object::IsDistanceCulled(const BoundingSphere& sphere, float* depth) {
    if (!ShouldDoDistanceCullTest() || !Flag(DEBUGFLAG_ENABLE_DISTANCE_CULL)) return false;
    const float view = g_GameState.GetViewDepth() * kLevelUnit;
    const float reach = std::min(m_fCullDistance, view);
    const float outer = reach + sphere.radius;
    if (outer * outer <= Distance2(camera.position, sphere.center)) return true;
    if (IsModelSetUp()) {
        const SimpleFrame& v = camera.viewTransform;
        const float far =
            -(sphere.center.x * v.m[2][0] + sphere.center.y * v.m[2][1] + sphere.center.z * v.m[2][2]) -
            v.position.z + sphere.radius;
        SetBit(m_dwFlags2, kDistanceCullFading, far > 0.75f * m_fCullDistance);
        if (depth) *depth = far;
    }
    return false;
}

bool Object::IsDistanceCulled() const { return !IsModelCached() || WasDistanceCulled(); }

bool Object::ShouldRender(bool clearIfOutside) {
    SetLODChanged(false);
    bool particlesVisible = false;
    if (m_pParticleSystem) particlesVisible = m_pParticleSystem->IsVisible(m_Frame);
    if (m_ModelID == 0) {
        SetRendered(particlesVisible);
        return particlesVisible;
    }

    const BoundingSphere first = GetWorldSpaceBSphere();
    const bool wasSetUp = IsModelSetUp();
    auto culled = [this]() {
        if (!IsModelUnique() && !WasRendered()) {
            ResetModelLighting();
            FreeNormals();
        }
        SetRendered(false);
        m_dwFlags2 |= kDistanceCulled;
        return false;
    };
    if (IsDistanceCulled(first)) return culled();
    m_dwFlags2 &= ~kDistanceCulled;

    Model* model = GetModel(eIsAsync);
    const bool valid = model && model->IsValid();
    BoundingSphere sphere = first;
    if (valid) {
        if (!wasSetUp && IsDistanceCulled(GetWorldSpaceBSphere())) {
            model->Release(0);
            return culled();
        }
        if (model->GetNumVertices() == 0 || model->GetNumPolygons() == 0) {
            model->Release(0);
            if (!m_pParticleSystem) return false;
            SetRendered(particlesVisible);
            return particlesVisible;
        }
        sphere = m_pActor ? GetWorldAnimatedSphere() : GetWorldSpaceBSphere();
    }

    auto refuse = [&](bool clear) {
        if (clear) SetRendered(false);
        if (model) model->Release(0);
        return false;
    };
    if (!g_pDisplay) return refuse(clearIfOutside);
    const BoundingBox& box = GetWorldSpaceBoundingBox();
    if (g_pDisplay->GetWorldSpaceFrustum().SphereAndOBBIsOutside(sphere, box)) return refuse(clearIfOutside);
    unsigned int planes = 0;
    const Frustum& clipper =
        m_pInstances ? g_pDisplay->GetWorldSpaceFrustum() : g_pDisplay->GetWorldSpaceGuardFrustum();
    if (clipper.SphereIsOutside(sphere, planes)) return refuse(true);
    if (!valid) {
        DoFadeIn();
        if (model) model->Release(0);
        return false;
    }
    if (!DoingFadeIn() && m_fAlphaModulate <= 0.01f) return refuse(true);

    VertexLighting* lighting = nullptr;
    if (m_LightingID != 0) {
        lighting = g_Lighting.GetLighting(m_LightingID);
        if (!lighting || !lighting->IsValid()) {
            if (lighting) lighting->Release(0);
            return refuse(true);
        }
    }
    SetBit(m_dwFlags2, kNeedsClipping, planes != 0);
    PreRenderAdaptLOD(model, sphere);
    if (lighting) lighting->Release(0);
    model->Release(0);
    return true;
}

void Object::FadeIn() {
    const float alpha = m_fAlphaModulate + g_GameState.GetTimeStep();
    if (alpha >= 1.0f) FadeInDone();
    m_fAlphaModulate = std::min(alpha, 1.0f);
    RecalculateLighting();
}

float Object::ComputeNULLLodAlpha(float distance) {
    const BoundingSphere& sphere = GetWorldSpaceBSphere();
    const float reach = std::min(distance + sphere.radius, g_GameState.GetViewDepth() * kLevelUnit);
    float depth = 0.0f;
    IsDistanceCulled(sphere, &depth);
    const float t = reach > 0.0f ? (depth - 0.75f * reach) / (0.25f * reach) : 1.0f;
    return 1.0f - std::clamp(t, 0.0f, 1.0f);
}

int Object::PreRenderAdaptLOD(Model* model, const BoundingSphere& sphere) {
    const bool shadow =
        Flag(DEBUGFLAG_ENABLE_SHADOWS) && ShouldCastShadow() && !DoesHaveShadow() && !IsAttachment();
    const bool lod = HasLODs() && !IsLodLocked();
    if (!shadow && !lod) return 0;
    const float d2 = Distance2(camera.position, sphere.center);
    if (shadow) {
        const float height = model->GetBoundingBox().edge[1].y;
        if (d2 * m_Frame.invLength.y <= rMinShadowDist * std::max(100.0f, height))
            TheObjectShadows().AddShadow(this, 128, 896);
    }
    if (lod) {
        if (m_pActor)
            m_pActor->DoLODSwitch(d2, static_cast<Character*>(model));
        else if (model->Type() == eGeometryStatic)
            DoLODSwitch(static_cast<StaticModel*>(model), d2);
    }
    return 0;
}

int Object::DoLODSwitch(StaticModel* current, float distance2) {
    auto step = [this](Model* target, int by) {
        ChangeModel(target, false);
        SetLODChanged(true);
        m_iCurLOD += by;
        FireLOD(this);
        if (Model* touched = GetModel(eIsAsync)) touched->Release(0);
    };
    const bool force = IsForceHighLod();
    if (current->GetHigherLOD() != 0 && (force || distance2 < current->GetSwitchDistance() - kLODBand)) {
        Model* higher = Models()->GetModelFromId(current->GetHigherLOD());
        if (higher && higher->IsValid() && higher->PrefetchComponents() == eDataUnitValid) step(higher, -1);
        if (higher) higher->Release(0);
        return 0;
    }
    if (current->GetLowerLOD() != 0 && !force) {
        Model* lower = Models()->GetModelFromId(current->GetLowerLOD());
        if (lower && lower->IsValid() && lower->PrefetchComponents() == eDataUnitValid &&
            lower->Type() == eGeometryStatic) {
            auto* l = static_cast<StaticModel*>(lower);
            if (l->GetSwitchDistance() + kLODBand < distance2) {
                l->SetHigherLOD(current->GetID());
                step(lower, 1);
            }
        }
        if (lower) lower->Release(0);
    }
    return 0;
}
