// The hero in a fight: a bare actor whose one channel the test ends and blends, a sword with its
// weapon properties in the inventory, and a controller whose buttons the test holds.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "Engine/Anim/Actor.h"
#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Input/InputTestSupport.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Core/Settings.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/ItemTestSupport.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/Player.h"

struct ActorTestAccess {
    static NodeController& Channel(Actor& a) {
        if (a.m_Controllers.IsEmpty()) a.m_Controllers.Add(NodeController());
        return a.m_Controllers[0];
    }
};

namespace itemtest {

// A bare actor with one channel: requests set its animation and speed (a request with a
// transition time starts a transition the test ends), the test ends the animation, and objects
// attach to numbered nodes.
class SwingActor : public Actor {
public:
    explicit SwingActor(Object* o) : Actor(o) { ActorTestAccess::Channel(*this).m_dwFlags = 0; }
    int SetChannel(int node, ActorSetChannel* r) override {
        if (r->flags & ActorSetChannel::kRootSwitches) {
            SetRootNodeTranslationAndRotation(r);
            return 0;
        }
        if (node != 0) return 0;
        requests.push_back(*r);
        NodeController& c = ActorTestAccess::Channel(*this);
        if (r->animation != 0) {
            c.m_Animation = r->animation;
            c.m_dwFlags &= ~NodeController::kEnded;
            played.push_back(r->animation);
            if ((r->flags & ActorSetChannel::kTransitionTime) && r->transitionTime > 0.0f)
                c.m_dwFlags |= NodeController::kInTransition;
        }
        if (r->flags & ActorSetChannel::kSpeed) c.m_fSpeed = r->speed;
        return 0;
    }
    void Finish() { ActorTestAccess::Channel(*this).m_dwFlags |= NodeController::kEnded; }
    void EndTransition() { ActorTestAccess::Channel(*this).m_dwFlags &= ~NodeController::kInTransition; }
    bool AttachObject(int node, Object* object, bool, bool) override {
        if (!object) return false;
        held[node] = object;
        return true;
    }
    Object* DetachObject(int node) override {
        Object* o = held.count(node) ? held[node] : nullptr;
        held.erase(node);
        return o;
    }
    Object* GetAttachedObjectByNode(int node) override { return held.count(node) ? held[node] : nullptr; }
    std::vector<ActorSetChannel> requests;
    std::vector<DataUnitID> played;
    std::map<int, Object*> held;
};

class CombatFixture : public ItemFixture {
protected:
    static constexpr int kHand = 12;

    // Rows as SetUpItems makes them, the first of `own` the sword and the second its weapon
    // properties; the hero at (30000, 0, 30000) facing minus Z, with the actor and the sword
    // sheathed.
    void SetUpCombat(DatabaseID db, std::initializer_list<unsigned int> own) {
        SetUpItems(db, own);
        SetParam(Own(0), MeleeWeaponDef::RightProperties, Own(1));
        SetParam(Own(1), PlayerWeaponPropertiesDef::WeaponChan, kHand);
        sdk::pad::ResetForTest();
        m_pPrevious = g_pDeviceManager;
        m_pManager = new InputDeviceManager;
        g_pDeviceManager = m_pManager;
        InputDeviceManager::SetDevice(eInputDevicePad1, &pad);
        ASSERT_TRUE(m_pManager->Initialize());
        Settings::BindDefaultInputCommands();
        hero = MakeHero(VECTOR3D(30000.0f, 0.0f, 30000.0f));
        g_ObjectManager.SetPlayerObject(hero->GetEngineObject());
        actor = std::make_unique<SwingActor>(hero->GetEngineObject());
        hero->GetEngineObject()->SetActor(actor.get());
        ASSERT_EQ(hero->AddToInventory(Own(0), 1), 1);
    }
    void TearDown() override {
        for (auto& n : npcs) {
            g_QFLGlobals.m_NPCList.Remove(n->GetEngineObject());
            n->GetEngineObject()->SetRunState(Object::kRunNever);
            n->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        }
        npcs.clear();
        // The actor goes before the hero's object, which its destructor still reads.
        if (hero) hero->GetEngineObject()->SetActor(nullptr);
        actor.reset();
        if (m_pManager) {
            m_pManager->Terminate();
            delete m_pManager;
            g_pDeviceManager = m_pPrevious;
            InputDeviceManager::SetDevice(eInputDevicePad1, &g_PS2Pad1);
            sdk::pad::ResetForTest();
        }
        ItemFixture::TearDown();
    }
    Object* Draw() {
        Object* sword = hero->EquipWeapon(Own(0));
        EXPECT_NE(sword, nullptr);
        return sword;
    }
    DataUnitID Playing() const { return actor->GetAnimID(0); }
    // An NPC of the row on the level's list at a position: running, switched on, at full health,
    // drawn this frame and on layer 0; hostile unless it shares the hero's team.
    Npc* EnemyNpc(int row, const VECTOR3D& at) {
        Object* o = Place(nullptr, at, row, 300.0f);
        npcs.push_back(std::make_unique<Npc>(o));
        Npc* npc = npcs.back().get();
        o->SetQFLObject(npc);
        o->SetLayerIndex(0);
        npc->SetIsOn(true);
        npc->InitializeHealth(100.0f, 100.0f, false);
        o->SetRunState(Object::kRunAlways);
        o->SetRendered(true);
        g_QFLGlobals.m_NPCList.Add(o);
        return npc;
    }
    // One frame of `ms`: the game time, the controller, the hero's states.
    void Tick(unsigned int ms = 33) {
        playertest::g_uiNow += ms;
        g_GameState.UpdateTime();
        m_pManager->Update(true);
        hero->UpdateStateSystem();
    }
    Player* hero = nullptr;
    std::unique_ptr<SwingActor> actor;
    std::vector<std::unique_ptr<Npc>> npcs;
    inputtest::FakeDevice pad;

private:
    InputDeviceManager* m_pManager = nullptr;
    InputDeviceManager* m_pPrevious = nullptr;
};

}  // namespace itemtest
