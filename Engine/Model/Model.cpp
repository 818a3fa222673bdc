#include "Engine/Model/Model.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Data/DataCache.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/StaticModel.h"
#include "Include/ThreadSafe.h"

namespace {

// Arrays the vector unit reads go in quadwords: each gets room to its next 16-byte boundary.
template <class T>
T* AllocZeroed(int n) {
    const size_t bytes = (sizeof(T) * static_cast<size_t>(n) + 15u) & ~size_t{15};
    auto* p = static_cast<T*>(ThreadSafeMalloc(bytes));
    std::memset(static_cast<void*>(p), 0, bytes);
    return p;
}

void FreeArray(void* p) {
    if (p) ThreadSafeFree(p);
}

// Gives `table` the entries of `content` with a capacity that exceeds their count (grown in steps
// of 8), as the model's material rules ask.
void AssignWithRoom(MaterialTable& table, const MaterialTable& content) {
    const int extra = content.Size() + 1 - table.Size();
    if (extra > 0) table.Allocate(extra);
    table = content;
}

Model::CharacterTransmogrifier s_pToCharacter = nullptr;
Model::CharacterReader s_pReadCharacter = nullptr;

}  // namespace

DataCache* ModelCache() { return g_pModeldb; }

CLODModel::~CLODModel() {
    delete[] m_pList;
    if (m_pRecords && m_iNumRecords > 0) delete[] m_pRecords[0].m_pEntries;
    delete[] m_pRecords;
}

ClothModel::~ClothModel() {
    delete[] m_pIndices;
    delete[] m_pConstraints;
    delete[] m_pParticles;
}

void ClothModel::Initialize() {
    const float stretch = StretchFactor();
    for (int i = 0; i < m_iNumConstraints; ++i) {
        ClothConstraint& c = m_pConstraints[i];
        c.m_fMin = c.m_fRestLength * stretch;
        c.m_fMin2 = c.m_fMin * c.m_fMin;
        c.m_fMax = 2.0f * c.m_fRestLength - c.m_fMin;
        c.m_fMax2 = c.m_fMax * c.m_fMax;
    }
}

// ---- Construction, destruction, change of class -------------------------------------------------------

Model::Model(DataUnitID id, bool initialise) : DataUnit(id, initialise) {
    if (!initialise) return;  // the fields come back through PutCarry
    m_iNumVertices = 0;
    m_iNumPolygons = 0;
    m_pVertices = nullptr;
    m_pPolygons = nullptr;
    m_iNumUVs = 0;
    m_pPolygonUVs = nullptr;
    m_pAltUVs = nullptr;
    m_dwHeaderValue = 0;
    m_pCLOD = nullptr;
    m_pCloth = nullptr;
    m_dwModelFlags = 0;
    m_fManualNullLODDistance = FLT_MAX;
    m_BBox = BoundingBox(VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, 0.0f), VECTOR3D(0.0f, 0.0f, 0.0f),
                         VECTOR3D(0.0f, 0.0f, 0.0f));
    m_BSphere = BoundingSphere(VECTOR3D(0.0f, 0.0f, 0.0f), 0.0f);
    m_iMaxVertices = 0;
    m_iMaxPolygons = 0;
    m_pNormals = nullptr;
    m_pVBMeshLODs = nullptr;
    m_pSourceModel = nullptr;
    m_szName[0] = 0;
    m_pMalformed = nullptr;
    if (!IsUniqueDataUnitID(id)) SetPending(kNumSubResources);
}

