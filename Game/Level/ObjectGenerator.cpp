#include "Game/Level/ObjectGenerator.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GeneratorParams.h"
#include "Game/Items/Follower.h"
#include "Game/Weapons/LightningInitParams.h"
#include "Game/Weapons/Missile.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

// A draw in [0, 1] from rand(): what a generator makes, and when, is the level's play, not its look.
float LevelUnit() { return static_cast<float>(std::rand()) * 4.656613e-10f; }

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr float kDegrees = 0.017453289f;
// A saved count of released objects beyond this is a damaged record.
constexpr int kMaxSavedReleased = 65536;

void Report(const char* text) {
    if (g_pDebug && g_pDebug->GetOutput()) g_pDebug->GetOutput()->Error("%s", text);
}

}  // namespace

const MessageMap ObjectGenerator::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgDestroy, &ObjectGenerator::DestroyGenerator),
    MessageMap::Parameter(Def::MsgStart, &ObjectGenerator::Start),
    MessageMap::Parameter(Def::MsgStop, &ObjectGenerator::Stop),
    MessageMap::Parameter(Def::MsgToggle, &ObjectGenerator::Toggle),
    MessageMap::End(),
};

ObjectGenerator::ObjectGenerator(Object* object) : QFLObject(object) {
    if (!m_pEngineObject) return;
    m_pEngineObject->RegisterMessageMap(s_msgmap);
    m_fLifeLeft = ParamFloat(Def::LifeTime, 0.0f);
    m_iCyclesLeft = ParamInt(Def::LifeCycles, 1);
    m_vStartPosition = m_pEngineObject->GetPosition();
}

ObjectGenerator::~ObjectGenerator() {
    if (m_dwFlags & kDestroyChildren) DestroyAllGenerated();
    m_daReleased.Clear();
    m_olParent.ReleaseObject();
    m_olFollower.ReleaseObject();
    m_olTarget.ReleaseObject();
}

Follower* ObjectGenerator::GetFollower() {
    Object* follower = m_olFollower.GetObject();
    return follower ? dynamic_cast<Follower*>(follower->GetQFLObject()) : nullptr;
}

int ObjectGenerator::Initialize(const ObjInitParams* params) {
    int count = 0, multiples = 0;
    ParamList(Def::Obj, &count);
    ParamList(Def::MultiplesList, &multiples);
    if (count <= 0) {
        Report("Generator's object list is empty!");
        return -9;
    }
    if (multiples > 0 && multiples != count) {
        Report("Generator Multiples List is not the same size as object list!");
        return -9;
    }
    AddObjectToWorld(params);
    if (m_pEngineObject->GetLayerIndex() == -1) return -9;
    if (ParamFloat(Def::LifeTime, 0.0f) == 0.0f) m_dwFlags |= kRunVisible;
    if (ParamInt(Def::DestroyChildren, 0) != 0) m_dwFlags |= kDestroyChildren;
    if (g_pObjectManager && !g_pObjectManager->SpawningHasBegun()) m_dwFlags |= kMadeWhileLoading;
    Object* parent = nullptr;
    if (params) {
        m_dwFlags |= kWithRecord;
        parent = const_cast<ObjectLink&>(params->parent).GetObject();
        if (parent) m_olParent.SetObject(parent);
        if (params->iParamType == GeneratorParams::kParamType) {
            const auto* g = static_cast<const GeneratorParams*>(params);
            m_iPassThrough = g->bTracer;
            m_fSpeedFactor = g->fVelocityFactor;
            m_vBaseVelocity = g->vBaseVelocity;
            m_vExtraVelocity = g->vExtraVelocity;
            m_dwFlags =
                g->bDestroyChildren ? (m_dwFlags | kDestroyChildren) : (m_dwFlags & ~kDestroyChildren);
            if (Object* t = const_cast<ObjectLink&>(g->target).GetObject()) m_olTarget.SetObject(t);
            m_vTargetPoint = g->vTargetPoint;
        }
    }
    if (ParamInt(Def::ActivateInstantly, 1) != 0) Start(nullptr);
    const int follower = ParamInt(Def::FollowerObject, -1);
    if (follower != -1 && g_pObjectManager) {
        ObjInitParams plain;
        if (parent) plain.SetParent(parent);
        plain.SetSpawner(m_pEngineObject);
        SimpleFrame at = m_pEngineObject->GetFrame();
        if (Object* f = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, follower)) {
            m_olFollower.SetObject(f);
            if (Follower* carrier = GetFollower()) {
                carrier->SetParentObj(parent);
                carrier->AddFollowerObj(m_pEngineObject);
            }
        }
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
    if (m_pEngineObject->RunState() == Object::kRunAlways) {
        if (m_fLifeLeft != 0.0f) m_fLifeLeft += g_GameState.GetTimeStep();
        Run();
    }
    return 0;
}

int ObjectGenerator::Start(Param_Message*) {
    m_pEngineObject->SetRunState((m_dwFlags & kRunVisible) ? Object::kRunVisible : Object::kRunAlways);
    m_fReleaseTimer = 0.0f;
    return 0;
}

