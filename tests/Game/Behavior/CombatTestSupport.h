// Fighters for the combat behaviours: NPCs on the level's NPC list with teams, health and a
// landscape layer to see along, the templates of the fighting chain, and a hero with a team.
#pragma once

#include <cstdlib>
#include <vector>

#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/Combat/KillEnemiesBehavior.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Npc/NpcDamageTestSupport.h"

namespace npctest {

// A parent that keeps the reports of its one child.
struct Parent : Behavior {
    using Behavior::Behavior;
    int InternalMessage(int, int message, const BehaviorRetVal*) override {
        reports.push_back(message);
        return 1;
    }
    const char* GetString() const override { return "Parent"; }
    std::vector<int> reports;
};

class CombatTest : public NpcDamageTest {
protected:
    using KE = KillEnemiesBehaviorDef;

    void SetUp() override {
        NpcDamageTest::SetUp();
        std::srand(1);
        m_iGuards = Row(0x10150);
        m_iHeroes = Row(0x10150);
        m_Hero->team = m_iHeroes;
        m_Hero->InitializeHealth(100.0f, 100.0f, false);
    }
    void TearDown() override {
        for (Npc* npc : m_Npcs) g_QFLGlobals.m_NPCList.Remove(npc->GetEngineObject());
        NpcDamageTest::TearDown();
    }
    Object* HeroObject() { return m_Hero->GetEngineObject(); }
    // Moves the object; its world sphere is worked out afresh.
    static void Place(Object* o, const VECTOR3D& at) {
        o->SetPosition(at);
        const BoundingSphere none;
        o->SetBoundingSphere(&none);
    }
    // A target chooser of the guards: the hero's team is the enemy.
    int Chooser(std::vector<std::pair<int, int>> values = {},
                std::vector<std::pair<int, std::vector<int>>> lists = {}) {
        lists.push_back({KE::EnemyTeamList, {m_iHeroes}});
        return TemplateRow(KE::kClassId, values, lists);
    }
    // A guard on the NPC list, on, running, at full health, seeing along layer 0.
    WatchedNpc* Guard(const VECTOR3D& at, std::vector<std::pair<int, int>> values = {}) {
        values.push_back({NPCDef::Team, m_iGuards});
        WatchedNpc* npc = Fighter(NpcRow(values), at);
        Object* o = npc->GetEngineObject();
        o->SetLayerIndex(0);
        o->SetRunState(Object::kRunVisible);
        npc->SetIsOn(true);
        npc->InitializeHealth(100.0f, 100.0f, false);
        g_QFLGlobals.m_NPCList.Add(o);
        return npc;
    }

    int m_iGuards = -1;
    int m_iHeroes = -1;
};

}  // namespace npctest