Model::~Model() {
    if (!IsUnique()) {
        FreeArray(m_pVertices);
        FreeArray(m_pPolygons);
        FreeArray(m_pPolygonUVs);
        FreeArray(m_pAltUVs);
        FreeArray(m_pNormals);
        FreeCLOD();
        FreeCloth();
        FreeVBMeshLODs();
    } else {
        if (AreVerticesUnique()) FreeArray(m_pVertices);
        if (ArePolygonsUnique()) {
            FreeArray(m_pPolygons);
            FreeArray(m_pPolygonUVs);
        }
        if (AreNormalsUnique()) FreeArray(m_pNormals);
        m_dwModelFlags &= ~(kVerticesUnique | kPolygonsUnique | kNormalsUnique);
        ReleaseSourceReferences();
        FreeCLOD();  // a copy never carries one; one set by hand is its own
        m_pVBMeshLODs = nullptr;
        m_pCloth = nullptr;
    }
    m_pVertices = nullptr;
    m_pPolygons = nullptr;
    m_pPolygonUVs = nullptr;
    m_pAltUVs = nullptr;
    m_pNormals = nullptr;
    m_Materials.Free();
}

void Model::TakeCarry(ModelCarry& c) {
    c.numVertices = m_iNumVertices;
    c.numPolygons = m_iNumPolygons;
    c.vertices = m_pVertices;
    c.polygons = m_pPolygons;
    c.numUVs = m_iNumUVs;
    c.polygonUVs = m_pPolygonUVs;
    c.altUVs = m_pAltUVs;
    c.materials = m_Materials;
    m_Materials.Free();
    c.headerValue = m_dwHeaderValue;
    c.clod = m_pCLOD;
    c.cloth = m_pCloth;
    c.modelFlags = m_dwModelFlags;
    c.manualNullLODDistance = m_fManualNullLODDistance;
    c.box = m_BBox;
    c.sphere = m_BSphere;
    c.maxVertices = m_iMaxVertices;
    c.maxPolygons = m_iMaxPolygons;
    c.normals = m_pNormals;
    c.vbMeshLODs = m_pVBMeshLODs;
    c.sourceModel = m_pSourceModel;
    std::memcpy(c.name, m_szName, sizeof c.name);
    c.malformed = m_pMalformed;
}

void Model::PutCarry(ModelCarry& c) {
    m_iNumVertices = c.numVertices;
    m_iNumPolygons = c.numPolygons;
    m_pVertices = c.vertices;
    m_pPolygons = c.polygons;
    m_iNumUVs = c.numUVs;
    m_pPolygonUVs = c.polygonUVs;
    m_pAltUVs = c.altUVs;
    AssignWithRoom(m_Materials, c.materials);
    c.materials.Free();
    m_dwHeaderValue = c.headerValue;
    m_pCLOD = c.clod;
    m_pCloth = c.cloth;
    m_dwModelFlags = c.modelFlags;
    m_fManualNullLODDistance = c.manualNullLODDistance;
    m_BBox = c.box;
    m_BSphere = c.sphere;
    m_iMaxVertices = c.maxVertices;
    m_iMaxPolygons = c.maxPolygons;
    m_pNormals = c.normals;
    m_pVBMeshLODs = c.vbMeshLODs;
    m_pSourceModel = c.sourceModel;
    std::memcpy(m_szName, c.name, sizeof m_szName);
    m_pMalformed = c.malformed;
}

Model* Model::Transmogrify(EGeometryType type) {
    if (Type() != eGeometryPlain) return this;
    switch (type) {
        case eGeometryStatic:
            return StaticModel::Transmogrify(this);
        case eGeometryCharacter:
            return s_pToCharacter ? s_pToCharacter(this) : this;
        default:
            Invalidate();
            return this;
    }
}

void Model::SetCharacterClass(CharacterTransmogrifier transmogrify, CharacterReader read) {
    s_pToCharacter = transmogrify;
    s_pReadCharacter = read;
}

Model::CharacterReader Model::GetCharacterReader() { return s_pReadCharacter; }

void Model::FreeCLOD() {
    delete m_pCLOD;
    m_pCLOD = nullptr;
}

void Model::FreeCloth() {
    delete m_pCloth;
    m_pCloth = nullptr;
}

