// NPC objects over template rows of the game's definitions: an NPC template, behaviour templates
// with filters, and NPCs made from them with their game objects.
#pragma once

#include <vector>

#include "Game/Behavior/NpcBehaviorManager.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Npc/Npc.h"

namespace npctest {

class NpcTest : public gametest::GameObjectTest {
protected:
    void TearDown() override {
        for (Npc* npc : m_Npcs) {
            Object* o = npc->GetEngineObject();
            delete npc;
            o->SetQFLObject(NullQFLObject::Get());
        }
        m_Npcs.clear();
        Npc::m_siNumNpcsInvestigatingPlayer = 0;
        Npc::m_siNumNpcsTargetingPlayer = 0;
        g_ObjectManager.SetPlayerObject(nullptr);
        gametest::GameObjectTest::TearDown();
    }

    // A behaviour template of the definition whose "Filter" lists the ids.
    int BehaviorRow(unsigned int definition, const std::vector<int>& filter = {}) {
        const ObjectDefinition* def = FindObjectDefinition(definition);
        std::vector<int> values(static_cast<size_t>(def->iNumParams), 0);
        if (!filter.empty()) {
            values[0] = static_cast<int>((filter.size() << 16) | static_cast<unsigned>(def->iNumParams));
            values.insert(values.end(), filter.begin(), filter.end());
        }
        return Row(definition, values);
    }
    // A template of the class with the given parameters (index, value) and lists (index, entries);
    // the rest take the registry's defaults.
    int TemplateRow(unsigned int classId, const std::vector<std::pair<int, int>>& values,
                    const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        return Row(classId, gametest::TemplateValues(classId, values, lists));
    }
    // An NPC template with the given parameters (index, value) and lists (index, entries).
    int NpcRow(const std::vector<std::pair<int, int>>& values,
               const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
        return TemplateRow(NPCDef::kClassId, values, lists);
    }
    Npc* MakeNpc(int row, const VECTOR3D& at = VECTOR3D()) {
        Object* o = Make(row, at);
        auto* npc = new Npc(o);
        o->SetQFLObject(npc);
        m_Npcs.push_back(npc);
        return npc;
    }
    static NpcBehaviorManager& Manager(Npc* npc) {
        return static_cast<NpcBehaviorManager&>(npc->GetBehaviorManager());
    }
    Object* MakePlayer(const VECTOR3D& at = VECTOR3D()) {
        Object* player = Make(Row(PlayerDef::kClassId), at);
        g_ObjectManager.SetPlayerObject(player);
        return player;
    }

    std::vector<Npc*> m_Npcs;
};

}  // namespace npctest
