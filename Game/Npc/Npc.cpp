#include "Game/Npc/Npc.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
// How long a noise stays in the list, in seconds.
constexpr float kNoiseTime = 2.0f;
}  // namespace

DynamicArray<NpcNoise, 8> Npc::s_daNoiseList;

bool Npc::Is(const Object* object) {
    if (!object) return false;
    const ObjectTemplate* row = (*g_pTemplatedb)(object->GetTemplateIndex());
    return row && row->GetClassId() == kClassId;
}

void Npc::AddSound(const VECTOR3D& position, int team, int soundTemplate) {
    s_daNoiseList.Add(NpcNoise{position, team, soundTemplate, kNoiseTime});
}
