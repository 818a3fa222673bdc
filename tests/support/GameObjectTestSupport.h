// Fixtures of the game-object tests: template rows of the game's own definitions with given
// parameter values, and objects made from them whose game-side halves the test constructs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "Engine/Collide/Collide.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/Timers.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/QFLObject.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Flow/QFLRegistration.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/GeneratedFiles/Registries.h"
#include "Shared/ObjParams.h"

namespace gametest {

// A parameter value as its 32-bit word.
inline int F(float f) {
    int i;
    std::memcpy(&i, &f, sizeof i);
    return i;
}

// Registers the game library and sets the collide filter up for the template rows there are now,
// testing every definition. The filter indexes definitions through the library: without it a game
// definition lies beyond the filter's flags and no ray or sweep tests its objects. The test ends
// it with g_QFLHandler.Release().
inline void CollideWithTheGameLibrary() {
    g_QFLHandler.Release();
    RegisterGameLibrary();
    g_QFLHandler.RegisterCompiledInLibrary(*GetCompiledInQFL());
    g_Collide.GetFilter().Init(12);
    g_Collide.GetFilter().TestAllDefault(true);
    g_Collide.GetFilter().RevertToDefaults();
}

// A row of the class, in the new database `db`, with its definition's parameter count; `values`
// overrides the first ones (the rest take the registry's defaults, templates and channels unset),
// and values past the count hold list elements. Returns the row index.
inline int AddRow(DatabaseID db, unsigned int classId, const std::vector<int>& values) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    const int index = g_Templatedb.AddObjectTemplates(1, db);
    ObjectTemplate* row = g_Templatedb(index);
    row->SetClass(classId, static_cast<int>(def->dwObjectType));
    ParamClass& params = row->GetParams();
    params.AddTemplateParams(std::max(def->iNumParams, static_cast<int>(values.size())));
    int* data = params.GetBlock()->GetDataPointer();
    for (int i = 0; i < def->iNumParams; ++i) {
        const ObjParam* p = GetObjParam(def, i);
        data[i] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
        if (p->BaseType() == ePARAM_TEMPLATE || p->BaseType() == ePARAM_CHANNEL) data[i] = -1;
    }
    for (size_t i = 0; i < values.size(); ++i) data[i] = values[i];
    row->SetFlagBits(ObjectTemplate::kResolved);
    return index;
}

// A generator row that is made and stays idle: a generator refuses an empty object list, so the
// row's list names the row itself, and it does not start when made (nothing is released).
inline void IdleGeneratorRow(int index) {
    TemplateParameters* block = g_Templatedb(index)->GetParams().GetBlock();
    const int count = block->NumParams();
    std::vector<int> kept(block->GetDataPointer(), block->GetDataPointer() + count);
    block->AddParams(static_cast<unsigned int>(count) + 1u);
    std::copy(kept.begin(), kept.end(), block->GetDataPointer());
    int* data = block->GetDataPointer();
    data[ObjectGeneratorDef::Obj] = (1 << 16) | count;
    data[count] = index;
    data[ObjectGeneratorDef::ActivateInstantly] = 0;
}

// The parameter words of a template of the class: the registry's defaults (templates and channels
// unset, lists empty), the given (index, value) pairs over them, and the given lists (index,
// entries) appended with their descriptors.
inline std::vector<int> TemplateValues(unsigned int classId, const std::vector<std::pair<int, int>>& values,
                                       const std::vector<std::pair<int, std::vector<int>>>& lists = {}) {
    const ObjectDefinition* def = FindObjectDefinition(classId);
    std::vector<int> v(static_cast<size_t>(def->iNumParams), 0);
    for (int i = 0; i < def->iNumParams; ++i) {
        const ObjParam* p = GetObjParam(def, i);
        v[size_t(i)] = p->IsList() || p->pszDefaultText ? 0 : static_cast<int>(p->uiDefault);
        if (p->BaseType() == ePARAM_TEMPLATE || p->BaseType() == ePARAM_CHANNEL) v[size_t(i)] = -1;
        if (p->IsList()) v[size_t(i)] = 0;
    }
    for (const auto& [index, value] : values) v[size_t(index)] = value;
    for (const auto& [index, entries] : lists) {
        v[size_t(index)] = static_cast<int>((entries.size() << 16) | v.size());
        v.insert(v.end(), entries.begin(), entries.end());
    }
    return v;
}

class GameObjectTest : public ::testing::Test {
protected:
    static constexpr DatabaseID kDb = 0x77;

    void SetUp() override { TemplateDataBase::SetDefinitionLookup(&FindObjectDefinition); }
    void TearDown() override {
        for (auto& o : m_Objects) {
            // A destroyed object waits in the manager's queue; its record goes with the test.
            g_ObjectManager.RemoveFromDestroyQueue(o.get());
            o->SetQFLObject(NullQFLObject::Get());
            o->Free();
        }
        m_Objects.clear();
        // Newest first, so that each removal leaves the earlier rows where they are.
        for (auto it = m_Databases.rbegin(); it != m_Databases.rend(); ++it) g_Templatedb.RemoveDatabase(*it);
        m_Databases.clear();
        TemplateDataBase::SetDefinitionLookup(nullptr);
    }

    // A row of the class in a database of the test's own (see AddRow). Returns the row index.
    int Row(unsigned int classId, const std::vector<int>& values = {}) {
        const DatabaseID db = static_cast<DatabaseID>(kDb + m_Databases.size());
        m_Databases.push_back(db);
        return AddRow(db, classId, values);
    }
    // Runs the game's clock from `clock`, its timers started afresh: a test's clock starts below
    // where an earlier test's stopped, and the game timer would wrap to a float too coarse for
    // tenths of a second.
    static void StartClock(unsigned int (*clock)()) {
        SetMillisecondClock(clock);
        g_GameState.Pause(false, false);
        timers.Reset(true);
        g_GameState.UpdateTime();
    }
    void SetParam(int row, int index, int value) {
        g_Templatedb(row)->GetParams().GetBlock()->GetDataPointer()[index] = value;
    }

    Object* Make(int row, const VECTOR3D& at = VECTOR3D()) {
        m_Objects.push_back(std::make_unique<Object>());
        Object* o = m_Objects.back().get();
        SimpleFrame f;
        f.position = at;
        o->MakeObject(row, g_Templatedb(row), &f, true);
        return o;
    }

    std::vector<std::unique_ptr<Object>> m_Objects;
    std::vector<DatabaseID> m_Databases;
};

}  // namespace gametest
