// Items on the collide tests' floor beside a hero: rows of the item classes with their
// definitions' defaults, items made from them with a ball of their own as model, blocks to land
// on, and frames of the items' run and detect passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/ErrorSink.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Items/Item.h"
#include "Game/Player/PlayerTestSupport.h"

namespace itemtest {

// Whether an error recorded since the last look holds the text.
inline bool Said(const char* text) {
    bool found = false;
    for (const std::string& e : ErrorSink::Take()) found = found || e.find(text) != std::string::npos;
    return found;
}

// A damageable object that keeps the hits it is given and takes their damage (or none, blocking).
class Target : public DamageableQFLObject {
public:
    explicit Target(Object* o) : DamageableQFLObject(o) {}
    float ProcessDamage(DamageInfo& info) override {
        hits.push_back(info);
        return blocking ? 0.0f : info.m_fDamage;
    }
    float Total() const {
        float t = 0.0f;
        for (const DamageInfo& h : hits) t += h.m_fDamage;
        return t;
    }
    std::vector<DamageInfo> hits;
    bool blocking = false;
};

class ItemFixture : public playertest::PlayerFixture {
protected:
    void SetUpItems(DatabaseID db, std::initializer_list<unsigned int> own) {
        ColliderTest::SetUp();
        SetUpRows(db, own);
        // Identifiers, as the rows of a loaded database have: the inventory keeps entries by them.
        for (int i = 0; i < kFirstOwnRow + static_cast<int>(own.size()); ++i)
            g_Templatedb(first + i)->SetTemplateId((static_cast<DataUnitID>(db) << 16) |
                                                   static_cast<DataUnitID>(i + 1));
        // The demo's gravity (9.8 m/s^2 at 435 wu/m), and timers started afresh: an earlier run
        // of the game leaves its own.
        g_GameState.SetGravity(4263.0f);
        timers.Reset(true);
        g_GameState.UpdateTime();
        int i = 0;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i)) m_Before.push_back(o);
    }
    void TearDown() override {
        items.clear();
        // What the object manager spawned (colliders, sparkles, generators) goes with the test.
        int i = 0;
        std::vector<Object*> pool;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i))
            if (std::find(m_Before.begin(), m_Before.end(), o) == m_Before.end() &&
                std::find(spawned.begin(), spawned.end(), o) == spawned.end())
                pool.push_back(o);
        for (Object* o : pool) {
            g_ObjectManager.RemoveFromDestroyQueue(o);
            g_Land.DisassociateObjectFromLayers(o);
            g_ObjectManager.FreeObject(o);
        }
        PlayerFixture::TearDown();
    }
    int Own(int i) const { return first + kFirstOwnRow + i; }
    void SetParam(int row, int index, int value) {
        g_Templatedb(row)->GetParams().GetBlock()->GetDataPointer()[index] = value;
    }
    // Parameter `index` of the row becomes a list of `values`, kept after the row's other words.
    void SetList(int row, int index, std::initializer_list<int> values) {
        TemplateParameters* block = g_Templatedb(row)->GetParams().GetBlock();
        const int count = block->NumParams();
        std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
        block->AddParams(static_cast<unsigned int>(count) + static_cast<unsigned int>(values.size()));
        std::copy(kept.begin(), kept.end(), block->GetDataPointer());
        int* data = block->GetDataPointer();
        data[index] = (static_cast<int>(values.size()) << 16) | count;
        std::copy(values.begin(), values.end(), data + count);
    }

    // An item of the row at a position (its origin `radius` above the bottom of its ball), not yet
    // initialised.
    template <class T = Item>
    T* MakeItem(int row, const VECTOR3D& at, float radius = 100.0f) {
        // A ball of its own: a unique model goes with the first collider proxy that gives it back,
        // and items sharing one would be left without a model to sweep with.
        Object* o = Place(Tree({{-1, VECTOR3D(), radius}, {0, VECTOR3D(), radius}}), at, row, radius);
        items.push_back(std::make_unique<T>(o));
        T* item = static_cast<T*>(items.back().get());
        o->SetQFLObject(item);
        return item;
    }
    // A target of the row: a block of half extent `half` at `at`.
    Target* MakeTarget(int row, const VECTOR3D& at, float half) {
        Object* o = Place(Block(half), at, row, half * 1.8f);
        items.push_back(std::make_unique<Target>(o));
        auto* t = static_cast<Target*>(items.back().get());
        o->SetQFLObject(t);
        return t;
    }
    // A dropping item, initialised as a placed one.
    template <class T = Item>
    T* DropItem(int row, const VECTOR3D& at) {
        T* item = MakeItem<T>(row, at);
        EXPECT_EQ(item->Initialize(nullptr), 0);
        return item;
    }
    // One frame of `ms` for the items: their run passes, then their detect passes.
    void Frames(int n, unsigned int ms = 33) {
        for (int f = 0; f < n; ++f) {
            playertest::g_uiNow += ms;
            g_GameState.UpdateTime();
            NextFrame();
            for (auto& i : items)
                if (!i->GetEngineObject()->IsDestroyed()) i->Run();
            for (auto& i : items)
                if (!i->GetEngineObject()->IsDestroyed()) i->Detect();
        }
    }
    // What the object manager made from `row` since the test began, destroyed or not.
    std::vector<Object*> MadeFrom(int row) {
        std::vector<Object*> out;
        int i = 0;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i))
            if (o->GetTemplateIndex() == row &&
                std::find(m_Before.begin(), m_Before.end(), o) == m_Before.end())
                out.push_back(o);
        return out;
    }

    std::vector<std::unique_ptr<QFLObject>> items;

private:
    std::vector<Object*> m_Before;
};

}  // namespace itemtest
