#include "Game/Weapons/MissileTracer.h"

#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Math/Frame.h"
#include "Engine/Model/Model.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Weapons/Missile.h"
#include "Shared/DataResource.h"

namespace {

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool MissileTracer::Is(const Object* object) {
    const ObjectTemplate* row = object ? g_Templatedb(object->GetTemplateIndex()) : nullptr;
    return row && row->GetClassId() == Def::kClassId;
}

MissileTracer* MissileTracer::Get(const Object* object) {
    return Is(object) ? dynamic_cast<MissileTracer*>(object->GetQFLObject()) : nullptr;
}

MissileTracer::~MissileTracer() {
    m_olSpawner.ReleaseObject();
    m_olMissile.ReleaseObject();
}

bool MissileTracer::TakeBaseLength() {
    if (m_pEngineObject->GetModelID() != 0) {
        Model* model = m_pEngineObject->GetModel(1);
        const bool valid = model && model->IsValid();
        if (model) model->Release(0);
        if (!valid) return false;
    }
    m_fBaseLength = m_pEngineObject->GetWorldSpaceBoundingBox().edge[2].Mag();
    return m_fBaseLength > 0.0f;
}

int MissileTracer::Initialize(const ObjInitParams* params) {
    m_vStart = m_pEngineObject->GetPosition();
    m_olMissile.ReleaseObject();
    m_olSpawner.ReleaseObject();
    if (params) {
        if (Object* m = const_cast<ObjectLink&>(params->parent).GetObject()) m_olMissile.SetObject(m);
        if (Object* s = const_cast<ObjectLink&>(params->spawner).GetObject()) m_olSpawner.SetObject(s);
    }
    if (!m_olMissile.GetObject()) {
        m_pEngineObject->Destroy();
        return -6;
    }
    AddObjectToWorld(params);
    // A model not loaded yet has no length to stretch by: the length is taken once it is.
    m_fBaseLength = 0.0f;
    TakeBaseLength();
    m_fFadeInLeft = ParamFloat(Def::FadeInTime, 0.0f);
    return 0;
}

bool MissileTracer::FadeIn() {
    if (IsFadingOut() || m_fFadeInLeft <= 0.0f) return false;
    m_fFadeInLeft -= g_GameState.GetTimeStep();
    const float time = ParamFloat(Def::FadeInTime, 0.0f);
    const float alpha = time > 0.0f ? Clamp01(1.0f - m_fFadeInLeft / time) : 1.0f;
    m_pEngineObject->SetAlphaModulate(alpha);
    return alpha >= 1.0f;
}

void MissileTracer::StartFading() {
    if (!IsFadingOut()) m_fFadeOutLeft = ParamFloat(Def::FadeOutTime, 0.1f);
}

bool MissileTracer::FadeOut() {
    m_fFadeOutLeft -= g_GameState.GetTimeStep();
    const float time = ParamFloat(Def::FadeOutTime, 0.1f);
    const float alpha = time > 0.0f ? Clamp01(m_fFadeOutLeft / time) : 0.0f;
    m_pEngineObject->SetAlphaModulate(alpha);
    if (alpha > 0.0f) return false;
    m_pEngineObject->Destroy();
    return true;
}

int MissileTracer::GetNumBrokenOff() const {
    int n = m_bBrokenOff ? 1 : 0;
    Object* o = const_cast<ObjectLink&>(m_olSpawner).GetObject();
    // Each piece is spawned by the one before: a chain that loops is cut at its length.
    for (int guard = 0; o && Is(o) && guard < 100000; ++guard) {
        ++n;
        MissileTracer* t = Get(o);
        o = t ? t->GetSpawner() : nullptr;
    }
    return n;
}

Object* MissileTracer::GetOldestBrokenOff() {
    Object* found = m_pEngineObject;
    Object* o = m_pEngineObject;
    for (int guard = 0; o && Is(o) && guard < 100000; ++guard) {
        MissileTracer* t = Get(o);
        if (!t) break;
        if (!t->IsFadingOut()) found = o;
        o = t->GetSpawner();
    }
    return found;
}

int MissileTracer::Detect() {
    if (!IsFadingOut() && m_fFadeInLeft > 0.0f) FadeIn();
    if (IsFadingOut()) {
        FadeOut();
        return 0;
    }
    Object* missile = m_olMissile.GetObject();
    if (!missile) {
        StartFading();
        FadeOut();
        return 0;
    }
    if (m_bBrokenOff) return 0;
    const VECTOR3D at = missile->GetPosition();
    Missile* flying = Missile::Get(missile);
    const bool stopped =
        missile->IsAttachment() || (flying && flying->GetVelocity().x == 0.0f &&
                                    flying->GetVelocity().y == 0.0f && flying->GetVelocity().z == 0.0f);
    if (stopped || (m_fBaseLength <= 0.0f && !TakeBaseLength())) {
        m_pEngineObject->Show(false);
        m_vStart = at;
        m_fFadeInLeft = ParamFloat(Def::FadeInTime, 0.0f);
        return 0;
    }
    m_pEngineObject->Show(true);
    const VECTOR3D d = at - m_vStart;
    float L = d.Mag();
    const float M = ParamFloat(Def::MaxLength, 0.0f) * 2048.0f;
    if (M > 0.0f && L >= M) {
        if (ParamInt(Def::BehaviorAtMax, 0) == 0) {
            L = M;
        } else if (g_pObjectManager) {
            ObjInitParams plain;
            plain.SetParent(missile);
            plain.SetSpawner(m_pEngineObject);
            SimpleFrame frame = missile->GetFrame();
            g_pObjectManager->SpawnObject(m_pEngineObject, &frame, &plain,
                                          m_pEngineObject->GetTemplateIndex());
            plain.ReleaseParent();
            plain.ReleaseSpawner();
            m_bBrokenOff = 1;
            // 0 is no limit: a streak of any number of pieces.
            const int most = ParamInt(Def::MaxSegments, 0);
            if (most > 0 && most < GetNumBrokenOff())
                if (MissileTracer* oldest = Get(GetOldestBrokenOff())) oldest->StartFading();
        }
    }
    if (L < m_fBaseLength) L = m_fBaseLength;
    const float factor = L / m_fBaseLength;
    g_pLand->PreMove(m_pEngineObject);
    Frame& f = m_pEngineObject->GetFrameDirty();
    VECTOR3D dir = d;
    if (ParamInt(Def::AlignToVelocity, 1) != 0 && flying) dir = flying->GetVelocity() * -1.0f;
    if (dir.Normalize() > 0.0f) f.FaceDirection(dir, true, 2, 1, true, false, false);
    f.position = at;
    if (ParamInt(Def::ScaleFromCenter, 0) != 0) f.position = f.position - f.NAxis(2) * (0.5f * L);
    f.Scale(1.0f, 1.0f, factor);
    g_pLand->PostMove(m_pEngineObject);
    return 0;
}

int MissileTracer::Save(DataResource* r) {
    m_vStart.Save(r);
    m_olMissile.Save(r);
    m_olSpawner.Save(r);
    r->Write(m_fFadeInLeft);
    r->Write(m_fFadeOutLeft);
    r->Write(m_fBaseLength);
    r->Write(m_bBrokenOff != 0);
    return 0;
}

int MissileTracer::Load(DataResource* r) {
    m_vStart.Load(r);
    m_olMissile.ReleaseObject();
    m_olMissile.Load(r);
    m_olSpawner.ReleaseObject();
    m_olSpawner.Load(r);
    r->Read(&m_fFadeInLeft);
    r->Read(&m_fFadeOutLeft);
    r->Read(&m_fBaseLength);
    bool broken = false;
    r->Read(&broken);
    m_bBrokenOff = broken ? 1 : 0;
    return 0;
}
