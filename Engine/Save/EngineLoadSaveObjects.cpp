// The objects of a save: their numbering in the object pointer table, how each is kept (in full,
// rebuilt from the level file, with a minimal record, or not at all), the full and minimal records,
// the destroyed level objects a load rebuilds, and the record of a unique model.
#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/Save/EngineLoadSave.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Engine/World/TemplateDataBase.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

namespace {

Output& Out() { return *g_Debug.GetOutput(); }

int WriteVector(DataResource* s, const VECTOR3D& v) {
    int r = s->Write(v.x);
    if (r == 0) r = s->Write(v.y);
    if (r == 0) r = s->Write(v.z);
    return r;
}
bool ReadVector(DataResource* s, VECTOR3D& v) {
    return s->Read(&v.x) == 0 && s->Read(&v.y) == 0 && s->Read(&v.z) == 0;
}

}  // namespace

// ---- ObjectPointerTable ---------------------------------------------------------------------------

Object* ObjectPointerTable::operator[](int index) {
    if (index == -1) return nullptr;
    if (index < 0 || index >= m_Objects.Count()) {
        Out().Error("LOAD/SAVE: Invalid Object Pointer Table Index: %d", index);
        return nullptr;
    }
    return m_Objects[index];
}

int ObjectPointerTable::Find(const Object* object) const {
    if (!object) return -1;
    for (int i = 0; i < m_Objects.Count(); ++i)
        if (m_Objects[i] == object) return i;
    return -1;
}

void EngineLoadSave::SetObjectPointerTable(Object* const* objects, int count) {
    m_ObjectTable.DeleteAll();
    if (!objects || count <= 0) return;
    m_ObjectTable.AddMany(count);
    for (int i = 0; i < count; ++i) m_ObjectTable.Set(i, objects[i]);
}

// ---- Restorable destroyed objects -------------------------------------------------------------------

void EngineLoadSave::AddObjectToRestorableDestroyedList(Object* object) {
    AddObjectToRestorableDestroyedList(g_pLevelObj->GetIdByObject(object));
}

void EngineLoadSave::AddObjectToRestorableDestroyedList(int instanceId) {
    ObjectInst record;
    record.iInstanceId = instanceId;
    m_RestorableDestroyed.Add(record);
}

bool EngineLoadSave::IsDestroyedObjectRestorable(int instanceId) const {
    for (const ObjectInst& record : m_RestorableDestroyed)
        if (record.iInstanceId == instanceId) return true;
    return false;
}

void EngineLoadSave::SwapLevelObjects(Object* from, Object* to) { g_pLevelObj->SwapObjects(from, to); }

// ---- Numbering -----------------------------------------------------------------------------------------

int EngineLoadSave::GetActualSaveGameRestoreMethod(Object* object, int* instanceId) {
    if (instanceId) *instanceId = -1;
    if (!object) return eRestoreNotSaved;
    Object* parent = g_ObjectManager.FindChildsParent(object);
    Object* owner = parent ? parent : object;
    int method;
    if (!object->IsInstanceRendered() && !object->UseRestoreMethod() &&
        (object->HasBeenTambleed() || object->GetLinkManager().GetChanged() != 0)) {
        method = eRestoreFull;
    } else {
        QFLObject* game = owner->GetQFLObject();
        method = game ? game->RestoreMethod() : eRestoreFull;
    }
    if (method == eRestoreFromLevel || method == eRestoreFromLevelMinimal) {
        const int id = g_pLevelObj->GetIdByObject(owner);
        if (id == -1 && !owner->HasNullQFLObject()) method = eRestoreFull;
        if (instanceId) *instanceId = parent ? g_pLevelObj->GetIdByObject(object) : id;
    }
    return method;
}