void Model::FreeVBMeshLODs() {
    delete m_pVBMeshLODs;  // back to its pool
    m_pVBMeshLODs = nullptr;
}

// ---- DataUnit operations --------------------------------------------------------------------------

void Model::Validate() {
    FlushDataCache();
    const char* reason = m_pMalformed;
    if (!reason) CheckConsistency(&reason);
    if (reason) {
        Error(reason);
        Invalidate();
        return;
    }
    DataUnit::Validate();
}

EDataUnitState Model::PrefetchComponents() {
    return static_cast<EDataUnitState>(m_Materials.Prefetch(GetPriority()));
}

void Model::ReleaseSourceReferences() {
    if (!m_pSourceModel) return;
    m_pSourceModel->Release(0);
    m_pSourceModel = nullptr;
}

void Model::Error(const char* message) {
    g_Debug.GetOutput()->Error("Model [%s ID %#08x] %s", m_szName, static_cast<unsigned int>(GetID()),
                               message);
}

void Model::MarkMalformed(const char* reason) {
    if (!m_pMalformed) m_pMalformed = reason;
}

bool Model::CheckConsistency(const char** reason) const {
    auto fail = [reason](const char* why) {
        *reason = why;
        return false;
    };
    for (int p = 0; p < m_iNumPolygons; ++p) {
        const POLYGON& poly = m_pPolygons[p];
        for (int k = 0; k < poly.NumVertices(); ++k)
            if (poly.m_awVertex[k] >= m_iNumVertices) return fail("polygon vertex index beyond the vertices");
    }
    if (m_pVBMeshLODs)
        for (int l = 0; l < m_pVBMeshLODs->iCount; ++l)
            if (!m_pVBMeshLODs->pMeshes[l].Check(m_iNumVertices, m_iNumPolygons, reason)) return false;
    if (m_pCloth) {
        const ClothModel& cloth = *m_pCloth;
        for (int i = 0; i < cloth.m_iNumIndices; ++i)
            if (cloth.m_pIndices[i] < 0 || cloth.m_pIndices[i] >= m_iNumVertices)
                return fail("cloth index beyond the vertices");
        for (int i = 0; i < cloth.m_iNumConstraints; ++i) {
            const ClothConstraint& c = cloth.m_pConstraints[i];
            const int firstLimit =
                (c.m_wEndFlags & ClothConstraint::kFirstIsParticle) ? cloth.m_iNumParticles : m_iNumVertices;
            const int secondLimit =
                (c.m_wEndFlags & ClothConstraint::kSecondIsParticle) ? cloth.m_iNumParticles : m_iNumVertices;
            if (c.m_iFirst < 0 || c.m_iFirst >= firstLimit || c.m_iSecond < 0 || c.m_iSecond >= secondLimit)
                return fail("cloth constraint end beyond its vertices or particles");
        }
        if (cloth.m_aiValues[0] < 0 || cloth.m_aiValues[0] > cloth.m_iNumConstraints)
            return fail("cloth limited constraints beyond the constraints");
        for (int i = 0; i < cloth.m_iNumParticles; ++i) {
            const ClothParticle& p = cloth.m_pParticles[i];
            if (p.MeshVertex() < 0 || p.MeshVertex() >= m_iNumVertices)
                return fail("cloth point beyond the vertices");
            for (int w = 1; w < 15; ++w)
                if (p.m_aiWords[w] < -1 || p.m_aiWords[w] >= cloth.m_iNumConstraints)
                    return fail("cloth point names a constraint that does not exist");
        }
    }
    return true;
}

// ---- Memory ---------------------------------------------------------------------------------------

