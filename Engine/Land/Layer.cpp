#include "Engine/Land/Layer.h"

#include <cmath>
#include <cstring>

#include "Engine/Debug/DebugFlags.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/LayerObjectGrid.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/Object.h"
#include "Include/ThreadSafe.h"

ChunkHeap<LayerLinkNode, 128> Layer::LinkNodeHeap;

Layer::Layer()
    : m_iID(-1),
      m_iXOrigin(0),
      m_iZOrigin(0),
      m_iWidth(0),
      m_iHeight(0),
      m_pElems(nullptr),
      m_eType(eLayerUnset),
      m_dwFlags(0),
      m_pObjectList(nullptr),
      m_iVisSetIndex(0),
      m_usLastOverlap(0),
      m_usFirstOverlap(0),
      m_pNormals(nullptr),
      m_LightingID(0),
      m_iNumTouchingVerts(0),
      m_pTouchingVerts(nullptr),
      m_iNumTouchingLayers(0),
      m_ppTouchingLayers(nullptr),
      m_uSplatFrame(0),
      m_uWalkID(0),
      m_bSplatsBuilt(0),
      m_SplatBaseTextureID(0),
      m_rcSplatBaseTexels{0, 0, 0, 0},
      m_iSplatBaseTextureSize(0),
      m_pVertexColours(nullptr) {
    m_abbCull = AlignedBoundingBox(VECTOR3D(), VECTOR3D());
    m_abbExact = AlignedBoundingBox(VECTOR3D(), VECTOR3D());
}

Layer::~Layer() {
    ThreadSafeFree(m_pElems);
    m_pElems = nullptr;
    FreeNormals();
    FreeConnectionData();
    m_LightingID = 0;
    FreeSplats();
    FreeSplatHints();
    ThreadSafeFree(m_pVertexColours);
    m_pVertexColours = nullptr;
}

int Layer::Allocate(unsigned int width, unsigned int height) {
    const size_t elems = static_cast<size_t>(width) * height;
    m_pElems = static_cast<LandElement*>(ThreadSafeMalloc(elems ? elems * sizeof(LandElement) : 1));
    std::memset(static_cast<void*>(m_pElems), 0, elems * sizeof(LandElement));
    const int verts = static_cast<int>((width + 1) * (height + 1));
    m_daVertHeights.SetSize(verts);
    m_daVertFlags.SetSize(verts);
    m_iWidth = static_cast<int>(width);
    m_iHeight = static_cast<int>(height);
    return 0;
}

void Layer::SetOrigin(float x, float y, float z) {
    m_vOrigin = VECTOR3D(x, y, z);
    m_iXOrigin = static_cast<int>(x / kLandElemSize);
    m_iZOrigin = static_cast<int>(z / kLandElemSize);
}

void Layer::SetVertHeight(int x, int z, float h) {
    if (IsFlat()) return;
    const int v = (static_cast<int>(h - m_vOrigin.y) + 65536) >> 1;
    m_daVertHeights[VertIndex(x, z)] = static_cast<uint16_t>(v);
}

PackedColor Layer::VertColor(const PackedColor* colours, int x, int z) const {
    if (!colours) {
        PackedColor white;
        white.Set(255, 255, 255, 255);
        return white;
    }
    return colours[VertIndex(x, z)];
}

VECTOR3D Layer::GetVertex(int x, int z) const {
    return VECTOR3D(m_vOrigin.x + static_cast<float>(x) * kLandElemSize, VertHeight(x, z),
                    m_vOrigin.z + static_cast<float>(z) * kLandElemSize);
}

bool Layer::IsLayerInVisibilitySet(int index) const {
    const uint16_t wanted = static_cast<uint16_t>(index);
    for (int i = m_VisibilitySet.Count() - 1; i >= 0; --i)
        if (m_VisibilitySet[i] == wanted) return true;
    return false;
}

bool Layer::ShouldRecalcLighting() const {
    if (g_pDebugFlags->GetState(DEBUGFLAG_TURBO_MODE)) return false;
    return (m_dwFlags & kRelight) != 0;
}

// ---- geometry ---------------------------------------------------------------------------------