void EngineLoadSave::BuildObjectPointerTable() {
    m_ObjectTable.AddMany(g_ObjectManager.NumObjects());
    int filled = 0;
    int cursor = 0;
    while (Object* object = g_ObjectManager.GetNextObjectInLevel(cursor)) {
        if (object->GetTemplateIndex() == Object::kNoTemplate)
            Out().Error("An object which has been freed is trying to be saved!");
        object->SetObjectWillBeSaved(false);
        if (object->IsDestroyed()) object->Error("I am marked to be destroyed, and i am being saved!\n");
        if (object->WillNeverBeSaved()) continue;
        int id = -1;
        const int method = GetActualSaveGameRestoreMethod(object, &id);
        if (method == eRestoreNotSaved) continue;
        if (method == eRestoreFromLevel || method == eRestoreFromLevelMinimal) {
            ObjectInst record;
            record.iInstanceId = id;
            record.pObject = object;
            record.iMinimal = method == eRestoreFromLevelMinimal ? 1 : 0;
            daUnsavedObjects.Add(record);
            continue;
        }
        daSavedObjects.Add(object);
        m_ObjectTable.Set(filled++, object);
        if (method == eRestoreFull) object->SetObjectWillBeSaved(true);
    }
    for (const ObjectInst& record : daUnsavedObjects) m_ObjectTable.Set(filled++, record.pObject);
    for (const ObjectInst& record : m_RestorableDestroyed) daUnsavedObjects.Add(record);
    m_ObjectTable.Shrink(filled);
}

// ---- Full and minimal records ---------------------------------------------------------------------------

int EngineLoadSave::SaveSingleObject(DataResource* stream, Object* object, int) {
    const int index = object->GetTemplateIndex();
    g_Templatedb.ResolveTemplate(index, nullptr);
    const int r = stream->Write(g_Templatedb.GetIDFromTemplate(index));
    if (r != 0) return r;
    return object->Save(stream);
}

int EngineLoadSave::LoadSingleObject(DataResource* stream, Object* object, int, bool& restored) {
    int id = 0;
    int r = stream->Read(&id);
    if (r != 0) return r;
    const int index = g_Templatedb.GetIndexFromId(static_cast<DataUnitID>(id));
    if (index < 0 || index >= g_Templatedb.Size()) {
        Out().Error("Load game failure: template 0x%08x of a saved object is not in the level\n",
                    static_cast<unsigned int>(id));
        g_ObjectManager.FreeObject(object);
        return kSaveNoTemplate;
    }
    if (!g_ObjectManager.MakeObject(index, object, nullptr, false, nullptr, false, false)) {
        g_ObjectManager.FreeObject(object);
        return kSaveNoTemplate;
    }
    r = object->Load(stream, restored);
    if (r != 0) {
        g_ObjectManager.FreeObject(object);
        return r;
    }
    object->RecalculateLighting();
    return 0;
}

int EngineLoadSave::SaveMinimalSingleObject(DataResource* stream, Object* object, int record, int) {
    const int r = stream->Write(record);
    if (r != 0) return r;
    return object ? object->SaveMinimal(stream) : 0;
}

int EngineLoadSave::LoadMinimalSingleObject(DataResource* stream, int) {
    stream->ResetBytesRead();
    int record = 0;
    const int r = stream->Read(&record);
    if (r != 0) return r;
    // The record names an unsaved object of this save, nothing else.
    if (record < 0 || record >= daUnsavedObjects.Count()) return -9;
    Object* object = daUnsavedObjects[record].pObject;
    const int result = object ? object->LoadMinimal(stream) : 0;
    AddSavedObjectCount(object, static_cast<int>(stream->BytesRead()), true);
    return result;
}

bool EngineLoadSave::SaveMinimalObjects(DataResource* stream) {
    int count = 0;
    for (const ObjectInst& record : daUnsavedObjects) count += record.iMinimal ? 1 : 0;
    if (stream->Write(count) != 0) return false;
    int k = 0;
    for (int j = 0; j < daUnsavedObjects.Count(); ++j) {
        if (!daUnsavedObjects[j].iMinimal) continue;
        stream->ResetBytesWritten();
        if (SaveMinimalSingleObject(stream, daUnsavedObjects[j].pObject, j, k++) != 0) return false;
        AddSavedObjectCount(daUnsavedObjects[j].pObject, static_cast<int>(stream->BytesWritten()), true);
    }
    return true;
}