void Model::GetDetailedMemoryUsage(ModelMemoryUsage& usage) const {
    usage.m_dwBasic +=
        static_cast<uint32_t>(sizeof(Model)) + 4u * static_cast<uint32_t>(m_Materials.Capacity());
    if (m_pVertices && Owns(kVerticesUnique))
        usage.m_dwVertices += 12u * static_cast<uint32_t>(m_iMaxVertices);
    if (m_pPolygons && Owns(kPolygonsUnique))
        usage.m_dwPolygons += 12u * static_cast<uint32_t>(m_iMaxPolygons);
    if ((m_pPolygonUVs || m_pAltUVs) && Owns(kPolygonsUnique))
        usage.m_dwUVCoords += 32u * static_cast<uint32_t>(m_iNumUVs);
    if (m_pNormals && Owns(kNormalsUnique)) usage.m_dwNormals += 4u * static_cast<uint32_t>(m_iMaxVertices);
    if (IsUnique()) return;
    if (m_pVBMeshLODs)
        for (int l = 0; l < m_pVBMeshLODs->iCount; ++l)
            usage.m_dwVertexBuffers += m_pVBMeshLODs->pMeshes[l].CalculateMemoryUse();
    if (m_pCloth)
        usage.m_dwOther += static_cast<uint32_t>(sizeof(ClothModel)) +
                           4u * static_cast<uint32_t>(m_pCloth->m_iNumIndices) +
                           32u * static_cast<uint32_t>(m_pCloth->m_iNumConstraints) +
                           60u * static_cast<uint32_t>(m_pCloth->m_iNumParticles);
}

unsigned int Model::GetMemoryUsage() const {
    ModelMemoryUsage usage;
    GetDetailedMemoryUsage(usage);
    return usage.Total();
}

void Model::ReportMemory(unsigned int before) {
    if (DataCache* cache = ModelCache()) cache->UpdateEntryMemoryUsage(this, before);
}

// ---- Allocation family ------------------------------------------------------------------------------

int Model::AllocateVertices(int n) {
    const unsigned int before = GetMemoryUsage();
    const int oldCount = m_iNumVertices;
    if (m_pVertices) {
        if (Owns(kVerticesUnique)) {
            if (n == m_iMaxVertices) {
                std::memset(static_cast<void*>(m_pVertices), 0, sizeof(VECTOR3D) * static_cast<size_t>(n));
                return 0;
            }
            FreeArray(m_pVertices);
        }
    }
    m_pVertices = nullptr;
    m_iNumVertices = 0;
    m_iMaxVertices = 0;
    if (IsUnique() && n != oldCount) {
        // Meshes, cloth and normals no longer match the vertices; only normals can be the copy's own.
        m_pVBMeshLODs = nullptr;
        m_pCloth = nullptr;
        if (AreNormalsUnique()) FreeArray(m_pNormals);
        m_pNormals = nullptr;
        SetFlag(kNormalsUnique, false);
    }
    if (n > 0) {
        m_pVertices = AllocZeroed<VECTOR3D>(n);
        m_iNumVertices = n;
        m_iMaxVertices = n;
        if (IsUnique()) SetFlag(kVerticesUnique, true);
    }
    ReportMemory(before);
    return 0;
}

int Model::AllocatePolygons(int n, bool uvs) {
    unsigned int before = GetMemoryUsage();
    if (m_pPolygons && Owns(kPolygonsUnique) && n == m_iMaxPolygons) {
        std::memset(static_cast<void*>(m_pPolygons), 0, sizeof(POLYGON) * static_cast<size_t>(n));
        if (uvs && m_pPolygonUVs) {
            std::memset(static_cast<void*>(m_pPolygonUVs), 0,
                        sizeof(POLYGONUV) * static_cast<size_t>(n < m_iNumUVs ? n : m_iNumUVs));
            return 0;
        }
        return NeedPolygonUVs(uvs);
    }
    if (m_pPolygons && Owns(kPolygonsUnique)) FreeArray(m_pPolygons);
    m_pPolygons = nullptr;
    m_iNumPolygons = 0;
    m_iMaxPolygons = 0;
    if (IsUnique()) m_pVBMeshLODs = nullptr;
    ReportMemory(before);
    NeedPolygonUVs(false);
    before = GetMemoryUsage();
    if (n > 0) {
        m_pPolygons = AllocZeroed<POLYGON>(n);
        m_iNumPolygons = n;
        m_iMaxPolygons = n;
        if (IsUnique()) SetFlag(kPolygonsUnique, true);
    }
    ReportMemory(before);
    return NeedPolygonUVs(uvs);
}

