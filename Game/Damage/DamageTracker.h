// DamageTracker: a character's memory of the hits it took in the last 30 seconds (who, how hard,
// what kind, when), asked by combat behaviours who attacked last and how much and how often.
// The character owns one and feeds it from its damage message; it is not saved.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/Damage/DamageInfo.h"
#include "Shared/Dynarray.h"

class Object;

class DamageTracker {
public:
    // Records older than this many seconds go at the next append.
    static constexpr float kMemorySeconds = 30.0f;

    struct Record {
        ObjectLink attacker;
        float damage = 0.0f;
        EDamageSource source = eDamageUnspecified;
        float time = 0.0f;  // game timer, seconds
    };

    void AppendDamage(DamageMsg* message);
    void CleanUp();

    // Qualifying hits within the window: damage >= minDamage, of `source` (Unspecified: any), and,
    // with sameAttacker, only those of the newest qualifying attacker, who is reported in
    // attackerOut (none otherwise). Hits stamped with one game time count once.
    int GetNumberOfAttacks(float window, bool sameAttacker, float minDamage, EDamageSource source,
                           ObjectLink* attackerOut);
    float GetDamageDoneByAttacker(float window, const Object* attacker) const;
    Object* GetLastAttacker() const;
    float GetTotalDamageDone(float window) const;

    int NumRecords() const { return m_Records.Count(); }
    const Record& GetRecord(int i) const { return m_Records[i]; }

private:
    // Mutable: reading a link whose object is gone clears it.
    mutable DynamicArray<Record, 0> m_Records;
};
