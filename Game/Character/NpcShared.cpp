#include "Game/Character/NpcShared.h"

#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"

namespace {
// A noise's lifetime when added; each frame's flush takes 1 from it, and it is heard while 1 is left.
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
