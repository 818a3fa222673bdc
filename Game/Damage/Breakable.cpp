#include "Game/Damage/Breakable.h"

#include <cmath>

#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Damage/DamageInfo.h"

namespace {

constexpr struct {
    int destructionGen = -1;
    int alignToDestroyer = 0;
    int itemGen = -1;
} kDefault;

// Below this a cross product of unit vectors is taken as parallel.
constexpr float kParallel = 1e-4f;

}  // namespace

const MessageMap Breakable::s_msgmap[] = {
    MessageMap::Parameter(Def::MsgDestroy, &Breakable::Destroy),
    MessageMap::Chain(DamageableQFLObject::s_msgmap),
};

Breakable::Breakable(Object* object) : DamageableQFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

Breakable::~Breakable() = default;

int Breakable::Initialize(const ObjInitParams* params) {
    SetDesiredDetectState();
    AddObjectToWorld(params);
    return 0;
}

void Breakable::SetDesiredDetectState() {
    const bool generators = ParamInt(Def::DestructionGen, kDefault.destructionGen) >= 0 ||
                            ParamInt(Def::ItemGen, kDefault.itemGen) >= 0;
    m_pEngineObject->SetDetectState(generators ? Object::kDetectVisible : Object::kDetectNever);
}

// The generators' templates are resident with the level's template database here, so there is
// nothing to fetch ahead of the blow.
int Breakable::Detect() { return 0; }

int Breakable::Load(DataResource* r) { return DamageableQFLObject::Load(r); }

int Breakable::Save(DataResource* r) { return DamageableQFLObject::Save(r); }

int Breakable::RestoreMethod() const { return ShouldSave() ? kRestoreFull : kRestoreAsLevel; }

float Breakable::ProcessDamage(DamageInfo& info) {
    if (GetHealth() <= 0.0f) return 0.0f;
    TakeDamage(info.m_fDamage);
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgDamageRecieved, nullptr);
    if (IsDead()) BlowUp(&info.m_vImpactDir, info.m_Attacker.GetObject());
    return 0.0f;
}

int Breakable::BlowUp(VECTOR3D* direction, Object* destroyer) {
    SpawnDestructionGen(direction, destroyer);
    SpawnItemGen();
    return Destroy(nullptr);
}

SimpleFrame Breakable::AlignedFrame(const SimpleFrame& frame, const VECTOR3D* direction) {
    SimpleFrame at = frame;
    at.NormalizeAxis(true, true, true);
    if (!direction) return at;
    const float length = direction->Mag();
    if (length <= 0.0f) return at;
    const VECTOR3D z = *direction * (-1.0f / length);
    VECTOR3D x = z.Cross(VECTOR3D::vUnitAxisY);
    // Straight up or down there is no horizontal to cross with: take the world x axis instead.
    if (x.Mag() < kParallel) x = z.Cross(VECTOR3D::vUnitAxisX);
    x.Normalize();
    VECTOR3D y = x.Cross(z);
    y.Normalize();
    at.SetAxis(0, x);
    at.SetAxis(1, y);
    at.SetAxis(2, z);
    return at;
}

int Breakable::SpawnDestructionGen(VECTOR3D* direction, Object* destroyer) {
    const int generator = ParamInt(Def::DestructionGen, kDefault.destructionGen);
    if (generator < 0) return -9;
    const bool align = ParamInt(Def::AlignToDestroyer, kDefault.alignToDestroyer) != 0;
    SimpleFrame at = AlignedFrame(m_pEngineObject->GetFrame(), align ? direction : nullptr);
    ObjInitParams record;
    record.SetParamType(0);
    record.SetParent(destroyer ? destroyer : m_pEngineObject);
    record.SetSpawner(m_pEngineObject);
    g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, generator);
    return 0;
}

int Breakable::SpawnItemGen() {
    const int generator = ParamInt(Def::ItemGen, kDefault.itemGen);
    if (generator < 0) return -9;
    SimpleFrame at = AlignedFrame(m_pEngineObject->GetFrame(), nullptr);
    ObjInitParams record;
    record.SetParamType(0);
    record.SetParent(m_pEngineObject);
    record.SetSpawner(m_pEngineObject);
    g_pObjectManager->SpawnObject(m_pEngineObject, &at, &record, generator);
    return 0;
}

int Breakable::Destroy(Param_Message*) {
    g_pMessage->SendParameterMessage(m_pEngineObject, Def::MsgDestroyed, nullptr);
    m_pEngineObject->Destroy();
    return 0;
}
