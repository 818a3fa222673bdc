#include "Game/Character/NpcShared.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
// How long a noise stays in the list, in seconds.
constexpr float kNoiseTime = 2.0f;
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
