// The object's saved record: flag words, frame, layers, instance parameters, links, a unique
// model, the actor, the children and the game-side record. Links travel as save indices.
#include <cstdio>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Core/EngineQFL.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Model/Model.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/Math/SaveRecords.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectLandLinks.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

namespace {

// A save's records name the engine's errors: a record that does not fit what follows.
constexpr int kRecordDamaged = -9;
// No object's parameter block or link list is larger than a 16-bit index can name.
constexpr int kMaxListEntries = 0xFFFF;

// The bits a loaded object works out again: model set up and unique, the cached volumes, and its
// association to the landscape.
constexpr unsigned int kFlags2Recomputed = Object::kModelSetUp | Object::kModelUnique | Object::kSphereValid |
                                           Object::kSphereWorld | Object::kBoxValid | Object::kBoxWorld |
                                           Object::kAssociatedToLand;

}  // namespace

int Object::Save(DataResource* res) {
    res->Write(m_dwFlags2);
    res->Write(m_dwFlags3);
    int r = res->Write(m_dwFlags);
    if (r == 0) r = saverecord::Write(res, m_Frame);
    if (r == 0) r = res->Write(m_wLinkID);
    if (r == 0) r = res->Write(m_iHomeLayer);
    if (r == 0) r = res->Write(m_iLayer);
    if (r == 0) r = res->Write(m_dwLightingFlags);
    if (r != 0) return r;

    const ObjectTemplate* row = g_Templatedb(m_wTemplateIndex);
    TemplateParameters* block = m_Params.GetBlock();
    auto* instance = block && block->Type() > 0 ? static_cast<InstanceParameters*>(block) : nullptr;
    const int n = instance ? instance->NumParams() : 0;
    if ((r = res->Write(n)) != 0) return r;
    if (n > 0) {
        if ((r = res->Write(instance->NumIndecies())) != 0) return r;
        int* saved = static_cast<int*>(ThreadSafeMalloc(sizeof(int) * static_cast<size_t>(n)));
        std::memcpy(saved, instance->GetDataPointer(), sizeof(int) * static_cast<size_t>(n));
        instance->ConvertInstanceParams(true, row ? row->GetDefinition() : nullptr, saved);
        for (int i = 0; i < n && r == 0; ++i) r = res->Write(saved[i]);
        ThreadSafeFree(saved);
        for (int i = 0; i < instance->NumIndecies() && r == 0; ++i)
            r = res->Write(instance->GetIndexPointer()[i]);
        if (r != 0) return r;
    }

    res->Write(m_fCullDistance);
    res->Write(m_LinkManager.GetChanged() != 0);
    const int links = m_LinkManager.GetCount();
    if ((r = res->Write(links)) == 0)
        for (int i = 0; i < links; ++i)
            if (m_LinkManager.GetLink(i).Save(res) != 0) break;

    Model* model = HasModel() ? GetModel(0) : nullptr;
    const bool unique =
        model && IsModelUnique() && !ShouldntSaveUniqueModel() && model->GetID() != model->GetSourceModelID();
    res->Write(unique);
    if (unique) g_EngineLoadSave.SaveUniqueModel(res, model);
    res->Write(m_pActor != nullptr);
    if (m_pActor) m_pActor->SaveActorData(res);

    const bool tookOut = m_iLayer != -1;
    if (tookOut) g_ObjectManager.RemoveObjectFromWorld(this);
    g_ObjectManager.SaveChildObjectList(res, this);
    r = m_pQFLObject->Save(res);
    if (tookOut && r == 0 && m_iLayer == -1) g_ObjectManager.AddObjectToWorld(this, -1, 0);
    if (model) model->Release();
    return r;
}

