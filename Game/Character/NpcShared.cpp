#include "Game/Character/NpcShared.h"

#include "Engine/World/Object.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Damage/DamageableQFLObject.h"

namespace {
// A noise's lifetime when added; each frame's flush takes 1 from it, and it is heard while 1 is left.
constexpr float kNoiseTime = 2.0f;
constexpr float kLevelUnit = 2048.0f;
constexpr float kPrefetchDistance2 = 6144.0f * 6144.0f;
constexpr struct {
    float turnOffDistance = 40.0f;
    float turnOnDistance = 30.0f;
} kDefault;
}  // namespace

DynamicArray<NpcNoise, 8> NpcShared::s_daNoiseList;

bool NpcShared::Is(const Object* object) {
    if (!object) return false;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row && row->GetClassId() == kClassId;
}

void NpcShared::AddSound(const VECTOR3D& position, int team, int soundTemplate) {
    s_daNoiseList.Add(NpcNoise{position, team, soundTemplate, kNoiseTime});
}

bool NpcShared::GetSound(int index, VECTOR3D& position, int& team, int& soundTemplate) {
    if (index < 0 || index >= s_daNoiseList.Count() || s_daNoiseList[index].time != 1.0f) return false;
    const NpcNoise& noise = s_daNoiseList[index];
    position = noise.position;
    team = noise.team;
    soundTemplate = noise.soundTemplate;
    return true;
}

void NpcShared::FlushList() {
    for (int i = 0; i < s_daNoiseList.Count();) {
        s_daNoiseList[i].time -= 1.0f;
        if (s_daNoiseList[i].time < 1.0f)
            s_daNoiseList.Remove(i);
        else
            ++i;
    }
}

NpcShared* NpcShared::Get(const Object* object) {
    if (!object || object->GetObjectType() != NPCArray::kNpcType) return nullptr;
    QFLObject* q = object->GetQFLObjectUnchecked();
    return q && !q->IsNull() ? dynamic_cast<NpcShared*>(q) : nullptr;
}

void NpcShared::TurnNpcsOnAndOff(const VECTOR3D& hero) {
    NPCArray& list = g_QFLGlobals.m_NPCList;
    for (int i = 0; i < list.Count(); ++i) {
        Object* o = list.Get(i);
        NpcShared* npc = Get(o);
        if (!npc) continue;
        const DamageableQFLObject* body = DamageableQFLObject::Get(o);
        if (body && body->IsDead()) continue;
        const VECTOR3D d = o->GetPosition() - hero;
        const float d2 = d.x * d.x + d.y * d.y + d.z * d.z;
        const ParamClass& p = o->GetParams();
        const float on = p.Float(NPCDef::TurnOnDistance, kDefault.turnOnDistance) * kLevelUnit;
        const float off = p.Float(NPCDef::TurnOffDistance, kDefault.turnOffDistance) * kLevelUnit;
        if (!npc->IsOn() && d2 < on * on)
            npc->TurnOn();
        else if (npc->IsOn() && d2 > off * off)
            npc->TurnOff(false);
        if (d2 < kPrefetchDistance2) npc->DoPrefetching();
    }
}
