#include "Engine/Model/StaticModel.h"

#include <cstring>
#include <new>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Model/ModelDataBase.h"
#include "Include/ThreadSafe.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kNullAxisTolerance = 0.01f;
// Levels of detail are a short chain; links that loop back are bad data, not a longer chain.
constexpr int kMaxLODWalk = 64;

bool Fits(DataResource& r, unsigned int count, unsigned int each) {
    return static_cast<uint64_t>(count) * each <= r.BytesRemaining();
}

bool ReadScaled(DataResource& r, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (r.Read(&values[i]) != 0) return false;
        values[i] *= Model::kLevelUnit;
    }
    return true;
}

bool ReadBox(DataResource& r, BoundingBox& box) {
    float v[12];
    if (!ReadScaled(r, v, 12)) return false;
    box.corner = VECTOR3D(v[0], v[1], v[2]);
    for (int e = 0; e < 3; ++e) box.edge[e] = VECTOR3D(v[3 + 3 * e], v[4 + 3 * e], v[5 + 3 * e]);
    return true;
}

bool ReadSphere(DataResource& r, BoundingSphere& sphere) {
    float v[4];
    if (!ReadScaled(r, v, 4)) return false;
    sphere = BoundingSphere(VECTOR3D(v[0], v[1], v[2]), v[3]);
    return true;
}

void FreeBoxList(BTreeBoxNode& node) {
    if (node.pPolygons) ThreadSafeFree(node.pPolygons);
    node.pPolygons = nullptr;
    node.iCapacity = 0;
    node.iCount = 0;
}

}  // namespace

// The flag goes to Model inverted: a change of class in place passes true and keeps Model's fields.
StaticModel::StaticModel(DataUnitID id, bool initialise) : Model(id, !initialise) { ClearStaticFields(); }

StaticModel::~StaticModel() {
    if (!IsUnique() || AreBoundsUnique()) FreeBounds();
}

void StaticModel::ClearStaticFields() {
    m_LowerLOD = 0;
    m_HigherLOD = 0;
    m_fSwitchDistance = 0.0f;
    m_sNodeType = 0;
    m_sNumNodes = 0;
    m_pChildren = nullptr;
    m_pSpheres = nullptr;
    m_pBoxNodes = nullptr;
}

StaticModel* StaticModel::Transmogrify(Model* model) {
    if (model->Type() == eGeometryStatic) return static_cast<StaticModel*>(model);
    ModelCarry carry;
    model->TakeCarry(carry);
    const DataUnitID id = model->GetID();
    // The record is sized for the largest class of the family; holders keep their pointer.
    auto* s = new (static_cast<void*>(model)) StaticModel(id, true);
    s->PutCarry(carry);
    return s;
}

EDataUnitState StaticModel::PrefetchComponents() {
    const EDataUnitState own = Model::PrefetchComponents();
    if (g_pModeldb && UnitNumberOf(m_LowerLOD) != 0 &&
        g_pModeldb->Prefetch(m_LowerLOD, GetPriority(), ePrefetchLeave, true) == eDataUnitPending)
        return eDataUnitPending;
    return own;
}

void StaticModel::GetDetailedMemoryUsage(ModelMemoryUsage& usage) const {
    Model::GetDetailedMemoryUsage(usage);
    usage.m_dwBasic += static_cast<uint32_t>(sizeof(StaticModel) - sizeof(Model));
    if (IsUnique() && !AreBoundsUnique()) return;
    if (m_sNumNodes <= 0) return;
    if (m_sNodeType == eBTreeSpheres) {
        usage.m_dwBounding += kSphereNodeBytes * static_cast<uint32_t>(m_sNumNodes);
    } else if (m_pBoxNodes) {
        usage.m_dwBounding += kBoxNodeBytes * static_cast<uint32_t>(m_sNumNodes);
        for (int i = 0; i < m_sNumNodes; ++i)
            usage.m_dwBounding += 4u * static_cast<uint32_t>(m_pBoxNodes[i].iCapacity);
    }
}

int StaticModel::CopyFrom(Model* source) {
    Model::CopyFrom(source);
    if (source->Type() == eGeometryStatic) {
        auto* s = static_cast<StaticModel*>(source);
        if (AreBoundsUnique()) FreeBounds();
        m_fSwitchDistance = s->m_fSwitchDistance;
        m_sNodeType = s->m_sNodeType;
        m_sNumNodes = s->m_sNumNodes;
        m_pChildren = s->m_pChildren;
        m_pSpheres = s->m_pSpheres;
        m_pBoxNodes = s->m_pBoxNodes;
        SetFlag(kBoundsUnique, false);
    }
    m_LowerLOD = 0;
    m_HigherLOD = 0;
    return 0;
}