bool EngineLoadSave::LoadMinimalObjects(DataResource* stream) {
    Out().Debug("Loading minimally saved objects");
    int count = 0;
    if (stream->Read(&count) != 0 || !stream->CanHold(count, 4)) return false;
    for (int i = 0; i < count; ++i)
        if (LoadMinimalSingleObject(stream, i) != 0) return false;
    return true;
}

// ---- Unique models -------------------------------------------------------------------------------------

bool EngineLoadSave::SaveUniqueModel(DataResource* s, Model* model) {
    Model* base = model->GetSourceModel();
    const DataUnitID baseId = base && base->GetID() != model->GetID() ? base->GetID() : DataUnitID(0);
    s->Write(baseId);
    s->Write(model->Type() == eGeometryCharacter ? 1 : 0);
    const bool vertices = model->AreVerticesUnique();
    const bool polygons = model->ArePolygonsUnique();
    auto* statik = model->Type() == eGeometryStatic ? static_cast<StaticModel*>(model) : nullptr;
    const bool nodes = model->AreBoundsUnique() && statik;
    s->Write(vertices ? 1 : 0);
    s->Write(polygons ? 1 : 0);
    s->Write(nodes ? 1 : 0);
    if (vertices) {
        s->Write(model->GetNumVertices());
        for (int i = 0; i < model->GetNumVertices(); ++i) WriteVector(s, model->GetVertices()[i]);
    }
    if (polygons) {
        s->Write(model->GetNumPolygons());
        for (int i = 0; i < model->GetNumPolygons(); ++i) {
            const POLYGON& p = model->GetPolygons()[i];
            for (uint16_t v : p.m_awVertex) s->Write(static_cast<unsigned short>(v));
            s->Write(static_cast<unsigned short>(p.m_wMaterial));
            s->Write(static_cast<unsigned short>(p.m_wFlags));
        }
    }
    if (nodes) {
        const int n = statik->GetNumNodes();
        s->Write(static_cast<short>(n));
        s->Write(static_cast<short>(statik->GetNodeType()));
        for (int i = 0; i < n; ++i) {
            s->Write(static_cast<short>(statik->GetChildren()[i].first));
            s->Write(static_cast<short>(statik->GetChildren()[i].second));
        }
        for (int i = 0; i < n; ++i) {
            if (statik->GetNodeType() == eBTreeSpheres) {
                WriteVector(s, statik->GetSpheres()[i].center);
                s->Write(statik->GetSpheres()[i].radius);
                continue;
            }
            // A box node: its box, then its polygon list.
            const BTreeBoxNode& node = statik->GetBoxNodes()[i];
            WriteVector(s, node.box.corner);
            for (const VECTOR3D& e : node.box.edge) WriteVector(s, e);
            s->Write(node.iCount);
            for (int k = 0; k < node.iCount; ++k) s->Write(node.pPolygons[k]);
        }
    }
    const MaterialTable& materials = model->GetMaterials();
    s->Write(materials.Size());
    for (int i = 0; i < materials.Size(); ++i) {
        const DataUnitID id = materials.GetTextureId(i);
        s->Write(id >= 1 && id <= 0xFFFF ? static_cast<DataUnitID>(0xFFFFFFFFu) : id);
    }
    return true;
}

