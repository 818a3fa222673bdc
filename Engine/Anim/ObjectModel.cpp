// The object's side of its model: lazy set-up on first use, changes and frees, levels of detail,
// prefetching, mesh access and the per-object lighting values that hang on the model.
#include <cstring>
#include <new>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Anim/ClothObject.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/ChildrenList.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/ObjectNormals.h"
#include "Engine/World/ObjectSmartMover.h"
#include "Include/TL_CriticalSection_PS2.h"

TLFastCriticalSection g_csModelSetUp;

namespace {

constexpr DataUnitID kFirstSharedModelId = 0x10000;  // below: run-time unique copies
constexpr unsigned int kModelAutoCullOff = 1u << 16;
constexpr unsigned int kModelHasCullDistance = 1u << 17;

ModelDataBase* Models() { return g_pModeldb ? g_pModeldb : &g_Modeldb; }

bool SameSphere(const BoundingSphere& a, const BoundingSphere& b) {
    return a.center.x == b.center.x && a.center.y == b.center.y && a.center.z == b.center.z &&
           a.radius == b.radius;
}

}  // namespace

// ---- LOD bounding check ------------------------------------------------------------------------------

namespace {

// The world sphere before a model change, compared with the one after it.
struct LodBoundingCheck {
    bool armed = false;
    bool associated = false;
    BoundingSphere before;

    void Arm(Object* o) {
        armed = true;
        associated = o->IsAssociatedToLandscape();
        before = o->GetWorldSpaceBSphere();
    }
    void Run(Object* o) {
        if (!armed || !associated) return;
        const BoundingSphere after = o->GetWorldSpaceBSphere();
        if (SameSphere(before, after)) return;
        Model* m = o->GetModel(eIsNotAsync);
        if (m && m->IsValid())
            m->Error("LOD bounding mismatch");
        else
            o->Error("LOD bounding mismatch");
        if (m) m->Release(0);
    }
};

}  // namespace

// ---- Getting the model ---------------------------------------------------------------------------------

Model* Object::GetModel(int async) {
    if (m_ModelID == 0) return nullptr;
    Model* m = Models()->GetModelFromId(m_ModelID);
    if (!m) {
        if (m_ModelID < kFirstSharedModelId)
            g_Debug.GetOutput()->Debug("WARNING! Unique model ID %#08x Released too many times!\n",
                                       static_cast<unsigned int>(m_ModelID));
        FreeModel(false, true);
        return nullptr;
    }
    if (async == eIsNotAsync && m->IsPending()) {
        while (m->IsPending()) sdk::KernelYield();
        if (m->IsValid())
            g_Debug.GetOutput()->Debug("WARNING! Stalled on %s '%s' (ID:%#08x)!\n",
                                       m->Type() == eGeometryCharacter ? "CHARACTER" : "MODEL", m->GetName(),
                                       static_cast<unsigned int>(m->GetID()));
    }
    if (m->IsInvalid()) {
        m_ModelID = 0;
        ObjectBoundsLog::Note(this);
        Error(" has invalid model!");
        m->Release(0);
        return nullptr;
    }
    if (!m->IsValid()) return m;
    if (IsModelSetUp()) {
        m_MaterialAnims.RefreshSharedTable(&m->GetMaterials());
        return m;
    }
    g_csModelSetUp.Enter();
    if (!IsModelSetUp()) {
        ObjectSmartMover mover;
        LodBoundingCheck check;
        if (NeedReassociation())
            mover.SetObject(this);
        else
            check.Arm(this);
        SetUpForModel(m);
        m_dwFlags2 &= ~kNeedReassociation;
        check.Run(this);
        mover.End();
    }
    g_csModelSetUp.Leave();
    return m;
}

Model* Object::GetModelSource(int async) {
    Model* m = GetModel(async);
    if (!m) return nullptr;
    if (!m->IsValid() || !m->IsUnique()) return m;
    Model* source = Models()->GetModelFromId(m->GetSourceModelID());
    m->Release(0);
    return source;
}

Model* Object::GetModelHighestLOD(int async) {
    Model* m = GetModel(async);
    if (!m || m->IsPending()) return m;
    if (m->Type() != eGeometryStatic) {
        m->Release(0);
        return nullptr;
    }
    Model* lod = static_cast<StaticModel*>(m)->GetHighestLOD(static_cast<EIsAsync>(async));
    m->Release(0);
    return lod;
}