int ObjectGenerator::Stop(Param_Message*) {
    m_fLifeLeft = 0.0f;
    return 0;
}

int ObjectGenerator::Toggle(Param_Message* m) {
    return m_pEngineObject->RunState() == 0 ? Start(m) : Stop(m);
}

int ObjectGenerator::DestroyGenerator(Param_Message*) {
    m_pEngineObject->Destroy();
    return 0;
}

int ObjectGenerator::Run() {
    if (m_pEngineObject->GetLayerIndex() == -1) {
        m_pEngineObject->Destroy();
        return -9;
    }
    Object* parent = m_olParent.GetObject();
    if (parent && ParamInt(Def::AttachToParent, 0) != 0)
        m_pEngineObject->GetFrameDirty() = parent->GetFrame();
    for (int i = m_daReleased.Count() - 1; i >= 0; --i)
        if (!m_daReleased[i].GetObject()) m_daReleased.RemoveSwapLast(i);
    const float dt = g_GameState.GetTimeStep();
    bool endCycle = false;
    if (m_fLifeLeft != 0.0f) {
        m_fLifeLeft -= dt;
        endCycle = m_fLifeLeft <= 0.0f;
    }
    m_fReleaseTimer -= dt;
    if (m_fReleaseTimer <= 0.0f && (!endCycle || m_fReleaseTimer <= m_fLifeLeft)) {
        ReleaseAllObjects();
        GenerateRandomSound();
    }
    if (endCycle) EndCycle();
    return 0;
}

void ObjectGenerator::ReleaseAllObjects() {
    m_fReleaseTimer =
        ParamFloat(Def::Period, 1.0f) + (LevelUnit() * 2.0f - 1.0f) * ParamFloat(Def::PeriodDeviation, 0.0f);
    int n = 0, multiplesCount = 0;
    const int* list = ParamList(Def::Obj, &n);
    const int* multiples = ParamList(Def::MultiplesList, &multiplesCount);
    if (!list || n <= 0) return;
    int first = 0, last = 0;
    switch (ParamInt(Def::Selection, 0)) {
        case 0:
            first = last = std::rand() % n;
            break;
        case 1:
            first = last = m_iCycleIndex % n;
            m_iCycleIndex = (m_iCycleIndex + 1) % n;
            break;
        default:
            first = 0;
            last = n - 1;
            break;
    }
    const VECTOR3D added = m_vBaseVelocity + m_vExtraVelocity;
    for (int i = first; i <= last; ++i) {
        if (list[i] < 0 || !g_Templatedb(list[i])) continue;
        const int copies = multiplesCount > 0 && multiples ? multiples[i] : ParamInt(Def::Multiples, 1);
        for (int c = 0; c < copies; ++c) ReleaseObject(list[i], added);
    }
}

Object* ObjectGenerator::ReleaseObject(int tmpl, const VECTOR3D& addedVelocity) {
    const int limit = ParamInt(Def::ObjLimit, 0);
    if ((limit > 0 && m_daReleased.Count() >= limit) || !g_pObjectManager) return nullptr;
    const Frame& own = m_pEngineObject->GetFrame();
    VECTOR3D d = own.GetAxis(2) * -own.invLength.z;
    const float speed = ParamFloat(Def::InitVel, 1.0f) * 2048.0f;
    SimpleFrame at = own;
    VECTOR3D v;
    if (ParamInt(Def::MaxCone, 0) == 0) {
        v = d * speed;
        if (const int a = ParamInt(Def::VelRot, 0); a != 0)
            v.Rotate(static_cast<float>(a) * kDegrees, VECTOR3D(0, 1, 0));
        if (const int a = ParamInt(Def::VelXRot, 0); a != 0)
            v.Rotate(static_cast<float>(a) * kDegrees, own.NAxis(0));
        if (const int a = ParamInt(Def::VelZRot, 0); a != 0)
            v.Rotate(static_cast<float>(a) * kDegrees, own.NAxis(2));
        v.y += ParamFloat(Def::VerVel, 0.2f) * (LevelUnit() + 0.5f) * 2048.0f;
        v.x += (2.0f * LevelUnit() - 1.0f) * ParamFloat(Def::HorVel, 1.0f) * 2048.0f;
        v.z += (2.0f * LevelUnit() - 1.0f) * ParamFloat(Def::HorVel, 1.0f) * 2048.0f;
    } else {
        const float lo = static_cast<float>(ParamInt(Def::MinCone, 0)),
                    hi = static_cast<float>(ParamInt(Def::MaxCone, 0));
        d.Rotate((lo + LevelUnit() * (hi - lo)) * kDegrees, own.NAxis(1));
        d.Rotate(LevelUnit() * 6.283185f, own.NAxis(2));
        if (const float back = ParamFloat(Def::RadiusOffset, 0.0f); back > 0.0f)
            at.position = at.position - d * back;
        v = d * speed;
    }
    if (ParamInt(Def::AlignToVelocity, 0) != 0 && v.Mag2() >= kSmallestNormal)
        Missile::FrameFromZ(at, v.Normalized() * -1.0f);
    v = v + addedVelocity;
    Object* parent = m_olParent.GetObject();
    const ObjectTemplate* row = g_Templatedb(tmpl);
    const unsigned int cls = row ? row->GetClassId() : 0u;
    Object* made = nullptr;
    if (cls == MissileDef::kClassId || cls == BouncingObjectDef::kClassId) {
        MissileParams record;
        if (parent) record.SetParent(parent);
        record.bTracer = m_iPassThrough;
        record.fVelocityFraction = m_fSpeedFactor;
        if (Object* t = m_olTarget.GetObject()) record.target.SetObject(t);
        record.vTargetPoint = m_vTargetPoint;
        made = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, tmpl);
        record.ReleaseLinks();
    } else if (cls == LightningDef::kClassId) {
        // A released bolt looks for branches and points at the generator's target.
        LightningInitParams record;
        record.SetParent(parent ? parent : m_pEngineObject);
        record.SetSpawner(m_pEngineObject);
        record.bSeekBranches = 1;
        record.iArcs = -1;
        record.fLength = -1.0f;
        if (Object* t = m_olTarget.GetObject()) record.target.SetObject(t);
        made = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, tmpl);
        record.ReleaseLinks();
    } else if (cls == Def::kClassId) {
        GeneratorParams record;
        if (parent) record.SetSpawner(parent);
        record.bTracer = m_iPassThrough;
        record.bDestroyChildren = const_cast<ObjectTemplate*>(row)->GetParams().Int(Def::DestroyChildren, 0);
        record.vBaseVelocity = m_vBaseVelocity;
        made = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, tmpl);
        record.ReleaseLinks();
    } else {
        ObjInitParams plain;
        plain.SetParent(parent ? parent : m_pEngineObject);
        plain.SetSpawner(m_pEngineObject);
        made = g_pObjectManager->SpawnObject(m_pEngineObject, &at, &plain, tmpl);
        plain.ReleaseParent();
        plain.ReleaseSpawner();
    }
    if (!made) return nullptr;
    if (ParamInt(Def::InheritLinks, 0) != 0)
        if (Follower* f = GetFollower()) f->AddFollowerObj(made);
    m_daReleased.Add(ObjectLink(made));
    m_dwFlags |= kHasReleased;
    if (made->RunState() == Object::kRunVisible) made->SetRunState(Object::kRunAlways);
    if (made->DetectState() == Object::kDetectVisible) made->SetDetectState(Object::kDetectAlways);
    return made;
}