// A unique copy's bounds may still be its source's: those are dropped, not freed.
void StaticModel::FreeBounds() {
    if (!IsUnique() || AreBoundsUnique()) {
        if (m_pChildren) ThreadSafeFree(m_pChildren);
        if (m_pSpheres) ThreadSafeFree(m_pSpheres);
        if (m_pBoxNodes) {
            for (int i = 0; i < m_sNumNodes; ++i) FreeBoxList(m_pBoxNodes[i]);
            ThreadSafeFree(m_pBoxNodes);
        }
    }
    m_pChildren = nullptr;
    m_pSpheres = nullptr;
    m_pBoxNodes = nullptr;
    m_sNodeType = 0;
    m_sNumNodes = 0;
    SetFlag(kBoundsUnique, false);
}

int StaticModel::AllocateBoundingNodes(int n, BTREE_TYPE type) {
    const bool mine = !IsUnique() || AreBoundsUnique();
    if (mine && n == m_sNumNodes && type == m_sNodeType && n > 0) {
        std::memset(m_pChildren, 0, sizeof(BTreeChildren) * static_cast<size_t>(n));
        if (m_pSpheres)
            std::memset(static_cast<void*>(m_pSpheres), 0, sizeof(BoundingSphere) * static_cast<size_t>(n));
        if (m_pBoxNodes)
            for (int i = 0; i < n; ++i) FreeBoxList(m_pBoxNodes[i]);
        return 0;
    }
    const unsigned int before = GetMemoryUsage();
    if (mine) {
        FreeBounds();
    } else {
        // Shared with the source: dropped, not freed.
        m_pChildren = nullptr;
        m_pSpheres = nullptr;
        m_pBoxNodes = nullptr;
        m_sNodeType = 0;
        m_sNumNodes = 0;
    }
    if (n > 0) {
        m_pChildren =
            static_cast<BTreeChildren*>(ThreadSafeMalloc(sizeof(BTreeChildren) * static_cast<size_t>(n)));
        m_sNodeType = type;
        m_sNumNodes = static_cast<int16_t>(n);
        if (type != eBTreeSpheres) {
            m_pBoxNodes =
                static_cast<BTreeBoxNode*>(ThreadSafeMalloc(sizeof(BTreeBoxNode) * static_cast<size_t>(n)));
            std::memset(static_cast<void*>(m_pBoxNodes), 0, sizeof(BTreeBoxNode) * static_cast<size_t>(n));
        } else {
            m_pSpheres = static_cast<BoundingSphere*>(
                ThreadSafeMalloc(sizeof(BoundingSphere) * static_cast<size_t>(n)));
        }
        if (IsUnique()) SetFlag(kBoundsUnique, true);
    }
    ReportMemory(before);
    return 0;
}

void StaticModel::ComputeParentSphere(BoundingSphere* sphere, int first, int count) {
    for (int i = first; i < first + count; ++i) sphere->SetUnion(m_pSpheres[i]);
}

Model* StaticModel::GetHighestLOD(EIsAsync mode) { return WalkLOD(mode, true); }

Model* StaticModel::GetLowestLOD(EIsAsync mode) { return WalkLOD(mode, false); }

Model* StaticModel::WalkLOD(EIsAsync mode, bool up) {
    AddReference();
    Model* current = this;
    for (int step = 0; step < kMaxLODWalk && current->Type() == eGeometryStatic; ++step) {
        auto* level = static_cast<StaticModel*>(current);
        const DataUnitID link = up ? level->m_HigherLOD : level->m_LowerLOD;
        if (link == 0) break;
        Model* next = g_pModeldb ? g_pModeldb->GetModelFromId(link) : nullptr;
        if (!next) break;
        if (mode == eIsNotAsync && next->IsPending()) {
            // The loader's threads outrank this one and deliver while it yields.
            while (next->IsPending()) sdk::KernelYield();
            if (next->IsValid())
                g_Debug.GetOutput()->Debug("WARNING! Stalled on MODEL '%s' (ID:%#08x)!\n", GetName(),
                                           static_cast<unsigned int>(GetID()));
        }
        if (!next->IsValid()) {
            next->Release();
            break;
        }
        current->Release();
        current = next;
    }
    return current;
}

void StaticModel::ClearChildrenBeyondCount() {
    for (int i = 0; i < m_sNumNodes; ++i) {
        BTreeChildren& c = m_pChildren[i];
        if (c.first < 0 || c.first >= m_sNumNodes) c.first = 0;
        if (c.second < 0 || c.second >= m_sNumNodes) c.second = 0;
    }
}