Model* Object::GetModelLowestLOD(int async) {
    Model* m = GetModel(async);
    if (!m || m->IsPending()) return m;
    if (m->Type() != eGeometryStatic) {
        m->Release(0);
        return nullptr;
    }
    Model* lod = static_cast<StaticModel*>(m)->GetLowestLOD(static_cast<EIsAsync>(async));
    m->Release(0);
    return lod;
}

bool Object::IsModelCached() const { return m_ModelID != 0 && Models()->DoesExist(m_ModelID); }

// ---- Set-up ------------------------------------------------------------------------------------------

void Object::SetUpForModel(Model* m) {
    bool copied = false;
    if (m->GetCloth() && m->Type() == eGeometryStatic) {
        if (!m->IsUnique()) {
            if (StaticModel* copy = Models()->CreateUniqueStaticModel(m)) {
                m = copy;
                m_ModelID = copy->GetID();
                ObjectBoundsLog::Note(this);
                copied = true;
            }
        }
        if (!m->AreVerticesUnique()) {
            const VECTOR3D* shared = m->GetVertices();
            const int n = m->GetNumVertices();
            m->AllocateVertices(n);
            if (shared && m->GetVertices() != shared)
                std::memcpy(static_cast<void*>(m->GetVertices()), shared,
                            sizeof(VECTOR3D) * static_cast<size_t>(n));
        }
    }
    if (m->GetCloth() && !m_pCloth) InitializeCloth(m);
    m_dwLightingFlags = m->GetHeaderValue();
    m_dwFlags |= kRecalcLighting;
    ObjectBoundsLog::Note(this);
    if (m->Type() == eGeometryCharacter) {
        if (!m_pActor) m_pActor = Actor::Create(this);
        m_pActor->SetObject(this, static_cast<Character*>(m));
    } else if (m_pActor) {
        Actor::Destroy(m_pActor);
        m_pActor = nullptr;
    }
    bool lods = false;
    if (m->Type() == eGeometryCharacter)
        lods = static_cast<Character*>(m)->GetNumLODs() >= 2;
    else if (m->Type() == eGeometryStatic)
        lods = static_cast<StaticModel*>(m)->GetLowerLOD() != 0 ||
               static_cast<StaticModel*>(m)->GetHigherLOD() != 0;
    SetBit(m_dwFlags2, kHasLODs, lods);
    m_MaterialAnims.Initialize(&m->GetMaterials());
    if (GetCullMode() != 3) {
        const uint32_t flags = m->GetModelFlags();
        if (flags & kModelHasCullDistance)
            SetCullDistance(2u << 28, m->ManualNullLODDistance());
        else if (!(flags & kModelAutoCullOff))
            SetCullDistance(1u << 28, kNeverCulled);
        else
            SetCullDistance(0, kNeverCulled);
    }
    if (m->IsUnique()) {
        m_dwFlags2 |= kModelUnique;
        if (!copied) m->AddReference();
    }
    m_dwFlags2 |= kModelSetUp;
}

// ---- Changes -------------------------------------------------------------------------------------------

int Object::ChangeModel(DataUnitID id) {
    if (id == m_ModelID) return 1;
    ObjectSmartMover mover;
    mover.SetObject(this);
    m_dwFlags2 |= kNeedReassociation;
    if (m_ModelID != 0) FreeModel(false, false);
    if (id != 0) {
        m_ModelID = id;
        ObjectBoundsLog::Note(this);
        if (id < kFirstSharedModelId) {
            if (Model* m = Models()->GetModelFromId(id)) {
                SetUpForModel(m);
                m->Release(0);
            }
        }
    } else {
        mover.Forget();
    }
    ServiceTrace::Record("EngineSceneGraph::SetNodeFlags");
    mover.End();
    return 1;
}

int Object::ChangeModel(Model* m, bool relink) {
    if (m->GetID() == m_ModelID) return 1;
    ObjectSmartMover mover;
    LodBoundingCheck check;
    if (relink) {
        mover.SetObject(this);
        m_dwFlags2 |= kNeedReassociation;
    } else {
        check.Arm(this);
        Moved();
    }
    if (m_ModelID != 0) FreeModel(m->Type() == eGeometryStatic, false);
    if (m->IsUnique() || m->Type() == eGeometryCharacter) SetUpForModel(m);
    m_ModelID = m->GetID();
    ObjectBoundsLog::Note(this);
    ServiceTrace::Record("EngineSceneGraph::SetNodeFlags");
    check.Run(this);
    mover.End();
    return 1;
}