int Model::NeedPolygonUVs(bool need) {
    if (need && m_pPolygonUVs && m_iNumUVs == m_iMaxPolygons) return 0;
    const unsigned int before = GetMemoryUsage();
    // A copy that shares its source's polygons shares their UVs too: those are not its to free.
    if (m_pPolygonUVs && Owns(kPolygonsUnique)) FreeArray(m_pPolygonUVs);
    m_pPolygonUVs = nullptr;
    if (IsUnique()) m_pAltUVs = nullptr;
    m_iNumUVs = 0;
    if (need && m_iMaxPolygons > 0) {
        m_pPolygonUVs = AllocZeroed<POLYGONUV>(m_iMaxPolygons);
        m_iNumUVs = m_iMaxPolygons;
    }
    ReportMemory(before);
    return 0;
}

void Model::AllocatePolygonUVs(int n) {
    if (m_pPolygonUVs && Owns(kPolygonsUnique)) FreeArray(m_pPolygonUVs);
    m_pPolygonUVs = n > 0 ? AllocZeroed<POLYGONUV>(n) : nullptr;
    m_iNumUVs = n > 0 ? n : 0;
    if (IsUnique()) m_pAltUVs = nullptr;
}

int Model::AllocateNormals() {
    const unsigned int before = GetMemoryUsage();
    if (m_iMaxVertices == 0) m_iMaxVertices = m_iNumVertices;
    if (m_pNormals && Owns(kNormalsUnique)) FreeArray(m_pNormals);
    m_pNormals = nullptr;
    SetFlag(kNormalsUnique, false);
    if (IsUnique()) m_pVBMeshLODs = nullptr;
    if (m_iMaxVertices > 0) {
        m_pNormals = AllocZeroed<Normal>(m_iMaxVertices);
        if (IsUnique()) SetFlag(kNormalsUnique, true);
    }
    ReportMemory(before);
    return 0;
}

int Model::AllocateMaterials(int n) {
    const unsigned int before = GetMemoryUsage();
    m_Materials.Free();
    if (n > 0) {
        MaterialTable zeros;
        zeros.Allocate(n);
        AssignWithRoom(m_Materials, zeros);
    }
    ReportMemory(before);
    return 0;
}

int Model::CopyMaterials(const MaterialTable& other) {
    const unsigned int before = GetMemoryUsage();
    m_Materials.Free();
    AssignWithRoom(m_Materials, other);
    ReportMemory(before);
    return 0;
}

// ---- Normals, bounds, render flags ------------------------------------------------------------------

Normal* Model::GetVertexNormals() {
    if (!m_pNormals && m_iMaxVertices != 0) {
        AllocateNormals();
        if (m_pNormals) UpdateVertexNormals();
    }
    return m_pNormals;
}

void Model::UpdateVertexNormals() {
    UpdateVertexNormals(static_cast<unsigned int>(m_iNumVertices), m_pVertices,
                        static_cast<unsigned int>(m_iNumPolygons), m_pPolygons);
}