int Object::Load(DataResource* res, bool& wasInWorld) {
    ObjectTemplate* row = g_Templatedb(m_wTemplateIndex);
    const ObjectDefinition* def = row ? row->GetDefinition() : nullptr;
    if (g_dwLoadSaveDataVersion != 0) {
        res->Read(&m_dwFlags2);
        res->Read(&m_dwFlags3);
        m_dwFlags2 &= ~kFlags2Recomputed;
    }
    SetRunState(0);
    SetDetectState(0);

    unsigned short linkId = 0;
    int layer = -1;
    int r = res->Read(&m_dwFlags);
    if (r == 0) r = saverecord::Read(res, GetFrameDirty()) ? 0 : kRecordDamaged;
    if (r == 0) r = res->Read(&linkId);
    if (r == 0) r = res->Read(&m_iHomeLayer);
    if (r == 0) r = res->Read(&layer);
    if (r == 0) r = res->Read(&m_dwLightingFlags);
    if (r != 0) return r;
    // A place that is no number, or far outside the level, would reach the landscape's element
    // arithmetic with it.
    char what[64];
    std::snprintf(what, sizeof what, "the saved object of template 0x%08x",
                  static_cast<unsigned int>(g_Templatedb.GetIDFromTemplate(m_wTemplateIndex)));
    if (!IsLoadedFrameUsable(m_Frame, what)) return kRecordDamaged;
    wasInWorld = layer != -1;
    // Freed and destroyed are the pool's business, never a save's.
    m_dwFlags &= ~(kFreed | kDestroyed);

    int n = 0;
    if ((r = res->Read(&n)) != 0) return r;
    if (n != 0) {
        int m = 0;
        if ((r = res->Read(&m)) != 0) return r;
        if (n < 0 || n > kMaxListEntries || m < 0 || m > n || !res->CanHold(n, 4) || !def)
            return kRecordDamaged;
        auto* instance = new InstanceParameters(n, m);
        int* values = instance->GetDataPointer();
        for (int i = 0; i < n && r == 0; ++i) r = res->Read(&values[i]);
        for (int i = 0; i < m && r == 0; ++i) r = res->Read(&instance->GetIndexPointer()[i]);
        if (r == 0) {
            int* converted = static_cast<int*>(ThreadSafeMalloc(sizeof(int) * static_cast<size_t>(n)));
            std::memcpy(converted, values, sizeof(int) * static_cast<size_t>(n));
            // The overrides must name parameters of this class and keep their lists inside the block.
            r = instance->ConvertInstanceParams(false, def, converted);
            if (r == 0) std::memcpy(values, converted, sizeof(int) * static_cast<size_t>(n));
            ThreadSafeFree(converted);
        }
        if (r != 0) {
            delete instance;
            return r;
        }
        instance->SetTemplateParameters(m_Params.GetBlock());
        m_Params.SetBlock(instance);
    }

    bool changed = false;
    res->Read(&m_fCullDistance);
    res->Read(&changed);
    int links = 0;
    if (res->Read(&links) == 0) {
        if (links < 0 || links > kMaxListEntries || !res->CanHold(links, 4)) return kRecordDamaged;
        const int first = m_LinkManager.GetCount();
        bool all = true;
        for (int i = 0; i < links && all; ++i) {
            m_LinkManager.AddLink(nullptr);
            all = m_LinkManager.GetLink(first + i).Load(res) == 0;
        }
        if (!all) return kRecordDamaged;
        m_LinkManager.SetChanged(changed ? 1 : 0);
        for (int i = m_LinkManager.GetCount() - 1; i >= first; --i) {
            if (m_LinkManager.GetLink(i).GetObjectConst()) continue;
            Error("Found a link to an object that could not be loaded");
            m_LinkManager.GetObject(i);  // removes it and marks the list changed
        }
    }

    bool unique = false;
    res->Read(&unique);
    if (unique) {
        Model* model = g_EngineLoadSave.LoadUniqueModel(res);
        if (!model) return kSaveNoTemplate;
        if (model->IsValid()) ChangeModel(model, true);
        model->Release();
    }
    bool hasActor = false;
    res->Read(&hasActor);
    if (hasActor) {
        // An object's actor comes with its character, which a load has not fetched yet: the
        // record's actor is made here, and the character's set-up keeps what the record holds.
        if (!m_pActor && m_ModelID != 0) m_pActor = Actor::Create(this);
        // An actor record cannot be skipped: without the actor the rest of the stream is lost.
        if (!m_pActor) return kRecordDamaged;
        if ((r = m_pActor->LoadActorData(res)) != 0) return r;
    }
    if ((r = g_ObjectManager.LoadChildObjectList(res, this)) != 0) return r;

    if (!m_pQFLObject->VerifyEngineObject(this))
        Error("QFLObject not initialized!  GetQFLObject() returning NULL");
    if (row) CreateQFLObject(row->GetClassId(), false, nullptr);
    if ((r = m_pQFLObject->Load(res)) != 0) return r;

    SetRunState(m_dwFlags & kRunStateMask);
    SetDetectState(m_dwFlags & kDetectStateMask);
    if (m_iLayer == -1 && wasInWorld) {
        g_ObjectManager.AddObjectToWorld(this, -1, 0);
    } else if (wasInWorld && m_iLayer != layer) {
        // A parent loaded before its child put the child into the world where the child's
        // unloaded place lay: it goes on the layer under the place now read.
        ObjectLandLinks* land = ActiveObjectLandLinks();
        land->DisassociateObjectFromLayers(this);
        land->AssociateObjectToLayers(this, -1);
    }
    return 0;
}