void Object::FreeModel(bool all, bool normals) {
    Moved();
    m_dwFlags2 &= ~kModelSetUp;
    Model* kept = nullptr;
    if (IsModelUnique()) {
        if (Model* m = Models()->GetModelFromId(m_ModelID)) {
            if (m->IsValid() && m->IsUnique())
                kept = m;  // the look-up's reference goes with the object's own at the end
            else
                m->Release(0);
        }
        m_dwFlags2 &= ~kModelUnique;
    }
    FreeTransformedBoundingNodes();
    if (all && m_pActor) {
        Actor::Destroy(m_pActor);
        m_pActor = nullptr;
        ObjectBoundsLog::Note(this);
    }
    m_pCLOD = nullptr;
    if (all) DestroyParticleSystem();
    if (m_pCloth) {
        delete m_pCloth;
        m_pCloth = nullptr;
    }
    FreeLighting();
    if (normals) FreeNormals();
    m_MaterialAnims.Free();
    if (kept) {
        kept->Release(0);
        kept->Release(0);
    }
    m_ModelID = 0;
}

// ---- Prefetching ----------------------------------------------------------------------------------------

int Object::Prefetch(unsigned int priority) {
    ServiceTrace::Record("Object::Prefetch", m_wTemplateIndex);
    int result = 3;
    if (HasChildren() && m_pChildList) {
        if (Object* child = m_pChildList->GetChildren().GetObject(0))
            if (child->Prefetch(priority) == 2) result = 2;
    }
    const int model = m_ModelID ? Models()->Prefetch(m_ModelID, priority, ePrefetchLeave, true) : 3;
    if (model == 2) result = 2;
    if (model == 3 && m_pActor) {
        Model* m = GetModel(eIsNotAsync);
        if (m && m->IsValid() && !m_pActor->IsCharacterSetUp() && m->Type() == eGeometryCharacter)
            m_pActor->SetUpForCharacter(static_cast<Character*>(m));
        for (int i = m_pActor->GetNumAttachedObjects() - 1; i >= 0; --i)
            if (Object* attached = m_pActor->GetAttachedObject(i))
                if (attached->Prefetch(priority) == 2) result = 2;
        if (m) m->Release(0);
    }
    if (m_LightingID != 0)
        if (DataCache* lighting = DatabaseManager::GetDataCache(eDataTypeLighting))
            if (lighting->Prefetch(m_LightingID, priority, ePrefetchLeave, false) == 2) result = 2;
    if (m_pActor && m_pActor->IsCharacterSetUp() && m_pActor->Prefetch(priority) == 2) result = 2;
    return result;
}

int Object::PrefetchParam(EDataType type, int index) {
    const int* value = m_Params.GetPointer(index, -1);
    DataCache* cache = DatabaseManager::GetDataCache(type);
    if (!value || !cache) return 3;
    return cache->Prefetch(static_cast<DataUnitID>(*value), 0, ePrefetchLeave, true);
}

int Object::PrefetchParamList(EDataType type, int index) {
    const int* list = m_Params.GetPointer(index, -1);
    DataCache* cache = DatabaseManager::GetDataCache(type);
    if (!list || !cache) return 3;
    const int count = static_cast<int>((static_cast<unsigned int>(*list) >> 16) & 0xFFFF);
    int result = 3;
    for (int i = 0; i < count; ++i) {
        const int* value = m_Params.GetPointer(index, i);
        if (value && cache->Prefetch(static_cast<DataUnitID>(*value), 0, ePrefetchLeave, true) == 2)
            result = 2;
    }
    return result;
}

// ---- Mesh --------------------------------------------------------------------------------------------

