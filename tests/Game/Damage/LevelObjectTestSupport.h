// Level objects on the collide tests' floor: the game library registered, template rows of the
// game's definitions (with the registry's defaults) in databases of the test's own, the collide
// filter rebuilt from them, game objects placed on the floor, a clock the test steps, and the
// messages each placed object receives.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Engine/Collide/CollideTestSupport.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/World/GameMessage.h"
#include "Engine/Core/Timers.h"
#include "support/GameObjectTestSupport.h"

namespace leveltest {

inline unsigned int g_uiNow = 1000;
inline unsigned int Now() { return g_uiNow; }

// One message as a listener received it.
struct Heard {
    unsigned int number;
    Object* from;
    Object* about;
};

// A game object that keeps every message sent to it.
class Listener : public QFLObject {
public:
    explicit Listener(Object* o) : QFLObject(o) {}
    int ReceiveMessage(Param_Message* m) override {
        heard.push_back({m->message->GetMsgValue() & 0xFFFFu, m->from, m->message->GetAboutObject()});
        return 0;
    }
    std::vector<Heard> heard;
};

class LevelObjectTest : public collidetest::CollideTest {
protected:
    static constexpr DatabaseID kFirstDb = 0x60;

    void SetUp() override {
        CollideTest::SetUp();
        gametest::CollideWithTheGameLibrary();
        TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition);
        g_uiNow = 1000;
        SetMillisecondClock(&Now);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
        ResetFilter();
        // Objects another suite left in the level may carry a row index this test's rows reuse.
        int i = 0;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i)) m_Before.push_back(o);
    }
    void TearDown() override {
        for (auto& g : game) {
            Object* o = g->GetEngineObject();
            if (o) o->SetQFLObject(NullQFLObject::Get());
        }
        game.clear();
        g_ObjectManager.SetPlayerObject(nullptr);
        FreeSpawned();
        CollideTest::TearDown();
        for (auto it = m_Databases.rbegin(); it != m_Databases.rend(); ++it) g_Templatedb.RemoveDatabase(*it);
        m_Databases.clear();
        TemplateDataBase::SetDefinitionLookup(nullptr);
        g_QFLHandler.Release();
        SetMillisecondClock(nullptr);
    }

    // The filter as the game sets it up, over the rows there are now.
    void ResetFilter() {
        CollideFilter& f = g_Collide.GetFilter();
        f.Init(19);
        f.TestAllDefault(true);
        f.RevertToDefaults();
    }

    // A row of the class (gametest::AddRow) in a database of the test's own; the filter is set
    // up again to know it. Returns the row index.
    int Row(unsigned int classId, const std::vector<int>& values = {}) {
        const DatabaseID db = static_cast<DatabaseID>(kFirstDb + m_Databases.size());
        m_Databases.push_back(db);
        const int index = gametest::AddRow(db, classId, values);
        ResetFilter();
        return index;
    }
    void SetParam(int row, int index, int value) {
        g_Templatedb(row)->GetParams().GetBlock()->GetDataPointer()[index] = value;
    }

    // An object of the row on the floor with a game object of class T (made from the object).
    template <class T>
    T* Put(int row, const VECTOR3D& at, Model* model = nullptr, float radius = 300.0f) {
        Object* o = Place(model, at, row, radius);
        auto made = std::make_unique<T>(o);
        T* q = made.get();
        o->SetQFLObject(q);
        game.push_back(std::move(made));
        return q;
    }
    Listener* Listen(const VECTOR3D& at = VECTOR3D(100000.0f, 0.0f, 100000.0f)) {
        if (m_iListenerRow < 0) m_iListenerRow = Row(0x10106);  // any class: its map is dropped
        Listener* l = Put<Listener>(m_iListenerRow, at);
        // The row's own class registered its message map when the object was made.
        l->GetEngineObject()->RegisterMessageMap(nullptr);
        return l;
    }
    static void Link(Object* from, Object* to) { from->GetLinks().AddLink(to); }
    static void Link(QFLObject* from, QFLObject* to) { Link(from->GetEngineObject(), to->GetEngineObject()); }

    void Advance(unsigned int ms) {
        g_uiNow += ms;
        g_GameState.UpdateTime();
    }

    // The objects the object manager made from `row` since the test began.
    std::vector<Object*> MadeFrom(int row) {
        std::vector<Object*> out;
        int i = 0;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i))
            if (o->GetTemplateIndex() == row &&
                std::find(m_Before.begin(), m_Before.end(), o) == m_Before.end())
                out.push_back(o);
        return out;
    }
    void FreeSpawned() {
        int i = 0;
        std::vector<Object*> pool;
        while (Object* o = g_ObjectManager.GetNextObjectInLevel(i)) pool.push_back(o);
        for (Object* o : pool) {
            g_ObjectManager.RemoveFromDestroyQueue(o);
            g_Land.DisassociateObjectFromLayers(o);
            g_ObjectManager.FreeObject(o);  // its game object goes back through the library
        }
    }

    std::vector<std::unique_ptr<QFLObject>> game;

private:
    std::vector<DatabaseID> m_Databases;
    std::vector<Object*> m_Before;
    int m_iListenerRow = -1;
};

}  // namespace leveltest
