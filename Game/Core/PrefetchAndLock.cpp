#include "Game/Core/PrefetchAndLock.h"

#include <iterator>
#include <vector>

#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Data/DataUnit.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Sound/SoundBuffer.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Parameters.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GeneratedFiles/Definitions.h"

namespace {

using Def = PrefetchAndLockDef;

int cLocks = 0;

// What one lock pass of a template holds: the units it took a reference on.
// Rows are kept by index: the database's row storage may move as databases are added.
struct LockRecord {
    int row;
    std::vector<DataUnit*> units;
};
std::vector<LockRecord> s_Locks;

DataUnit* LookUp(int param, DataUnitID id) {
    switch (param) {
        case Def::ModelList:
            return g_pModeldb ? g_pModeldb->GetModelFromId(id) : nullptr;
        case Def::TextureList:
            return g_pTexturedb ? g_pTexturedb->GetTextureFromId(id) : nullptr;
        case Def::AnimList:
            return g_pAnimdb ? g_pAnimdb->GetAnimFromId(id) : nullptr;
        default:
            return g_pSounddb ? g_pSounddb->GetSoundBufferFromId(id) : nullptr;
    }
}

const char* InvalidFormat(int param) {
    switch (param) {
        case Def::ModelList:
            return "Invalid model (0x%x) parameter (%d) to PrefetchAndLock\n";
        case Def::TextureList:
            return "Invalid texture (0x%x) parameter (%d) to PrefetchAndLock\n";
        case Def::AnimList:
            return "Invalid animation (0x%x) parameter (%d) to PrefetchAndLock\n";
        default:
            return "Invalid sound (0x%x) parameter (%d) to PrefetchAndLock\n";
    }
}

int IndexOf(const ObjectTemplate* row) {
    for (int i = 0; i < g_Templatedb.Size(); ++i)
        if (g_Templatedb(i) == row) return i;
    return -1;
}

}  // namespace

void PrefetchAndLock::PrefetchAndLockReferences(ObjectTemplate* row, bool lock) {
    if (!row) return;
    const int index = IndexOf(row);
    if (!lock) {
        // The newest lock of this template gives back what it took.
        for (auto it = s_Locks.rbegin(); it != s_Locks.rend(); ++it) {
            if (it->row != index) continue;
            for (DataUnit* unit : it->units) unit->Release();
            s_Locks.erase(std::next(it).base());
            --cLocks;
            return;
        }
        return;
    }
    ++cLocks;
    LockRecord record{index, {}};
    ParamClass& params = row->GetParams();
    // The sequence list is not locked.
    for (int param : {Def::ModelList, Def::TextureList, Def::AnimList, Def::SoundList}) {
        const int* word = params.GetPointer(param, -1);
        const int count = word ? static_cast<int>(static_cast<unsigned int>(*word) >> 16) : 0;
        for (int i = 0; i < count; ++i) {
            const int* id = params.GetPointer(param, i);
            if (!id || *id == 0) continue;
            DataUnit* unit = LookUp(param, static_cast<DataUnitID>(*id));
            if (!unit) continue;
            if (unit->IsInvalid()) {
                g_pDebug->GetOutput()->Debug(InvalidFormat(param), static_cast<unsigned int>(*id), i);
                unit->Release();
                continue;
            }
            // The reference stays taken, so that the cache cannot flush the unit.
            record.units.push_back(unit);
        }
    }
    s_Locks.push_back(std::move(record));
}

void PrefetchAndLock::UnlockPrefetchedReferences() {
    for (int i = 0; i < g_Templatedb.Size(); ++i) {
        ObjectTemplate* row = g_Templatedb(i);
        if (row && row->GetClassId() == Def::kClassId) PrefetchAndLockReferences(row, false);
    }
}

int PrefetchAndLock::GetLockCount() { return cLocks; }
