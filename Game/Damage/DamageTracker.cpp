#include "Game/Damage/DamageTracker.h"

#include <cfloat>

#include "Engine/Core/GameState.h"

void DamageTracker::AppendDamage(DamageMsg* message) {
    CleanUp();
    if (!message) return;
    Record r;
    r.attacker = message->m_Info.m_Attacker;
    r.damage = message->m_Info.m_fDamage;
    r.source = message->m_Info.m_eSource;
    r.time = g_GameState.GetGameTimer();
    m_Records.Add(r);
}

void DamageTracker::CleanUp() {
    const float now = g_GameState.GetGameTimer();
    for (int i = m_Records.Count() - 1; i >= 0; --i)
        if (now - m_Records[i].time > kMemorySeconds) m_Records.Remove(i);
}

int DamageTracker::GetNumberOfAttacks(float window, bool sameAttacker, float minDamage, EDamageSource source,
                                      ObjectLink* attackerOut) {
    const float threshold = g_GameState.GetGameTimer() - window;
    float last = FLT_MAX;
    int count = 0;
    ObjectLink chosen;
    bool haveChosen = false;
    for (int i = m_Records.Count() - 1; i >= 0; --i) {
        Record& r = m_Records[i];
        if (r.time < threshold) break;
        // Several hits of one volley share a game time: count the first and go on past the rest.
        if (r.time == last) continue;
        if (r.damage < minDamage) continue;
        if (source != eDamageUnspecified && source != r.source) continue;
        if (haveChosen && r.attacker.GetObject() != chosen.GetObject()) continue;
        ++count;
        if (sameAttacker && !haveChosen) {
            chosen = r.attacker;
            haveChosen = true;
        }
        last = r.time;
    }
    if (attackerOut) *attackerOut = chosen;
    return count;
}

float DamageTracker::GetDamageDoneByAttacker(float window, const Object* attacker) const {
    if (!attacker) return 0.0f;
    const float threshold = g_GameState.GetGameTimer() - window;
    float sum = 0.0f;
    for (int i = m_Records.Count() - 1; i >= 0; --i) {
        const Record& r = m_Records[i];
        if (r.time < threshold) break;
        if (const_cast<Record&>(r).attacker.GetObject() == attacker) sum += r.damage;
    }
    return sum;
}

Object* DamageTracker::GetLastAttacker() const {
    return m_Records.IsEmpty() ? nullptr : m_Records.Last().attacker.GetObject();
}

float DamageTracker::GetTotalDamageDone(float window) const {
    const float threshold = g_GameState.GetGameTimer() - window;
    float sum = 0.0f;
    for (int i = m_Records.Count() - 1; i >= 0; --i) {
        if (m_Records[i].time < threshold) break;
        sum += m_Records[i].damage;
    }
    return sum;
}
