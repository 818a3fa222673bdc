// The hero on the collide tests' ground: template rows of the game's classes in a database of the
// test's own, the game library registered, the collide filter set up from the game's definitions
// and a millisecond clock the test steps; heroes made from the rows with their collider objects,
// and frames of their run and detect passes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "Engine/Collide/ColliderTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "support/GameObjectTestSupport.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/Damage/ColliderObject.h"
#include "Game/Player/Player.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/ObjParams.h"

namespace playertest {

inline unsigned int g_uiNow = 1000;
inline unsigned int Now() { return g_uiNow; }

class PlayerFixture : public collidetest::ColliderTest {
protected:
    // The hero's row names the collider's as its collider object; the test's own rows follow.
    enum { kHeroRow, kColliderRow, kFirstOwnRow };

    // Rows in `db`: the hero's, its collider's, then one of each class in `own`.
    void SetUpRows(DatabaseID db, std::initializer_list<unsigned int> own = {}) {
        m_Db = db;
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        first = g_Templatedb.AddObjectTemplates(kFirstOwnRow + static_cast<int>(own.size()), db);
        ASSERT_GE(first, 0);
        Fill(kHeroRow, Player::kPlayerClass);
        Fill(kColliderRow, ColliderObject::kClassId);
        int row = kFirstOwnRow;
        for (unsigned int classId : own) Fill(row++, classId);
        SetHero(PlayerDef::Collider, first + kColliderRow);
        // The filter knows the game's definitions and the rows' object types.
        gametest::CollideWithTheGameLibrary();
        g_uiNow = 1000;
        SetMillisecondClock(&Now);
        g_GameState.Pause(false, false);
    }
    void TearDown() override {
        for (auto& p : heroes) {
            // The collider object is the fixture's record: unbind it before the player goes.
            p->GetCollider()->SetColliderObject(nullptr, false);
            p->GetEngineObject()->SetQFLObject(NullQFLObject::Get());
        }
        heroes.clear();
        g_ObjectManager.SetPlayerObject(nullptr);
        // Spawned objects go with the test: left to the object manager's exit, they would be freed
        // after the template database they point into. Each frees its game object (the hero's
        // collider object keeps a link to the hero, which would be left unreleased).
        for (Object* c : spawned) {
            g_Land.DisassociateObjectFromLayers(c);
            c->Free();
        }
        spawned.clear();
        ColliderTest::TearDown();
        g_Templatedb.RemoveDatabase(m_Db);
        TemplateDataBase::SetDefinitionLookup(nullptr);
        g_QFLHandler.Release();
        SetMillisecondClock(nullptr);
    }

    // A row of a class with its definition's defaults, template and channel links unset.
    void Fill(int row, unsigned int classId) {
        const ObjectDefinition* def = FindObjectDefinition(classId);
        ObjectTemplate* t = g_Templatedb(first + row);
        t->SetClass(classId, static_cast<int>(def->dwObjectType));
        ASSERT_EQ(t->GetParams().AddTemplateParams(def->iNumParams), 0);
        int* data = t->GetParams().GetBlock()->GetDataPointer();
        for (int i = 0; i < def->iNumParams; ++i) {
            const ObjParam* p = GetObjParam(def, i);
            data[i] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
            if (p->BaseType() == ePARAM_TEMPLATE || p->BaseType() == ePARAM_CHANNEL) data[i] = -1;
        }
        t->SetFlagBits(ObjectTemplate::kResolved);
    }
    void SetHero(int index, int value) {
        g_Templatedb(first + kHeroRow)->GetParams().GetBlock()->GetDataPointer()[index] = value;
    }

    // The hero at a position, with its collider object spawned from its template and given the
    // collider shape (test rows name no model).
    Player* MakeHero(const VECTOR3D& at) {
        Object* o = Place(nullptr, at, first + kHeroRow, 900.0f);
        heroes.push_back(std::make_unique<Player>(o));
        Player* p = heroes.back().get();
        o->SetQFLObject(p);
        EXPECT_EQ(p->Initialize(nullptr), 0);
        Object* c = p->SpawnCollider();
        EXPECT_NE(c, nullptr);
        if (!c) return p;
        spawned.push_back(c);
        c->SetModelID((shape ? shape : (shape = HeroShape()))->GetID());
        if (Model* m = c->GetModel(1)) m->Release(0);
        p->GetCollider()->SetColliderObject(c, true);
        p->GetCollider()->SetFootNode(collidetest::kFoot);
        p->GetCollider()->UpdateLastPosition(at);
        EXPECT_FALSE(p->GetCollider()->IsModelPending());
        return p;
    }

    // One frame of `ms`: the run pass, the hero moved by `motion` as root motion would, the
    // detect pass.
    void Frame(Player* p, const VECTOR3D& motion = VECTOR3D(), unsigned int ms = 33) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
        NextFrame();
        p->Run();
        if (motion.Mag2() > 0.0f) Move(p->GetEngineObject(), p->GetEngineObject()->GetPosition() + motion);
        p->Detect();
    }

    int first = -1;
    std::vector<std::unique_ptr<Player>> heroes;
    std::vector<Object*> spawned;

private:
    DatabaseID m_Db = 0;
};

}  // namespace playertest