void Layer::FindMinMaxHeight(const TextureBlock& block, float& min, float& max) const {
    min = 3.4028235e38f;
    max = -3.4028235e38f;
    for (int z = block.z; z <= block.z + block.height; ++z)
        for (int x = block.x; x <= block.x + block.width; ++x) {
            const float h = VertHeight(x, z);
            if (h < min) min = h;
            if (h > max) max = h;
        }
}

void Layer::UpdateBoundingBox() {
    float lo, hi;
    FindMinMaxHeight({0, 0, m_iWidth, m_iHeight}, lo, hi);
    m_abbExact.min = VECTOR3D(m_vOrigin.x, lo, m_vOrigin.z);
    m_abbExact.max = VECTOR3D(m_vOrigin.x + static_cast<float>(m_iWidth) * kLandElemSize, hi,
                              m_vOrigin.z + static_cast<float>(m_iHeight) * kLandElemSize);
    m_abbCull.min = m_abbExact.min - VECTOR3D(kLandElemSize, kLandElemSize, kLandElemSize);
    m_abbCull.max = m_abbExact.max + VECTOR3D(kLandElemSize, kLandElemSize, kLandElemSize);
    if (m_eType == eLayerFloor) m_abbCull.max.y += 4000000.0f;
    if (m_eType == eLayerCeiling) m_abbCull.min.y = 0.0f;
    if (m_pLand) m_pLand->AddABB(m_abbExact);
}

bool Layer::IntersectRect(RECT* out, const RECT* in) const {
    const int l = in->left - m_iXOrigin, t = in->top - m_iZOrigin;
    const int r = in->right - m_iXOrigin, b = in->bottom - m_iZOrigin;
    if (l >= m_iWidth || t >= m_iHeight || r < 1 || b < 1) return false;
    *out = {l > 0 ? l : 0, t > 0 ? t : 0, r < m_iWidth ? r : m_iWidth, b < m_iHeight ? b : m_iHeight};
    return true;
}

bool Layer::VertexIntersectRect(RECT* out, const RECT* in) const {
    const int l = in->left - m_iXOrigin, t = in->top - m_iZOrigin;
    const int r = in->right - m_iXOrigin, b = in->bottom - m_iZOrigin;
    if (l > m_iWidth || t > m_iHeight || r < 1 || b < 1) return false;
    *out = {l > 0 ? l : 0, t > 0 ? t : 0, r < m_iWidth + 1 ? r : m_iWidth + 1,
            b < m_iHeight + 1 ? b : m_iHeight + 1};
    return true;
}

bool Layer::SphereIntersects(const VECTOR3D& centre, float radius) const {
    return m_abbExact.DoesIntersect(BoundingSphere(centre, radius));
}

float Layer::SurfaceHeight(int lx, int lz, float fx, float fz, int* tri) const {
    const float h[4] = {VertHeight(lx, lz), VertHeight(lx + 1, lz), VertHeight(lx, lz + 1),
                        VertHeight(lx + 1, lz + 1)};
    const LandElement* e = Elem(lx, lz);
    if (tri) *tri = ElemTriangle(e, fx, fz);
    return Landscape::InterpolateQuad(fx, fz, h, e);
}

// ---- relations --------------------------------------------------------------------------------

bool Layer::DoesOverlap(const Layer* o) const {
    return o->m_iXOrigin < m_iXOrigin + m_iWidth && o->m_iXOrigin + o->m_iWidth > m_iXOrigin &&
           o->m_iZOrigin < m_iZOrigin + m_iHeight && m_iZOrigin < o->m_iZOrigin + o->m_iHeight;
}

bool Layer::DoesIntersect(const RECT* r) const {
    return m_iXOrigin < r->right && m_iZOrigin < r->bottom && r->left < m_iXOrigin + m_iWidth &&
           r->top < m_iZOrigin + m_iHeight;
}

bool Layer::DoesIntersect2(const RECT* r) const {
    return m_iXOrigin <= r->right && m_iZOrigin <= r->bottom && r->left < m_iXOrigin + m_iWidth &&
           r->top < m_iZOrigin + m_iHeight;
}

bool Layer::IsVertInLayerRect(int x, int z) const {
    const int lx = x - m_iXOrigin, lz = z - m_iZOrigin;
    return lx >= 0 && lx <= m_iWidth && lz >= 0 && lz <= m_iHeight;
}