void ObjectGenerator::EndCycle() {
    m_pEngineObject->SetRunState(0);
    m_fLifeLeft = ParamFloat(Def::LifeTime, 0.0f);
    if (m_iCyclesLeft != 0 && --m_iCyclesLeft == 0) m_pEngineObject->Destroy();
}

void ObjectGenerator::GenerateRandomSound() {
    int count = 0;
    int* list = ParamList(Def::Sound, &count);
    if (!list || count <= 0 || !g_pSounddb) return;
    const DataUnitID sound = g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count,
                                                        count > 1 ? PresentationRand() % count : -1, -1);
    if (sound != 0) g_pSounddb->Play(sound, m_pEngineObject->GetPosition(), 0, 0.0f);
}

void ObjectGenerator::DestroyAllGenerated() {
    for (ObjectLink& link : m_daReleased)
        if (Object* o = link.GetObject()) o->Destroy();
    if (Object* f = m_olFollower.GetObject()) f->Destroy();
    m_daReleased.Clear();
}

int ObjectGenerator::RestoreMethod() const {
    // What a level's generator released is saved in full: made again from the level, it would
    // release it a second time.
    if ((m_dwFlags & kMadeWhileLoading) == 0 || (m_dwFlags & kHasReleased) != 0) return kRestoreFull;
    return (m_dwFlags & kWithRecord) ? kRestoreLeaveOut : kRestoreAsLevel;
}

int ObjectGenerator::Save(DataResource* r) {
    r->Write(static_cast<unsigned int>(m_dwFlags));
    r->Write(m_iCycleIndex);
    r->Write(m_iCyclesLeft);
    r->Write(m_fReleaseTimer);
    r->Write(m_fLifeLeft);
    m_vBaseVelocity.Save(r);
    m_vExtraVelocity.Save(r);
    m_olParent.Save(r);
    r->Write(m_daReleased.Count());
    for (ObjectLink& link : m_daReleased) link.Save(r);
    return 0;
}

int ObjectGenerator::Load(DataResource* r) {
    m_daReleased.Clear();
    unsigned int flags = 0;
    r->Read(&flags);
    m_dwFlags = flags;
    r->Read(&m_iCycleIndex);
    r->Read(&m_iCyclesLeft);
    r->Read(&m_fReleaseTimer);
    r->Read(&m_fLifeLeft);
    m_vBaseVelocity.Load(r);
    m_vExtraVelocity.Load(r);
    m_olParent.ReleaseObject();
    m_olParent.Load(r);
    int n = 0;
    r->Read(&n);
    if (n < 0 || n > kMaxSavedReleased) return -1;
    if (n > 0) m_daReleased.Grow(n);
    for (int i = 0; i < n; ++i) m_daReleased[i].Load(r);
    return 0;
}
