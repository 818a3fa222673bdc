#include "Game/Behavior/Combat/ProjectileAttackBehavior.h"

#include <algorithm>
#include <cstdlib>

#include "Engine/World/TemplateDataBase.h"

namespace {

constexpr float kWorldUnitsPerLu = 2048.0f;

const int* AttackList(int behaviorTemplate, int* count) {
    *count = 0;
    ObjectTemplate* row = behaviorTemplate >= 0 ? g_pTemplatedb->GetTemplate(behaviorTemplate) : nullptr;
    return row ? row->GetParams().List(ProjectileAttackBehaviorDef::Attacks, count) : nullptr;
}

float AttackFloat(int attack, int index, float fallback) {
    ObjectTemplate* row = attack >= 0 ? g_pTemplatedb->GetTemplate(attack) : nullptr;
    return row ? row->GetParams().Float(index, fallback) : fallback;
}

}  // namespace

float ProjectileAttackBehavior::GetMaximumAttackRadius(int behaviorTemplate) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    float best = 0.0f;
    for (int i = 0; i < count; ++i)
        if (attacks[i] != -1)
            best = std::max(best,
                            AttackFloat(attacks[i], AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu);
    return best;
}

float ProjectileAttackBehavior::GetRandomAttackRadius(int behaviorTemplate) {
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    if (count <= 0) return 0.0f;
    const int attack = attacks[std::rand() % count];
    return attack == -1 ? 0.0f : AttackFloat(attack, AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu;
}

void ProjectileAttackBehavior::GetAttackRadiusExtremes(int behaviorTemplate, float& minimum, float& maximum) {
    minimum = 3.4028235e38f;
    maximum = 0.0f;
    int count = 0;
    const int* attacks = AttackList(behaviorTemplate, &count);
    for (int i = 0; i < count; ++i) {
        if (attacks[i] == -1) continue;
        minimum =
            std::min(minimum, AttackFloat(attacks[i], AttackDef::NPCAttackRangeMin, 0.2f) * kWorldUnitsPerLu);
        maximum =
            std::max(maximum, AttackFloat(attacks[i], AttackDef::NPCAttackRangeMax, 0.8f) * kWorldUnitsPerLu);
    }
    minimum = std::min(minimum, maximum);
}