void StaticModel::TidyBoxTree() {
    Output* out = g_Debug.GetOutput();
    while (m_sNumNodes >= 2) {
        const int last = m_sNumNodes - 1;
        BTreeChildren& c = m_pChildren[last];
        if (c.first < 0 || c.first >= m_sNumNodes) c.first = 0;
        if (c.second < 0 || c.second >= m_sNumNodes) c.second = 0;
        BTreeBoxNode& node = m_pBoxNodes[last];
        if (c.first != 0 || c.second != 0 || node.iCount > 0 || !node.box.HasNullAxes(kNullAxisTolerance))
            break;
        out->Error("Model '%s' (ID:%#08x) has bad bbox, node %d (removed!)", GetName(),
                   static_cast<unsigned int>(GetID()), last);
        FreeBoxList(node);
        --m_sNumNodes;
    }
    for (int i = 0; i < m_sNumNodes; ++i) {
        BTreeChildren& c = m_pChildren[i];
        if (c.first < 0 || c.first >= m_sNumNodes) c.first = 0;
        if (c.second < 0 || c.second >= m_sNumNodes) c.second = 0;
        if (m_pBoxNodes[i].box.HasNullAxes(kNullAxisTolerance)) {
            out->Error("Model '%s' (ID:%#08x) has bad bbox, node %d (fixed!)", GetName(),
                       static_cast<unsigned int>(GetID()), i);
            m_pBoxNodes[i].box.FixNullAxes(kNullAxisTolerance);
        }
    }
}

int StaticModel::Load_StaticModel(DataResource& r) {
    if (!r.IsValid()) {
        ResourceLoadCompleted();
        return 0;
    }
    unsigned short lower = 0, higher = 0, n = 0, type = 0;
    float distance = 0.0f;
    bool ok = r.Read(&lower) == 0 && r.Read(&higher) == 0 && r.Read(&distance) == 0;
    const uint32_t db = static_cast<uint32_t>(GetDatabaseID()) << 16;
    m_LowerLOD = lower ? DataUnitID(db | lower) : DataUnitID(0);
    m_HigherLOD = higher ? DataUnitID(db | higher) : DataUnitID(0);
    m_fSwitchDistance = distance * distance;
    ok = ok && ReadSphere(r, m_BSphere) && ReadBox(r, m_BBox);
    if (ok && m_BBox.HasNullAxes(kNullAxisTolerance)) m_BBox.FixNullAxes(kNullAxisTolerance);
    ok = ok && r.Read(&n) == 0;
    if (ok && n > 0) {
        // The node count is an i16 in memory, and every node has its children stored.
        ok = n <= 0x7FFF && r.Read(&type) == 0 && Fits(r, n, 4);
        if (ok) AllocateBoundingNodes(n, static_cast<BTREE_TYPE>(static_cast<int16_t>(type)));
        if (ok) {
            unsigned int bytes = 4u * n;
            ok = r.ReadData(m_pChildren, &bytes) == 0 && bytes == 4u * n;
        }
        if (ok && type == eBTreeSpheres) {
            ok = Fits(r, n, 16);
            for (int i = 0; ok && i < n; ++i) ok = ReadSphere(r, m_pSpheres[i]);
        } else if (ok && type == eBTreeBoxes) {
            for (int i = 0; ok && i < n; ++i) {
                BTreeBoxNode& node = m_pBoxNodes[i];
                unsigned short k = 0;
                ok = ReadBox(r, node.box) && r.Read(&k) == 0 && Fits(r, k, 2);
                if (!ok) break;
                node.iCapacity = (k / 4 + 1) * 4;
                node.pPolygons =
                    static_cast<uint32_t*>(ThreadSafeMalloc(4u * static_cast<size_t>(node.iCapacity)));
                for (int p = 0; ok && p < k; ++p) {
                    unsigned short index = 0;
                    ok = r.Read(&index) == 0;
                    node.pPolygons[p] = index;
                    node.iCount = p + 1;
                }
            }
        }
        if (m_pChildren) {
            if (m_sNodeType == eBTreeBoxes)
                TidyBoxTree();
            else
                ClearChildrenBeyondCount();  // a sphere tree's children are no safer than a box tree's
        }
    }
    if (!ok) MarkMalformed("static-model resource cut short or its node count too large");
    ResourceLoadCompleted();
    return 1;
}

bool StaticModel::CheckConsistency(const char** reason) const {
    if (!Model::CheckConsistency(reason)) return false;
    if (m_sNodeType == eBTreeBoxes && m_pBoxNodes)
        for (int i = 0; i < m_sNumNodes; ++i)
            for (int p = 0; p < m_pBoxNodes[i].iCount; ++p)
                if (m_pBoxNodes[i].pPolygons[p] >= static_cast<uint32_t>(m_iNumPolygons)) {
                    *reason = "box node polygon index beyond the polygons";
                    return false;
                }
    return true;
}