Model* EngineLoadSave::LoadUniqueModel(DataResource* s) {
    DataUnitID baseId = 0;
    if (s->Read(&baseId) != 0) return nullptr;
    Model* base = nullptr;
    if (baseId != 0) {
        base = g_Modeldb.GetModelFromId(baseId);
        // A base that never becomes valid (not in the loaded databases, or failed) fails the record.
        while (base && base->IsPending()) sdk::KernelYield();
        if (!base || !base->IsValid()) {
            if (base) base->Release();
            Out().Error("Load game failure: the base model 0x%08x of a unique model did not load\n",
                        static_cast<unsigned int>(baseId));
            return nullptr;
        }
    }
    auto fail = [&](Model* made) -> Model* {
        if (made) made->Release();
        if (base) base->Release();
        return nullptr;
    };
    int type = 0;
    if (s->Read(&type) != 0) return fail(nullptr);
    Model* model = type == 0 ? static_cast<Model*>(g_Modeldb.CreateUniqueStaticModel(base))
                             : g_Modeldb.CreateUniqueCharacter(base);
    if (!model) return fail(nullptr);
    int vertices = 0, polygons = 0, nodes = 0;
    if (s->Read(&vertices) != 0 || s->Read(&polygons) != 0 || s->Read(&nodes) != 0) return fail(model);
    if (vertices) {
        int n = 0;
        if (s->Read(&n) != 0 || n > 0xFFFF || !s->CanHold(n, 12) || model->AllocateVertices(n) != 0)
            return fail(model);
        for (int i = 0; i < n; ++i)
            if (!ReadVector(s, model->GetVertices()[i])) return fail(model);
    }
    if (polygons) {
        int n = 0;
        if (s->Read(&n) != 0 || n > 0xFFFF || !s->CanHold(n, 12) || model->AllocatePolygons(n, false) != 0)
            return fail(model);
        for (int i = 0; i < n; ++i) {
            POLYGON& p = model->GetPolygons()[i];
            for (uint16_t& v : p.m_awVertex)
                if (s->Read(&v) != 0) return fail(model);
            if (s->Read(&p.m_wMaterial) != 0 || s->Read(&p.m_wFlags) != 0) return fail(model);
        }
    }
    if (nodes) {
        short n = 0, nodeType = 0;
        auto* statik = model->Type() == eGeometryStatic ? static_cast<StaticModel*>(model) : nullptr;
        if (!statik || s->Read(&n) != 0 || s->Read(&nodeType) != 0 || n < 0 || !s->CanHold(n, 20) ||
            (nodeType != eBTreeSpheres && nodeType != eBTreeBoxes) ||
            statik->AllocateBoundingNodes(n, static_cast<BTREE_TYPE>(nodeType)) != 0)
            return fail(model);
        for (int i = 0; i < n; ++i) {
            BTreeChildren& c = statik->GetChildren()[i];
            if (s->Read(&c.first) != 0 || s->Read(&c.second) != 0 || c.first < 0 || c.first >= n ||
                c.second < 0 || c.second >= n)
                return fail(model);
        }
        for (int i = 0; i < n; ++i) {
            if (nodeType == eBTreeSpheres) {
                BoundingSphere& sphere = statik->GetSpheres()[i];
                if (!ReadVector(s, sphere.center) || s->Read(&sphere.radius) != 0) return fail(model);
                continue;
            }
            BTreeBoxNode& node = statik->GetBoxNodes()[i];
            if (!ReadVector(s, node.box.corner)) return fail(model);
            for (VECTOR3D& e : node.box.edge)
                if (!ReadVector(s, e)) return fail(model);
            int count = 0;
            if (s->Read(&count) != 0 || count > model->GetNumPolygons() || !s->CanHold(count, 4))
                return fail(model);
            if (count > 0) {
                node.pPolygons =
                    static_cast<uint32_t*>(ThreadSafeMalloc(sizeof(uint32_t) * static_cast<size_t>(count)));
                node.iCapacity = count;
                for (int k = 0; k < count; ++k) {
                    if (s->Read(&node.pPolygons[k]) != 0) return fail(model);
                    node.iCount = k + 1;
                }
            }
        }
    }
    int materials = 0;
    if (s->Read(&materials) != 0 || materials > 0xFFFF || !s->CanHold(materials, 4) ||
        model->AllocateMaterials(materials) != 0)
        return fail(model);
    for (int i = 0; i < materials; ++i) {
        DataUnitID id = 0;
        if (s->Read(&id) != 0) return fail(model);
        if (id != static_cast<DataUnitID>(0xFFFFFFFFu)) model->GetMaterials().SetTexture(i, id);
    }
    model->ComputeBoundingSphere();
    model->ComputeBoundingBox();
    if (base) base->Release();
    return model;
}