void Model::UpdateVertexNormals(unsigned int n, const VECTOR3D* v, unsigned int polygonCount,
                                const POLYGON* polygons) {
    if (!m_pNormals) return;
    std::memset(static_cast<void*>(m_pNormals), 0, sizeof(Normal) * static_cast<size_t>(m_iNumVertices));
    if (n == 0) return;
    VECTOR3D* sums = AllocZeroed<VECTOR3D>(static_cast<int>((n + 63u) & ~63u));
    for (unsigned int p = 0; p < polygonCount; ++p) {
        const POLYGON& poly = polygons[p];
        const int i0 = poly.m_awVertex[0], i1 = poly.m_awVertex[1], i2 = poly.m_awVertex[2];
        // Not normalised: larger faces weigh more.
        const VECTOR3D face = (v[i2] - v[i0]).Cross(v[i1] - v[i0]);
        sums[i0] += face;
        sums[i1] += face;
        sums[i2] += face;
        if (poly.IsFourVertex()) sums[poly.m_awVertex[3]] += face;
    }
    for (unsigned int i = 0; i < n; ++i) {
        const float m2 = sums[i].Mag2();
        if (m2 == 0.0f) continue;
        m_pNormals[i].Set(sums[i] * (1.0f / std::sqrt(m2)));
    }
    ThreadSafeFree(sums);
}

void Model::ComputeBoundingBox() {
    if (m_iNumVertices <= 0) return;
    AlignedBoundingBox box;
    box.SetInvalid();
    for (int i = 0; i < m_iNumVertices; ++i) box.AddPoint(m_pVertices[i]);
    box.min -= VECTOR3D(0.01f, 0.01f, 0.01f);
    box.max += VECTOR3D(0.01f, 0.01f, 0.01f);
    m_BBox = box;
}

void Model::ComputeBoundingSphere() {
    if (m_iNumVertices <= 0) {
        m_BSphere = BoundingSphere(VECTOR3D(0.0f, 0.0f, 0.0f), 0.0f);
        return;
    }
    VECTOR3D centre(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < m_iNumVertices; ++i) centre += m_pVertices[i];
    centre *= 1.0f / static_cast<float>(m_iNumVertices);
    float r2 = 0.0f;
    for (int i = 0; i < m_iNumVertices; ++i) {
        const float d2 = (m_pVertices[i] - centre).Mag2();
        if (d2 > r2) r2 = d2;
    }
    m_BSphere = BoundingSphere(centre, std::sqrt(r2));
}

void Model::SetBoundingSphere(BoundingSphere* sphere) { m_BSphere = *sphere; }

void Model::SetConservativeRenderFlags() {
    m_dwModelFlags |= kRenderFlagsComputed | kHas2Sided | kHas4Vertex;
}

void Model::ComputeRenderFlags() {
    if (IsUnique() || !IsValid() || (Type() != eGeometryStatic && Type() != eGeometryCharacter)) {
        m_dwModelFlags = (m_dwModelFlags | kHas2Sided | kHas4Vertex) & ~kRenderFlagsComputed;
        return;
    }
    if (m_dwModelFlags & kRenderFlagsComputed) return;
    m_dwModelFlags |= kRenderFlagsComputed;
    for (int p = 0; p < m_iNumPolygons; ++p) {
        if (m_pPolygons[p].IsTwoSided()) m_dwModelFlags |= kHas2Sided;
        if (m_pPolygons[p].IsFourVertex()) m_dwModelFlags |= kHas4Vertex;
    }
}

bool Model::Has2Sided() {
    ComputeRenderFlags();
    return (m_dwModelFlags & kHas2Sided) != 0;
}

bool Model::Has4Vertex() {
    ComputeRenderFlags();
    return (m_dwModelFlags & kHas4Vertex) != 0;
}

// ---- Unique copies ----------------------------------------------------------------------------------