bool Layer::IsElemInLayerRect(int x, int z) const {
    const int lx = x - m_iXOrigin, lz = z - m_iZOrigin;
    return lx >= 0 && lx < m_iWidth && lz >= 0 && lz < m_iHeight;
}

bool Layer::IsOppositeType(const Layer* o) const {
    return (m_eType == eLayerFloor && o->m_eType == eLayerCeiling) ||
           (m_eType == eLayerCeiling && o->m_eType == eLayerFloor);
}

bool Layer::ShouldBlendWith(const Layer* o) const {
    return IsAltBlendGroup() == o->IsAltBlendGroup() &&
           (m_eType == eLayerWater) == (o->m_eType == eLayerWater);
}

LandElement* Layer::WorldElem(int x, int z) const {
    if (!IsElemInLayerRect(x, z)) return nullptr;
    return Elem(x - m_iXOrigin, z - m_iZOrigin);
}

int Layer::GetElemTriangle(const VECTOR3D& p) const {
    const int ex = static_cast<int>(p.x / kLandElemSize), ez = static_cast<int>(p.z / kLandElemSize);
    if (!IsElemInLayerRect(ex, ez)) return 0;
    const float fx = (p.x - static_cast<float>(ex) * kLandElemSize) / kLandElemSize;
    const float fz = (p.z - static_cast<float>(ez) * kLandElemSize) / kLandElemSize;
    return ElemTriangle(Elem(ex - m_iXOrigin, ez - m_iZOrigin), fx, fz);
}

void Layer::FreeConnectionData() {
    ThreadSafeFree(m_pTouchingVerts);
    m_pTouchingVerts = nullptr;
    m_iNumTouchingVerts = 0;
    ThreadSafeFree(m_ppTouchingLayers);
    m_ppTouchingLayers = nullptr;
    m_iNumTouchingLayers = 0;
    m_daConnectingLayers.Clear();
}

// ---- neighbours across connections ------------------------------------------------------------

namespace {

enum : unsigned int { kQC = 1, kQI = 2, kQS = 0x10, kQO = 0x20, kR1 = 0x100, kR2 = 0x200 };

struct NeighbourQueries {
    int count;
    LayerVertexQuery q[5];
    int r1x, r1z, r2x, r2z;  // element offsets selected by results 1 and 2
};

// By direction code (dz+1)*3 + (dx+1); code 4 is the element itself.
const NeighbourQueries kNeighbourQueries[9] = {
    {5,
     {{0, 0, kQC}, {-1, -1, kQI | kQS}, {1, 1, kQI | kQO}, {1, 0, kQC | kQO | kR1}, {0, 1, kQC | kQO | kR2}},
     -1,
     0,
     0,
     -1},
    {4, {{0, 0, kQC}, {1, 0, kQC}, {0, -1, kQI | kQS}, {0, 1, kQI | kQO}, {}}, 0, 0, 0, 0},
    {5,
     {{1, 0, kQC}, {2, -1, kQI | kQS}, {0, 1, kQI | kQO}, {0, 0, kQC | kQO | kR1}, {1, 1, kQC | kQO | kR2}},
     1,
     0,
     0,
     -1},
    {4, {{0, 0, kQC}, {0, 1, kQC}, {-1, 0, kQI | kQS}, {1, 0, kQI | kQO}, {}}, 0, 0, 0, 0},
    {0, {}, 0, 0, 0, 0},
    {4, {{1, 0, kQC}, {1, 1, kQC}, {2, 0, kQI | kQS}, {0, 0, kQI | kQO}, {}}, 0, 0, 0, 0},
    {5,
     {{0, 1, kQC}, {-1, 2, kQI | kQS}, {1, 0, kQI | kQO}, {0, 0, kQC | kQO | kR1}, {1, 1, kQC | kQO | kR2}},
     0,
     1,
     -1,
     0},
    {4, {{0, 1, kQC}, {1, 1, kQC}, {0, 2, kQI | kQS}, {0, 0, kQI | kQO}, {}}, 0, 0, 0, 0},
    {5,
     {{1, 1, kQC}, {2, 2, kQI | kQS}, {0, 0, kQI | kQO}, {1, 0, kQC | kQO | kR1}, {0, 1, kQC | kQO | kR2}},
     0,
     1,
     1,
     0},
};

}  // namespace