void Object::GetMeshPointers(POLYGON** polygons, int* numPolygons, VECTOR3D** vertices, int* numVertices,
                             POLYGONUV** uvs, bool lowest) {
    if (m_pActor) {
        m_pActor->GetMeshPointers(polygons, numPolygons, vertices, numVertices, uvs, lowest);
        return;
    }
    Model* m = lowest ? GetModelLowestLOD(eIsNotAsync) : GetModel(eIsNotAsync);
    *polygons = nullptr;
    *numPolygons = 0;
    *vertices = nullptr;
    *numVertices = 0;
    if (uvs) *uvs = nullptr;
    if (!m) return;
    ++m_iMeshRefs;
    // The first reference is the call's own; ReleaseMeshPointers drops both.
    m->AddReference();
    *polygons = m->GetPolygons();
    *numPolygons = m->GetNumPolygons();
    if (uvs) *uvs = m->GetPolygonUVs();
    *vertices = m->GetVertices();
    *numVertices = m->GetNumVertices();
    m_pMeshModel = m;
}

void Object::ReleaseMeshPointers() {
    if (m_pActor) {
        m_pActor->ReleaseMeshPointers();
        return;
    }
    if (m_iMeshRefs == 0 || !m_pMeshModel) return;
    --m_iMeshRefs;
    Model* m = m_pMeshModel;
    if (m_iMeshRefs == 0) m_pMeshModel = nullptr;
    m->Release(0);
    m->Release(0);
}

void Object::UpdateVertexNormals() {
    Model* m = GetModel(eIsNotAsync);
    if (!m) return;
    if (m_pActor) {
        POLYGON* polys;
        VECTOR3D* verts;
        int np, nv;
        m_pActor->GetMeshPointers(&polys, &np, &verts, &nv, nullptr, false);
        if (verts && polys)
            m->UpdateVertexNormals(static_cast<unsigned>(nv), verts, static_cast<unsigned>(np), polys);
        m_pActor->ReleaseMeshPointers();
    } else {
        m->UpdateVertexNormals();
    }
    m->Release(0);
}

void Object::ComputeCurrentBoundingBox() {
    Model* m = GetModel(eIsNotAsync);
    if (!m) return;
    if (m->IsValid()) {
        POLYGON* polys;
        VECTOR3D* verts;
        int np, nv;
        GetMeshPointers(&polys, &np, &verts, &nv, nullptr, false);
        if (verts && nv > 0) {
            VECTOR3D mn = verts[0], mx = verts[0];
            for (int i = 1; i < nv; ++i) {
                const VECTOR3D& v = verts[i];
                mn = VECTOR3D(v.x < mn.x ? v.x : mn.x, v.y < mn.y ? v.y : mn.y, v.z < mn.z ? v.z : mn.z);
                mx = VECTOR3D(v.x > mx.x ? v.x : mx.x, v.y > mx.y ? v.y : mx.y, v.z > mx.z ? v.z : mx.z);
            }
            mn = mn - VECTOR3D(0.01f, 0.01f, 0.01f);
            mx = mx + VECTOR3D(0.01f, 0.01f, 0.01f);
            m->SetBoundingBox(BoundingBox(mn, VECTOR3D(mx.x - mn.x, 0, 0), VECTOR3D(0, mx.y - mn.y, 0),
                                          VECTOR3D(0, 0, mx.z - mn.z)));
        }
        ReleaseMeshPointers();
    }
    m->Release(0);
}

// ---- Lighting values -------------------------------------------------------------------------------

int Object::GetLightingArraySize() {
    if (m_ModelID == 0 || m_dwLightingFlags == 0) return 0;
    if (m_dwLightingFlags & 0x100) return 1;
    POLYGON* polys;
    VECTOR3D* verts;
    int np, nv;
    GetMeshPointers(&polys, &np, &verts, &nv, nullptr, false);
    ReleaseMeshPointers();
    return nv;
}

void Object::ResetModelLighting() {
    FreeLighting();
    m_dwFlags |= kRecalcLighting;
}

Normal* Object::GetVertexNormals(int count) {
    if (count <= 0) return m_pNormals ? m_pNormals->GetNormals() : nullptr;
    if (!m_pNormals || m_pNormals->GetNumNormals() != count) {
        FreeNormals();
        m_pNormals = new ObjectNormals(count);
    }
    m_pNormals->MarkUsed();  // drawn with this frame
    return m_pNormals->GetNormals();
}

int Object::GetNumVertexNormals() const { return m_pNormals ? m_pNormals->GetNumNormals() : 0; }

int Object::FreeNormals() {
    if (m_pNormals) m_pNormals->Delete();
    m_pNormals = nullptr;
    return 1;
}

unsigned int Object::GetNormalMemoryUsage() const { return m_pNormals ? m_pNormals->GetMemoryUsage() : 0; }