int Model::CopyFrom(Model* source) {
    // 1. Hold the model from a database that the copy descends from.
    Model* held = nullptr;
    if (source->IsUnique()) {
        held = g_pModeldb ? g_pModeldb->GetModelFromId(source->GetSourceModelID()) : nullptr;
    } else {
        held = source;
        source->AddReference();
    }
    ReleaseSourceReferences();
    m_pSourceModel = held;

    // 2. Flags: this copy's ownership bits, the source's others, render flags to be found again.
    m_dwModelFlags = (m_dwModelFlags & kOwnershipMask) | (source->m_dwModelFlags & ~kOwnershipMask);
    m_dwModelFlags &= ~(kRenderFlagsComputed | kHas2Sided | kHas4Vertex);

    // 3. Vertices.
    if (source->IsUnique() && source->AreVerticesUnique()) {
        AllocateVertices(source->m_iNumVertices);
        if (m_iNumVertices > 0)
            std::memcpy(static_cast<void*>(m_pVertices), source->m_pVertices,
                        sizeof(VECTOR3D) * static_cast<size_t>(m_iNumVertices));
    } else {
        if (AreVerticesUnique()) FreeArray(m_pVertices);
        SetFlag(kVerticesUnique, false);
        m_pVertices = source->m_pVertices;
        m_iNumVertices = source->m_iNumVertices;
        m_iMaxVertices = source->m_iMaxVertices;
    }

    // 4. Polygons and their UVs.
    if (source->IsUnique() && source->ArePolygonsUnique()) {
        AllocatePolygons(source->m_iNumPolygons, source->m_pPolygonUVs != nullptr);
        if (m_iNumPolygons > 0)
            std::memcpy(static_cast<void*>(m_pPolygons), source->m_pPolygons,
                        sizeof(POLYGON) * static_cast<size_t>(m_iNumPolygons));
        if (m_pPolygonUVs && source->m_pPolygonUVs) {
            const int n = m_iNumUVs < source->m_iNumUVs ? m_iNumUVs : source->m_iNumUVs;
            std::memcpy(static_cast<void*>(m_pPolygonUVs), source->m_pPolygonUVs,
                        sizeof(POLYGONUV) * static_cast<size_t>(n));
        }
        m_pAltUVs = nullptr;
    } else {
        if (ArePolygonsUnique()) {
            FreeArray(m_pPolygons);
            FreeArray(m_pPolygonUVs);
        }
        SetFlag(kPolygonsUnique, false);
        m_pPolygons = source->m_pPolygons;
        m_iNumPolygons = source->m_iNumPolygons;
        m_iMaxPolygons = source->m_iMaxPolygons;
        m_pPolygonUVs = source->m_pPolygonUVs;
        m_iNumUVs = source->m_iNumUVs;
        m_pAltUVs = source->m_pAltUVs;
    }

    // 5. Materials are always the copy's own.
    CopyMaterials(source->m_Materials);

    // 6. Values, and what is shared as it stands.
    m_dwHeaderValue = source->m_dwHeaderValue;
    m_fManualNullLODDistance = source->m_fManualNullLODDistance;
    m_BBox = source->m_BBox;
    m_BSphere = source->m_BSphere;
    m_pVBMeshLODs = source->m_pVBMeshLODs;
    m_pCloth = source->m_pCloth;
    FreeCLOD();
    if (source->IsUnique() && source->AreNormalsUnique() && source->m_pNormals) {
        // Normals another copy owns die with it, not with the model both hold: copy them.
        const int n = source->m_iMaxVertices;
        if (AreNormalsUnique()) FreeArray(m_pNormals);
        m_pNormals = AllocZeroed<Normal>(n);
        std::memcpy(static_cast<void*>(m_pNormals), source->m_pNormals,
                    sizeof(Normal) * static_cast<size_t>(n));
        SetFlag(kNormalsUnique, true);
    } else {
        if (AreNormalsUnique()) FreeArray(m_pNormals);
        SetFlag(kNormalsUnique, false);
        m_pNormals = source->m_pNormals;
    }

    // 7. Name.
    size_t cut = std::strlen(source->m_szName);
    if (cut > 53) cut = 53;
    std::memcpy(m_szName, source->m_szName, cut);
    static constexpr char kSuffix[] = " (unique)";
    std::memcpy(m_szName + cut, kSuffix, sizeof kSuffix);
    return 0;
}