Layer* Layer::FindConnectedLayer(const LayerVertexQuery* queries, int count, int& result) const {
    result = 0;
    for (int i = 0; i < m_daConnectingLayers.Count(); ++i) {
        Layer* l = m_daConnectingLayers[i];
        const bool opposite = IsOppositeType(l);
        bool failed = false, optionalTested = false, optionalPassed = false;
        int found = 0;
        for (int k = 0; k < count && !failed; ++k) {
            const LayerVertexQuery& q = queries[k];
            const unsigned filter = q.flags & 0xF0;
            if ((filter == 0x10 && opposite) || (filter == 0x20 && !opposite)) continue;
            const int wx = m_iXOrigin + q.x, wz = m_iZOrigin + q.z;
            bool pass = l->IsVertInLayerRect(wx, wz);
            if (pass && (q.flags & 0xF) == 1) {
                // The vertex must lie on this layer too, be marked touching and match exactly.
                pass = IsVertInLayerRect(wx, wz) && (VertFlag(q.x, q.z) & kVertTouching) &&
                       VertHeight(q.x, q.z) == l->VertHeight(wx - l->m_iXOrigin, wz - l->m_iZOrigin);
            }
            const unsigned code = (q.flags >> 8) & 0xF;
            if (code == 0) {
                if (!pass) failed = true;
            } else {
                optionalTested = true;
                if (pass) {
                    optionalPassed = true;
                    found = static_cast<int>(code);
                }
            }
        }
        if (!failed && (!optionalTested || optionalPassed)) {
            result = found;
            return l;
        }
    }
    return const_cast<Layer*>(this);
}

bool Layer::GetNeighborLayer(int x, int z, int dx, int dz, Layer*& layer, int& nx, int& nz) const {
    layer = const_cast<Layer*>(this);
    while (x < 0) ++x, --dx;
    while (z < 0) ++z, --dz;
    while (x >= m_iWidth) --x, ++dx;
    while (z >= m_iHeight) --z, ++dz;
    const int code = (dz + 1) * 3 + (dx + 1);
    if (code < 0 || code > 8) return false;  // steps beyond one element are not neighbours
    const int bit = code < 4 ? 8 + code : 7 + code;
    if (code == 4 || (Elem(x, z)->m_wFlags & (1u << bit))) {
        nx = x + dx;
        nz = z + dz;
        return true;
    }
    const NeighbourQueries& table = kNeighbourQueries[code];
    LayerVertexQuery queries[5];
    for (int i = 0; i < table.count; ++i) queries[i] = {x + table.q[i].x, z + table.q[i].z, table.q[i].flags};
    int r = 0;
    Layer* l = FindConnectedLayer(queries, table.count, r);
    layer = l;
    int wx, wz;
    if (IsOppositeType(l)) {
        const int rx = r == 1 ? table.r1x : table.r2x, rz = r == 1 ? table.r1z : table.r2z;
        if (r >= 1 && l->IsElemInLayerRect(m_iXOrigin + x + rx, m_iZOrigin + z + rz)) {
            wx = m_iXOrigin + x + rx;
            wz = m_iZOrigin + z + rz;
        } else if (l->IsElemInLayerRect(m_iXOrigin + x, m_iZOrigin + z)) {
            wx = m_iXOrigin + x;
            wz = m_iZOrigin + z;
        } else {
            return false;
        }
    } else {
        wx = m_iXOrigin + x + dx;
        wz = m_iZOrigin + z + dz;
        if (!l->IsElemInLayerRect(wx, wz)) return false;
    }
    nx = wx - l->m_iXOrigin;
    nz = wz - l->m_iZOrigin;
    return true;
}

LandElement* Layer::GetNeighborElem(int x, int z, int dx, int dz) const {
    Layer* l;
    int nx, nz;
    if (!GetNeighborLayer(x, z, dx, dz, l, nx, nz)) return nullptr;
    return l->Elem(nx, nz);
}

LandElement* Layer::GetNeighborElemUnfailing(int x, int z, int dx, int dz) const {
    LandElement* e = GetNeighborElem(x, z, dx, dz);
    if (e && !IsElemEmpty(e)) return e;
    LandElement* ez = GetNeighborElem(x, z, 0, dz);
    LandElement* ex = GetNeighborElem(x, z, dx, 0);
    if (ez && IsElemEmpty(ez)) ez = nullptr;
    if (ex && IsElemEmpty(ex)) ex = nullptr;
    LandElement* pick;
    if (ez && !ex)
        pick = ez;
    else if (ex && !ez)
        pick = ex;
    else if (ex && ez)
        pick = 2 * dz < dx ? ez : ex;
    else
        pick = e;
    return pick ? pick : GetNeighborElem(x, z, 0, 0);
}

// ---- object links -----------------------------------------------------------------------------

void Layer::AddObjectTo(Object* object, int, int) {
    LayerLinkNode* node = LinkNodeHeap.Allocate();
    node->m_pObject = object;
    node->m_pNext = m_pObjectList;
    node->m_pPrev = nullptr;
    if (m_pObjectList) m_pObjectList->m_pPrev = node;
    m_pObjectList = node;
    if (!m_pObjectGrid) m_pObjectGrid = std::make_unique<LayerObjectGrid>();
    m_pObjectGrid->Add(object, node);
    object->SetIsAssociatedToLandscape(true);
    SetLayerLinksChanged();
}

void Layer::RemoveObjectFrom(Object* object, int, int) {
    // The object's first node in list order: known to the grid, else found by a walk.
    LayerLinkNode* node = m_pObjectGrid ? m_pObjectGrid->FirstNode(object) : nullptr;
    if (!node)
        for (node = m_pObjectList; node && node->m_pObject != object;) node = node->m_pNext;
    if (node) {
        if (node->m_pPrev)
            node->m_pPrev->m_pNext = node->m_pNext;
        else
            m_pObjectList = node->m_pNext;
        if (node->m_pNext) node->m_pNext->m_pPrev = node->m_pPrev;
        LinkNodeHeap.Free(node);
        if (m_pObjectGrid) m_pObjectGrid->Remove(object);
        SetLayerLinksChanged();
    }
    object->SetIsAssociatedToLandscape(false);
}

void Layer::AddObject(Object* object) {
    const VECTOR3D& p = object->GetPosition();
    AddObjectTo(object, static_cast<int>(p.x / kLandElemSize), static_cast<int>(p.z / kLandElemSize));
}

void Layer::RemoveObject(Object* object) {
    const VECTOR3D& p = object->GetPosition();
    RemoveObjectFrom(object, static_cast<int>(p.x / kLandElemSize), static_cast<int>(p.z / kLandElemSize));
}

bool Layer::HasObject(const Object* object) const {
    for (const LayerLinkNode* n = m_pObjectList; n; n = n->m_pNext)
        if (n->m_pObject == object) return true;
    return false;
}

void Layer::ReleaseAllObjects(bool clearLayerIndex, DynamicArrayND<Object*, 8>* collect) {
    LayerLinkNode* n = m_pObjectList;
    while (n) {
        LayerLinkNode* next = n->m_pNext;
        if (collect) collect->Add(n->m_pObject);
        if (clearLayerIndex) n->m_pObject->SetLayerIndex(-1);
        n->m_pObject->SetIsAssociatedToLandscape(false);
        LinkNodeHeap.Free(n);
        n = next;
    }
    m_pObjectList = nullptr;
    if (m_pObjectGrid) m_pObjectGrid->Clear();
}

void Layer::RemoveObjectLinks() {
    m_pObjectList = nullptr;
    if (m_pObjectGrid) m_pObjectGrid->Clear();
}

void Layer::GatherObjectsNear(const VECTOR3D& a, const VECTOR3D& b, float margin, std::vector<Object*>& out) {
    if (!m_pObjectGrid || !m_pObjectList) {
        out.clear();
        return;
    }
    const float x0 = static_cast<float>(m_iXOrigin) * kLandElemSize;
    const float z0 = static_cast<float>(m_iZOrigin) * kLandElemSize;
    m_pObjectGrid->Gather(x0, z0, x0 + static_cast<float>(m_iWidth) * kLandElemSize,
                          z0 + static_cast<float>(m_iHeight) * kLandElemSize, a, b, margin, out);
}

void Layer::FreeLinkNodeHeap() {
    ServiceTrace::Record("Layer::FreeLinkNodeHeap");
    LinkNodeHeap.FreeAll();
}
