// The collider: binding to the collider object and its leaf spheres, the per-frame bracket around
// the sweep, the polygon soup gathered from touched objects, the resolution that slides the spheres
// through it, and the choice of the walkable floor.
#include "Engine/Collide/Collider.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/CollideUtils.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/Model/ModelTypes.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"
#include "Engine/Debug/ObjectDebugOutput.h"
#include "Engine/World/ObjectManager.h"
#include "Shared/DataResource.h"

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;
constexpr int kModelCacheLimit = 5;
constexpr float kLargeObjectRadius = 200.0f;

PackedColor Colour(unsigned int r, unsigned int g, unsigned int b, unsigned int a) {
    PackedColor c;
    c.Set(r, g, b, a);
    return c;
}

bool Contains(const DynamicArrayND<int, 20>& list, int v) { return list.Find(v) >= 0; }

void AddUnique(DynamicArrayND<int, 20>& list, int v) {
    if (!Contains(list, v)) list.Add(v);
}

}  // namespace

// The bounding nodes of the collider object, from its static model or its actor's character.
struct Collider::NodeView {
    Model* model = nullptr;  // fetched for this view; given back by Release
    StaticModel* sm = nullptr;
    const Character* character = nullptr;
    Actor* actor = nullptr;
    int count = 0;

    bool IsLeaf(int n) const {
        if (character) return character->GetBoundingSphere(n).firstChild == 0;
        return sm->GetChildren()[n].first == 0;
    }
    VECTOR3D Centre(int n) const {
        if (character) return character->GetBoundingSphere(n).centre;
        return sm->GetSpheres()[n].center;
    }
    // The node's current centre in object space: an actor's animated node position.
    VECTOR3D CurrentCentre(int n) const {
        if (character) return *actor->GetBoundingSpherePos(n);
        return sm->GetSpheres()[n].center;
    }
    float Radius(int n) const {
        if (character) return character->GetBoundingSphere(n).radius;
        return sm->GetSpheres()[n].radius;
    }
    // Characters share their records read-only; only a static model's spheres are enlarged.
    void SetRadius(int n, float r) const {
        if (sm) sm->GetSpheres()[n].radius = r;
    }
    void Release() {
        if (model) model->Release(0);
        model = nullptr;
    }
};

bool Collider::GetNodes(Object* obj, NodeView& view, bool wait) {
    view = NodeView();
    if (!obj) return false;
    if (Actor* actor = obj->GetActor()) {
        Object* owner = actor->GetObject() ? actor->GetObject() : obj;
        Model* m = owner->GetModel(wait ? eIsNotAsync : eIsAsync);
        if (!m) return false;
        view.model = m;
        if (!m->IsValid() || m->Type() != eGeometryCharacter) return false;
        auto* c = static_cast<Character*>(m);
        if (!actor->IsCharacterSetUp()) actor->SetUpForCharacter(c);
        view.character = c;
        view.actor = actor;
        view.count = c->GetNumBoundingSpheres();
        return view.count > 0;
    }
    Model* m = obj->GetModel(wait ? eIsNotAsync : eIsAsync);
    if (!m) return false;
    view.model = m;
    if (!m->IsValid() || m->Type() != eGeometryStatic) return false;
    auto* sm = static_cast<StaticModel*>(m);
    if (sm->GetNodeType() != eBTreeSpheres || !sm->GetSpheres() || !sm->GetChildren()) return false;
    view.sm = sm;
    view.count = sm->GetNumNodes();
    return view.count > 0;
}

// ---- Records ------------------------------------------------------------------------------------

SphereCollision* LeafSphereEntry::GetCollision(int soupIndex) {
    for (int i = 0; i < m_daCollisions.Count(); ++i)
        if (m_daCollisions[i].m_iSoupIndex == soupIndex) return &m_daCollisions[i];
    return nullptr;
}

const Plane& PolySoupEntry::GetPlane() {
    if (!(m_dwFlags & kPlaneComputed)) {
        m_Plane.SetFromThreePoints(m_avVertices[2], m_avVertices[1], m_avVertices[0]);
        m_dwFlags |= kPlaneComputed;
    }
    return m_Plane;
}

CollideResponseModel& CollideResponseModel::operator=(const CollideResponseModel& other) {
    if (this == &other) return *this;
    m_iType = other.m_iType;
    m_iNode = other.m_iNode;
    m_vPosition = other.m_vPosition;
    std::memcpy(m_afRotation, other.m_afRotation, sizeof m_afRotation);
    m_daSphereRecords = other.m_daSphereRecords;
    m_daPolygons = other.m_daPolygons;
    m_pSourceMesh = other.m_pSourceMesh;
    m_pBoxNode = other.m_pBoxNode;
    m_pObject = other.m_pObject;
    return *this;
}

CollideResponseModel::~CollideResponseModel() = default;

// ---- Construction and binding -------------------------------------------------------------------

Collider::Collider() = default;

void Collider::FreeLeafSpheres() { m_daLeafSpheres.Clear(); }

void Collider::FreeModelCache() {
    for (int i = 0; i < m_daModelCache.Count(); ++i) {
        CollideUtils::FreeModel(m_daModelCache[i].m_pSourceMesh);
        m_daModelCache[i].m_pSourceMesh = nullptr;
    }
    m_daModelCache.Clear();
}

Collider::~Collider() {
    if (Object* obj = m_ColliderObject.GetObject()) {
        if (!(m_dwFlags & kModelPending)) {
            Model* m = obj->GetModel(eIsNotAsync);
            if (m && !obj->GetActor() && m->Type() == eGeometryStatic && m->AreBoundsUnique() &&
                m->IsUnique())
                static_cast<StaticModel*>(m)->FreeBounds();
            if (m) m->Release(0);
        }
        m_ColliderObject.ReleaseObject();
        obj->Destroy();
    }
    if (m_pModelRef) m_pModelRef->Release(0);
    m_pModelRef = nullptr;
    for (int i = 0; i < m_daDebugModelNames.Count(); ++i) delete[] m_daDebugModelNames[i];
    m_daDebugModelNames.Clear();
    FreeModelCache();
    m_daWalkablePolys.Clear();
    ClearLandGrid();
    m_daLandGrid.Clear();
    m_daPolySoup.Clear();
    FreeLeafSpheres();
}

void Collider::SetColliderObject(Object* obj, bool) {
    FreeLeafSpheres();
    m_ColliderObject.ReleaseObject();
    if (obj) m_ColliderObject = obj;
    m_dwFlags |= kModelPending;
    if (!obj) return;
    Model* m = obj->GetModel(eIsAsync);
    if (!m || !m->IsValid()) {
        if (m) m->Release(0);
        return;
    }
    m_dwFlags &= ~kModelPending;
    if (m_pModelRef != m) {
        if (m_pModelRef) m_pModelRef->Release(0);
        m->AddReference();
        m_pModelRef = m;
    }
    NodeView v;
    if (GetNodes(obj, v, true)) {
        m_fRootRadius = v.Radius(0);
        m_fLowestSphereBottom = FLT_MAX;
        m_fHighestSphereTop = -FLT_MAX;
        m_fLargestLeafRadius = 0.0f;
        for (int n = 0; n < v.count; ++n) {
            if (!v.IsLeaf(n)) continue;
            LeafSphereEntry e;
            e.m_bEnabled = 1;
            e.m_iNode = n;
            e.m_fRadius = v.Radius(n);
            m_daLeafSpheres.Add(e);
            const VECTOR3D c = v.Centre(n);
            if (c.y - e.m_fRadius < m_fLowestSphereBottom) m_fLowestSphereBottom = c.y - e.m_fRadius;
            if (c.y + e.m_fRadius > m_fHighestSphereTop) m_fHighestSphereTop = c.y + e.m_fRadius;
            if (e.m_fRadius > m_fLargestLeafRadius) m_fLargestLeafRadius = e.m_fRadius;
        }
    }
    v.Release();
    m->Release(0);
}

void Collider::MoveColliderObject(const VECTOR3D& pos) {
    Object* obj = m_ColliderObject.GetObject();
    if (!obj) return;
    g_Land.PreMove(obj);
    obj->GetFrameDirty().position = pos;
    g_Land.PostMove(obj);
}

void Collider::PreCollisionDetection(const VECTOR3D& pos, int layer, ModelWalking* walker) {
    Object* obj = m_ColliderObject.GetObject();
    if ((m_dwFlags & kModelPending) && obj && obj->GetModelID() != 0) {
        if (g_Modeldb.Prefetch(obj->GetModelID(), 0, ePrefetchLeave, true) == eDataUnitValid)
            SetColliderObject(obj, false);
    }
    SetFlag(kOnModel, walker && walker->GetObject() != nullptr);
    if (m_vLastPosition.Mag2() < kSmallestNormal) m_vLastPosition = pos;
    m_vVelocity = pos - m_vLastPosition;
    m_fFrameMotionLength = m_vVelocity.Mag();
    if (obj) {
        MoveColliderObject(m_vLastPosition);
        if (obj->GetLayerIndex() == -1 && layer != -1) g_pObjectManager->AddObjectToWorld(obj, -1, 0);
    }
    m_vLastPosition = pos;
    EnlargeBoundingSpheres(m_fFrameMotionLength, true);
    m_dwFlags &= ~(kOverFloor | kUseBetweenLayersAbove);
}

void Collider::EnlargeBoundingSpheres(float extra, bool updateOffsets) {
    if (m_dwFlags & kModelPending) return;
    Object* obj = m_ColliderObject.GetObject();
    NodeView v;
    if (!GetNodes(obj, v, true)) {
        v.Release();
        return;
    }
    const Frame& f = obj->GetFrame();
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) {
        LeafSphereEntry& e = m_daLeafSpheres[i];
        if (e.m_iNode < 0 || e.m_iNode >= v.count) continue;
        v.SetRadius(e.m_iNode, e.m_fRadius + extra);
        if (updateOffsets) e.m_vOffset = f.RotateVector(v.CurrentCentre(e.m_iNode));
    }
    v.SetRadius(0, m_fRootRadius + extra);
    obj->SetRadius(m_fRootRadius + extra);
    // Node spheres already turned to world space this frame carry the old radii; the next walk
    // takes them afresh.
    if (unsigned int* block = obj->GetTransformedNodes()) {
        const int words = obj->GetTransformedNodeWords();
        for (int w = 0; w < words; ++w) block[w] = 0;
    }
    v.Release();
}

void Collider::PostCollisionDetection() {
    EnlargeBoundingSpheres(0.0f, false);
    Object* obj = m_ColliderObject.GetObject();
    if (!obj) {
        if (m_dwFlags & kHorizontalResponse) m_vVelocity.y = 0.0f;
        return;
    }
    g_Land.PreMove(obj);
    Frame& f = obj->GetFrameDirty();
    f.position += m_vVelocity;
    if ((m_dwFlags & kFootHeightPending) && !(m_dwFlags & kModelPending)) {
        if (LeafSphereEntry* foot = GetFootSphereEntry()) {
            const VECTOR3D up = GetUpVector();
            f.position.y += m_fFootNodeHeight - up.y * foot->m_vOffset.y;
            m_dwFlags &= ~kFootHeightPending;
        }
    }
    if (m_dwFlags & kHorizontalResponse) m_vVelocity.y = 0.0f;
    g_Land.PostMove(obj);
}

void Collider::ResolveCollisionsAgainAtNewPosition(Object* mover) {
    m_vVelocity = mover->GetPosition() - m_vLastPosition;
    m_fFrameMotionLength = m_vVelocity.Mag();
    MoveColliderObject(mover->GetPosition());
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) m_daLeafSpheres[i].m_vOffset += m_vVelocity;
    VECTOR3D copy = m_vVelocity;
    ResolveCollisions(copy, mover);
}

void Collider::SetColliderObjectPosition(const VECTOR3D& pos) { MoveColliderObject(pos); }

void Collider::SetCeilingWalking(bool on) {
    if (static_cast<int>(on) == m_bCeilingWalking) return;
    m_bCeilingWalking = on ? 1 : 0;
    if (Object* obj = m_ColliderObject.GetObject()) {
        g_Land.PreMove(obj);
        Frame& f = obj->GetFrameDirty();
        f.SetAxis(0, -f.GetAxis(0));
        f.SetAxis(1, -f.GetAxis(1));
        g_Land.PostMove(obj);
    }
}

// ---- Plain members ------------------------------------------------------------------------------

void Collider::ClearPolySoupIndices() {
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) m_daLeafSpheres[i].m_daSoupIndices.Empty();
}

void Collider::ClearLandGrid() {
    for (int i = 0; i < m_daLandGrid.Count(); ++i) m_daLandGrid[i].m_daCells.Clear();
    m_daLandGrid.Clear();
}

int Collider::GetLeafNodeIndexFromNode(int node) const {
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i)
        if (m_daLeafSpheres[i].m_iNode == node) return i;
    return -1;
}

LeafSphereEntry* Collider::GetFootSphereEntry() {
    const int i = GetLeafNodeIndexFromNode(m_iFootNode);
    return i < 0 ? nullptr : &m_daLeafSpheres[i];
}

void Collider::EnableSphere(int node) {
    const int i = GetLeafNodeIndexFromNode(node);
    if (i >= 0) m_daLeafSpheres[i].m_bEnabled = 1;
}

void Collider::DisableSphere(int node) {
    const int i = GetLeafNodeIndexFromNode(node);
    if (i >= 0) m_daLeafSpheres[i].m_bEnabled = 0;
}

bool Collider::IsSphereEnabled(int node) {
    const int i = GetLeafNodeIndexFromNode(node);
    return i >= 0 && m_daLeafSpheres[i].m_bEnabled != 0;
}

void Collider::EnableAllSpheres() {
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) m_daLeafSpheres[i].m_bEnabled = 1;
}

float Collider::GetLargestSphereRadius() const {
    float r = 0.0f;
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i)
        if (m_daLeafSpheres[i].m_fRadius > r) r = m_daLeafSpheres[i].m_fRadius;
    return r;
}

int Collider::Save(DataResource* res) { return res->Write(static_cast<unsigned int>(m_dwFlags)); }

int Collider::Load(DataResource* res) {
    unsigned int f = 0;
    const int r = res->Read(&f);
    m_dwFlags = f;
    return r;
}

// ---- Debug drawing -------------------------------------------------------------------------------

void Collider::DrawSpheres(PackedColor colour) {
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i)
        g_pDebug->AddDebugSphere(m_vLastPosition + m_daLeafSpheres[i].m_vOffset, m_daLeafSpheres[i].m_fRadius,
                                 colour);
    // The models the spheres touched this frame, one a line, over the collider object.
    Object* obj = m_ColliderObject.GetObject();
    ObjectDebugOutput* text = g_pDebug->GetObjectDebugOutput();
    if (m_daDebugModelNames.Count() == 0 || !obj || !text) return;
    char names[1001];
    size_t used = 0;
    names[0] = '\0';
    for (int i = 0; i < m_daDebugModelNames.Count() && used < sizeof names - 1; ++i) {
        const int n = std::snprintf(names + used, sizeof names - used, "%s\n", m_daDebugModelNames[i]);
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    text->AddPositionalText(names, obj->GetWorldSpaceCenter(), Colour(255, 255, 255, 255));
}

void Collider::AddDebugModelString(Object* obj) {
    if (!(m_dwFlags & kDrawSpheres) || !obj) return;
    Model* m = obj->GetModel(eIsAsync);
    if (!m) return;
    if (m->IsValid()) {
        bool known = false;
        for (int i = 0; i < m_daDebugModelNames.Count(); ++i)
            if (std::strcmp(m_daDebugModelNames[i], m->GetName()) == 0) known = true;
        if (!known) {
            char* copy = new char[64];
            std::snprintf(copy, 64, "%s", m->GetName());
            m_daDebugModelNames.Add(copy);
        }
    }
    m->Release(0);
}

// ---- Soup from objects ---------------------------------------------------------------------------

int Collider::AddWorldPolyToSoup(bool quad, VECTOR3D* verts, LeafSphereEntry* sphere, bool flip) {
    Object* obj = m_ColliderObject.GetObject();
    const VECTOR3D origin = obj ? obj->GetPosition() : VECTOR3D();
    const int index = m_daPolySoup.Grow(1);
    PolySoupEntry& e = m_daPolySoup[index];
    e.m_dwFlags = quad ? PolySoupEntry::kQuad : 0;
    for (int i = 0; i < (quad ? 4 : 3); ++i) e.m_avVertices[i] = verts[i] - origin;
    e.m_Plane.SetFromThreePoints(e.m_avVertices[2], e.m_avVertices[1], e.m_avVertices[0]);
    e.m_dwFlags |= PolySoupEntry::kPlaneComputed;
    if (flip) e.m_Plane.Negate();
    if (IsWalkablePolyRejected(e.m_Plane.normal.y)) {
        m_daPolySoup.RemoveLast();
        return -1;
    }
    if (sphere && sphere == GetFootSphereEntry() && DoesFootSphereRejectSlideablePoly(index)) return index;
    if (sphere) sphere->m_daSoupIndices.Add(index);
    return index;
}

void Collider::AddWorldBoxToSoup(const BoundingBox& box) {
    VECTOR3D v[8];
    POLYGON p[6];
    g_CollideUtils.FillMeshPointersWithBoundingBox(&box, v, p);
    for (int f = 0; f < 6; ++f) {
        VECTOR3D face[4];
        for (int k = 0; k < 4; ++k) face[k] = v[p[f].m_awVertex[k]];
        for (int s = 0; s < m_daLeafSpheres.Count(); ++s)
            AddWorldPolyToSoup(true, face, &m_daLeafSpheres[s], false);
    }
}

void Collider::Add2DConvexHullToSoup(const VECTOR3D* outline, int count, float centreY, float height) {
    const float low = centreY - 0.5f * height, high = centreY + 0.5f * height;
    for (int i = 0; i < count; ++i) {
        const int j = (i + 1) % count;
        for (int s = 0; s < m_daLeafSpheres.Count(); ++s) {
            VECTOR3D q[4] = {
                VECTOR3D(outline[i].x, low, outline[i].z), VECTOR3D(outline[i].x, high, outline[i].z),
                VECTOR3D(outline[j].x, high, outline[j].z), VECTOR3D(outline[j].x, low, outline[j].z)};
            AddWorldPolyToSoup(true, q, &m_daLeafSpheres[s], false);
        }
    }
}

void Collider::DeletePolySoupEntry(int soupIndex) {
    for (int s = 0; s < m_daLeafSpheres.Count(); ++s) {
        auto& list = m_daLeafSpheres[s].m_daSoupIndices;
        for (int i = 0; i < list.Count();) {
            if (list[i] == soupIndex)
                list.RemoveSwapLast(i);
            else
                ++i;
        }
    }
}

bool Collider::TransformPolygon(int index, POLYGON* polys, VECTOR3D* verts, CollideResponseModel* model,
                                Object* other, CollideResponsePolygon* out) {
    const POLYGON& p = polys[index];
    out->m_bQuad = p.IsFourVertex() ? 1 : 0;
    out->m_iSourcePolygon = -1;
    if (model->m_iType == 0 && model->m_pBoxNode && index < model->m_pBoxNode->iCount)
        out->m_iSourcePolygon = static_cast<int>(model->m_pBoxNode->pPolygons[index]);
    bool ok = true;
    const int nv = out->m_bQuad ? 4 : 3;
    const VECTOR3D& p0 = verts[p.m_awVertex[0]];
    const VECTOR3D& p1 = verts[p.m_awVertex[1]];
    const VECTOR3D& p2 = verts[p.m_awVertex[2]];
    char text[128];
    if (p.m_awVertex[1] == p.m_awVertex[0] || p.m_awVertex[2] == p.m_awVertex[0]) {
        std::snprintf(text, sizeof text, "has polygons with duplicate vertex indices! Vertex = %d",
                      p.m_awVertex[0]);
        other->Error("%s", text);
        ok = false;
    } else if ((p0 - p1).Mag2() <= 1e-5f) {
        std::snprintf(text, sizeof text, "has two coincident vertices: vertex %d and vertex %d",
                      p.m_awVertex[1], p.m_awVertex[0]);
        other->Error("%s", text);
        ok = false;
    } else if ((p0 - p2).Mag2() <= 1e-5f) {
        std::snprintf(text, sizeof text, "has two coincident vertices: vertex %d and vertex %d",
                      p.m_awVertex[2], p.m_awVertex[0]);
        other->Error("%s", text);
        ok = false;
    } else if ((p1 - p2).Mag2() <= 1e-5f) {
        std::snprintf(text, sizeof text, "has two coincident vertices: vertex %d and vertex %d",
                      p.m_awVertex[2], p.m_awVertex[1]);
        other->Error("%s", text);
        ok = false;
    }
    if ((p2 - p0).Cross(p1 - p0).Mag2() < 0.0001f) {
        other->Error("has invalid polygon normal!!");
        return false;
    }
    const Frame& f = other->GetFrame();
    for (int k = 0; k < nv; ++k) out->m_avVertices[k] = f.RotateVector(verts[p.m_awVertex[k]]);
    out->m_vNormal =
        (out->m_avVertices[2] - out->m_avVertices[0]).Cross(out->m_avVertices[1] - out->m_avVertices[0]);
    out->m_vNormal.Normalize();
    return ok;
}

void Collider::CreateModelFromBoundingNodeGeometry(int record, CollideResponseModel* model,
                                                   CollideResponseSphere* sphere,
                                                   BoundingBoxPolyList* boxNode, Object* other) {
    model->m_daSphereRecords.Add(record);
    model->m_iNode = sphere->m_iOtherNode;
    model->m_vPosition = other->GetWorldSpaceBSphere().center;
    std::memcpy(model->m_afRotation, other->GetFrame().m, sizeof model->m_afRotation);
    if (boxNode) {
        model->m_pBoxNode = boxNode;
        Model* m = other->GetModel(eIsAsync);
        if (sphere->m_pPolyList && m && m->Type() == eGeometryStatic) {
            model->m_pSourceMesh = g_CollideUtils.CreateModelFromPolyList(boxNode->pPolygons, boxNode->iCount,
                                                                          static_cast<StaticModel*>(m));
            model->m_iType = 0;
        } else {
            model->m_pSourceMesh = g_CollideUtils.CreateModelFromBoundingBox(&boxNode->box);
            model->m_iType = 1;
        }
        if (m) m->Release(0);
        return;
    }
    model->m_iType = 2;
    const int li = GetLeafNodeIndexFromNode(sphere->m_iOwnNode);
    if (li < 0 || !m_daLeafSpheres[li].m_bEnabled) return;
    const LeafSphereEntry& leaf = m_daLeafSpheres[li];
    Object* obj = m_ColliderObject.GetObject();
    const VECTOR3D rel = leaf.m_vOffset + (obj->GetPosition() - other->GetPosition());
    const BoundingSphere mine(other->GetFrame().TransformVectorToFrame(rel), leaf.m_fRadius);
    const BoundingSphere theirs = other->GetBoundingSphere(sphere->m_iOtherNode);
    model->m_pSourceMesh = g_CollideUtils.CreateTangentPolyModelFromBoundingSphere(&theirs, &mine);
}

bool Collider::AddToPolySoup(Object* other, SPHERELIST* pairs) {
    if ((m_dwFlags & kModelPending) || !pairs || m_vVelocity.Mag2() < kSmallestNormal) return false;
    Object* obj = m_ColliderObject.GetObject();
    if (!obj || !other) return false;
    m_eSlopeRejectType = eSlopeRejectNone;
    const int soupBefore = m_daPolySoup.Count();

    Model* model = nullptr;
    StaticModel* sm = nullptr;
    if (!other->GetActor()) {
        model = other->GetModel(eIsAsync);
        if (!model || !model->IsValid()) {
            AddWorldBoxToSoup(other->GetWorldSpaceBoundingBox());
            if (model) model->Release(0);
            return true;
        }
        if (model->Type() == eGeometryStatic) sm = static_cast<StaticModel*>(model);
    } else {
        if (other->GetActor()->GetNumBoundingSpheres() <= 0) return false;
    }
    const bool boxTree = sm && sm->GetNodeType() == eBTreeBoxes && sm->GetBoxNodes() && sm->GetNumNodes() > 0;
    const VECTOR3D d = other->GetPosition() - obj->GetPosition();

    // Pair records and the models chosen for them in this call.
    DynamicArrayND<CollideResponseSphere, 8> records;
    struct Chosen {
        int cacheIndex;  // -1 for a temporary
        bool fresh;
    };
    DynamicArrayND<Chosen, 8> chosen;
    DynamicArray<CollideResponseModel, 4> temporaries;

    for (int p = 0; p < pairs->Count(); ++p) {
        const CollidedSphere& pair = (*pairs)[p];
        const int li = GetLeafNodeIndexFromNode(pair.m_nOwnNode);
        if (li < 0 || !m_daLeafSpheres[li].m_bEnabled) continue;
        CollideResponseSphere rec = {pair.m_nOwnNode, pair.m_nOtherNode, nullptr};
        BoundingBoxPolyList* boxNode = nullptr;
        if (boxTree) {
            if (pair.m_nOtherNode < 0 || pair.m_nOtherNode >= sm->GetNumNodes()) continue;
            boxNode = &sm->GetBoxNodes()[pair.m_nOtherNode];
            if (boxNode->iCount > 0 && other->GetWorldSpaceBSphere().radius > kLargeObjectRadius)
                rec.m_pPolyList = boxNode;
        }
        const int ri = records.Add(rec);
        // 1: a model of the same node chosen in this call.
        bool found = false;
        for (int c = 0; c < chosen.Count() && !found; ++c) {
            CollideResponseModel& cm = chosen[c].cacheIndex >= 0 ? m_daModelCache[chosen[c].cacheIndex]
                                                                 : temporaries[-chosen[c].cacheIndex - 2];
            if (cm.m_iNode == pair.m_nOtherNode && cm.m_iType != 2 && cm.m_pObject == other) {
                cm.m_daSphereRecords.Add(ri);
                found = true;
            }
        }
        if (found) continue;
        // 2: a cached model of the same object and node that is still where it was made.
        const VECTOR3D centre = other->GetWorldSpaceBSphere().center;
        for (int c = m_daModelCache.Count() - 1; c >= 0 && !found; --c) {
            CollideResponseModel& cm = m_daModelCache[c];
            if (cm.m_pObject == other && cm.m_iNode == pair.m_nOtherNode &&
                (centre - cm.m_vPosition).Mag2() < 1.0f &&
                std::memcmp(cm.m_afRotation, other->GetFrame().m, sizeof cm.m_afRotation) == 0) {
                bool already = false;
                for (int k = 0; k < chosen.Count(); ++k)
                    if (chosen[k].cacheIndex == c) already = true;
                cm.m_daSphereRecords.Empty();
                cm.m_daSphereRecords.Add(ri);
                if (!already) chosen.Add({c, false});
                found = true;
            }
        }
        if (found) continue;
        // 3: a new model.
        CollideResponseModel fresh;
        fresh.m_pObject = other;
        CreateModelFromBoundingNodeGeometry(ri, &fresh, &records[ri], boxNode, other);
        if (fresh.m_iType == 2) {
            temporaries.Add(fresh);
            chosen.Add({-(temporaries.Count() - 1) - 2, true});
        } else {
            m_daModelCache.Add(fresh);
            chosen.Add({m_daModelCache.Count() - 1, true});
        }
        fresh.m_pSourceMesh = nullptr;
    }

    // The reach of the resolution, relative to the collider object. Sliding turns the motion, so
    // the spheres can end anywhere within the frame's motion length of where they started, not
    // only along the desired motion; a box along that motion alone left out walls a slide then
    // walked into. Centred on the start (-velocity) and grown by the motion length, it holds the
    // box along the motion and every point a slide can reach.
    const float reach = m_fFrameMotionLength;
    VECTOR3D lo(-m_vVelocity.x - m_fLargestLeafRadius - reach, 0.0f,
                -m_vVelocity.z - m_fLargestLeafRadius - reach);
    VECTOR3D hi(-m_vVelocity.x + m_fLargestLeafRadius + reach, 0.0f,
                -m_vVelocity.z + m_fLargestLeafRadius + reach);
    if (m_bCeilingWalking) {
        lo.y = -m_fHighestSphereTop;
        hi.y = -m_fLowestSphereBottom;
    } else {
        lo.y = m_fLowestSphereBottom;
        hi.y = m_fHighestSphereTop;
    }
    lo.y -= m_vVelocity.y + reach;
    hi.y += -m_vVelocity.y + reach;

    const VECTOR3D up = GetUpVector();
    LeafSphereEntry* foot = GetFootSphereEntry();
    const bool sliding = (m_dwFlags & kSlidingAllowed) != 0;
    for (int c = 0; c < chosen.Count(); ++c) {
        CollideResponseModel& cm = chosen[c].cacheIndex >= 0 ? m_daModelCache[chosen[c].cacheIndex]
                                                             : temporaries[-chosen[c].cacheIndex - 2];
        DynamicArrayND<int, 8> skip;
        if (chosen[c].fresh && cm.m_pSourceMesh) {
            CollideMesh* mesh = cm.m_pSourceMesh;
            for (int k = 0; k < mesh->numPolygons; ++k) {
                const int pi = cm.m_daPolygons.Grow(1);
                bool bad = false;
                for (int q = 0; q < mesh->polygons[k].NumVertices(); ++q)
                    if (mesh->polygons[k].m_awVertex[q] >= mesh->numVertices) bad = true;
                if (bad ||
                    !TransformPolygon(k, mesh->polygons, mesh->vertices, &cm, other, &cm.m_daPolygons[pi])) {
                    skip.Add(pi);
                    if (!other->GetActor() && model) model->Error("generated a Collider error.");
                }
            }
            CollideUtils::FreeModel(mesh);
            cm.m_pSourceMesh = nullptr;
            cm.m_pObject = other;
        }
        for (int k = 0; k < cm.m_daPolygons.Count(); ++k) {
            if (skip.Find(k) >= 0) continue;
            const CollideResponsePolygon& poly = cm.m_daPolygons[k];
            const int nv = poly.m_bQuad ? 4 : 3;
            VECTOR3D v[4];
            VECTOR3D bl(FLT_MAX, FLT_MAX, FLT_MAX), bh(-FLT_MAX, -FLT_MAX, -FLT_MAX);
            for (int q = 0; q < nv; ++q) {
                v[q] = poly.m_avVertices[q] + d;
                bl = VECTOR3D(std::fmin(bl.x, v[q].x), std::fmin(bl.y, v[q].y), std::fmin(bl.z, v[q].z));
                bh = VECTOR3D(std::fmax(bh.x, v[q].x), std::fmax(bh.y, v[q].y), std::fmax(bh.z, v[q].z));
            }
            if (bh.x < lo.x || bl.x > hi.x || bh.y < lo.y || bl.y > hi.y || bh.z < lo.z || bl.z > hi.z)
                continue;
            const bool walkable = ModelWalking::CanPolyBeWalkedOn(
                poly.m_vNormal.Dot(up), &v[0], &v[1], &v[2], poly.m_bQuad ? &v[3] : nullptr, other, sliding,
                m_fWalkablePolySlope, m_fSlideablePolySlope, true);
            const int si = m_daPolySoup.Grow(1);
            PolySoupEntry& e = m_daPolySoup[si];
            e.m_dwFlags = poly.m_bQuad ? PolySoupEntry::kQuad : 0;
            if (poly.m_vNormal.y > m_fWalkablePolySlope) e.m_dwFlags |= PolySoupEntry::kWalkableObject;
            e.m_iSourcePolygon = poly.m_iSourcePolygon;
            for (int q = 0; q < nv; ++q) e.m_avVertices[q] = v[q];
            e.m_pSourceObject = other;
            for (int r = 0; r < cm.m_daSphereRecords.Count(); ++r) {
                const int ri = cm.m_daSphereRecords[r];
                const int li = GetLeafNodeIndexFromNode(records[ri].m_iOwnNode);
                if (li < 0) continue;
                LeafSphereEntry& leaf = m_daLeafSpheres[li];
                if (!leaf.m_bEnabled) continue;
                if (&leaf == foot) {
                    if (!walkable && cm.m_iType != 2 && m_daLeafSpheres.Count() >= 2) continue;
                    if (walkable && cm.m_iType != 2) {
                        AddSoupIndexToWalkablePolyList(si);
                        if (poly.m_vNormal.Dot(up) <= m_fWalkablePolySlope &&
                            !DoesFootSphereRejectSlideablePoly(si))
                            AddUnique(leaf.m_daSoupIndices, si);
                        continue;
                    }
                }
                AddUnique(leaf.m_daSoupIndices, si);
            }
        }
    }
    for (int t = 0; t < temporaries.Count(); ++t) {
        CollideUtils::FreeModel(temporaries[t].m_pSourceMesh);
        temporaries[t].m_pSourceMesh = nullptr;
    }
    if (m_daModelCache.Count() > kModelCacheLimit) {
        CollideUtils::FreeModel(m_daModelCache[0].m_pSourceMesh);
        m_daModelCache[0].m_pSourceMesh = nullptr;
        m_daModelCache.Remove(0);
    }
    if (model) model->Release(0);
    return m_daPolySoup.Count() > soupBefore;
}

// ---- Walkable and slideable polygons -------------------------------------------------------------

bool Collider::IsWalkablePolyRejected(float normalY) const {
    if (m_eSlopeRejectType == eSlopeRejectNone) return false;
    const float upY = GetUpVector().y;
    if (normalY * upY <= 0.0f) return false;
    const float limit =
        m_eSlopeRejectType == eSlopeRejectWalkable ? m_fWalkablePolySlope : m_fSlideablePolySlope;
    return normalY * upY > limit;
}

bool Collider::DoesFootSphereRejectSlideablePoly(int soupIndex) {
    if (!(m_dwFlags & kSlidingAllowed)) return false;
    LeafSphereEntry* foot = GetFootSphereEntry();
    if (!foot) return false;
    const PolySoupEntry& e = m_daPolySoup[soupIndex];
    if (e.m_Plane.normal.y > 0.0f && e.m_Plane.normal.y >= m_fWalkablePolySlope) return false;
    const VECTOR3D c = (e.m_avVertices[0] + e.m_avVertices[1] + e.m_avVertices[2]) * 0.33333f;
    if (!m_bCeilingWalking) return c.y < foot->m_vOffset.y;
    return c.y > foot->m_vOffset.y;
}

void Collider::AddSoupIndexToWalkablePolyList(int soupIndex) { AddUnique(m_daWalkablePolys, soupIndex); }

bool Collider::FindBestWalkablePoly() {
    if (m_dwFlags & kCannotWalk) return false;
    const VECTOR3D up = GetUpVector();
    LeafSphereEntry* foot = GetFootSphereEntry();
    if (!foot) return false;
    int best = -1, last = -1;
    float bestHeight = -FLT_MAX * up.y;
    if (m_daWalkablePolys.Count() > 0) {
        foot->m_vOffset += m_vCorrection;
        const VECTOR3D fc = foot->m_vOffset;
        for (int i = 0; i < m_daWalkablePolys.Count(); ++i) {
            PolySoupEntry& e = m_daPolySoup[m_daWalkablePolys[i]];
            if (!e.m_pSourceObject) continue;
            e.GetPlane();
            last = m_daWalkablePolys[i];
            const bool quad = (e.m_dwFlags & PolySoupEntry::kQuad) != 0;
            if (!g_CollideUtils.IsPointInProjectionOfPoly2(
                    fc, &e.m_avVertices[0], &e.m_avVertices[1], &e.m_avVertices[2],
                    quad ? &e.m_avVertices[3] : nullptr, up, nullptr, quad, 30.0f))
                continue;
            const float h = ModelWalking::PolyHeight(e.m_avVertices[0], e.m_avVertices[1], e.m_avVertices[2],
                                                     nullptr, fc, nullptr);
            if ((fc.y - h) * up.y <= foot->m_fRadius && (h - bestHeight) * up.y > 0.0f) {
                best = m_daWalkablePolys[i];
                bestHeight = h;
            }
        }
    }
    if (best >= 0) {
        SetTheWalkablePoly(&m_daPolySoup[best]);
        return true;
    }
    if (up.y * m_vVelocity.y < -1.0f && std::fabs(m_vCorrection.y + m_vVelocity.y) < 2.0f) {
        const VECTOR3D fc = foot->m_vOffset;
        if (last >= 0) {
            PolySoupEntry& e = m_daPolySoup[last];
            const float h = ModelWalking::PolyHeight(e.m_avVertices[0], e.m_avVertices[1], e.m_avVertices[2],
                                                     nullptr, fc, nullptr);
            if ((fc.y - h) * up.y <= foot->m_fRadius) {
                PolySoupEntry sub{};
                const VECTOR3D base(fc.x, h, fc.z);
                sub.m_avVertices[0] = base + VECTOR3D::vUnitAxisX * 5.0f;
                sub.m_avVertices[1] = base - VECTOR3D::vUnitAxisX * 5.0f + VECTOR3D::vUnitAxisZ * 5.0f;
                sub.m_avVertices[2] = base - VECTOR3D::vUnitAxisX * 5.0f - VECTOR3D::vUnitAxisZ * 5.0f;
                sub.m_iSourcePolygon = -1;
                sub.m_pSourceObject = e.m_pSourceObject;
                SetTheWalkablePoly(&sub);
                return true;
            }
        }
        m_vCorrection.y = 0.0f;
        return false;
    }
    return false;
}

void Collider::SetTheWalkablePoly(const PolySoupEntry* poly) {
    m_dwFlags |= kOverFloor;
    m_pFloorObject = poly->m_pSourceObject;
    m_ModelWalkingArgs.m_pObject = poly->m_pSourceObject;
    m_ModelWalkingArgs.m_bQuad = (poly->m_dwFlags & PolySoupEntry::kQuad) ? 1 : 0;
    m_ModelWalkingArgs.m_bSlidingAllowed = (m_dwFlags & kSlidingAllowed) ? 1 : 0;
    m_ModelWalkingArgs.m_iPolygon = poly->m_iSourcePolygon;
    m_ModelWalkingArgs.m_iFootNode = m_iFootNode;
    Object* obj = m_ColliderObject.GetObject();
    const VECTOR3D origin = obj ? obj->GetPosition() : VECTOR3D();
    const int n = m_ModelWalkingArgs.m_bQuad ? 4 : 3;
    for (int i = 0; i < n; ++i) {
        VECTOR3D c = poly->m_avVertices[i] + origin;
        if (poly->m_pSourceObject) {
            const Frame& f = poly->m_pSourceObject->GetFrame();
            c = f.TransformVectorToFrame(c - f.position);
        }
        m_ModelWalkingArgs.m_avCorners[i] = c;
    }
}

void Collider::SetFloorNorm(const VECTOR3D& norm, bool remember) {
    if (remember && (norm - m_vFloorNorm).Mag2() > 1e-5f) {
        m_vPrevFloorNorm = m_vFloorNorm;
        m_vFloorChangePosition = m_vLastPosition;
    }
    m_vFloorNorm = norm;
}

// ---- Resolution ----------------------------------------------------------------------------------

void Collider::ResolveCollisions(VECTOR3D& correction, Object* mover) {
    if (m_daPolySoup.Count() == 0) {
        correction = VECTOR3D();
        m_vLastCorrection = VECTOR3D();
        m_daWalkablePolys.Empty();
        if (m_dwFlags & kDrawSpheres) DrawSpheres(Colour(0, 255, 0, 255));
        return;
    }
    m_vRemainingMotion = m_vVelocity;
    m_fRemainingLength = m_vRemainingMotion.Mag();
    m_vCorrection = -m_vVelocity;
    m_fStepLength = kStepLength;
    m_nIteration = -1;
    m_nMaxIterations = -1;
    m_dwFlags &= ~kBlocked;
    while (FindFirstIntersection()) {
    }
    FindBestWalkablePoly();
    correction = m_vCorrection;
    m_vLastCorrection = m_vCorrection;
    Object* obj = m_ColliderObject.GetObject();
    if (mover) {
        g_Land.PreMove(mover);
        mover->GetFrameDirty().position += m_vCorrection;
        g_Land.PostMove(mover);
    }
    if (obj && obj != mover) {
        g_Land.PreMove(obj);
        obj->GetFrameDirty().position += m_vCorrection;
        g_Land.PostMove(obj);
    }
    if (mover) m_vLastPosition = mover->GetPosition();
    if (m_dwFlags & kDrawSpheres)
        DrawSpheres(m_vCorrection.Mag2() < kSmallestNormal ? Colour(0, 255, 0, 255) : Colour(255, 0, 0, 255));
    for (int i = 0; i < m_daDebugModelNames.Count(); ++i) delete[] m_daDebugModelNames[i];
    m_daDebugModelNames.Empty();
    m_daPolySoup.Empty();
    m_daWalkablePolys.Empty();
    ClearPolySoupIndices();
}

// How many whole steps of the step length a length covers, held to the step limit; a length that
// is not a finite number counts as the limit, so neither the step loop nor the pass budget can run
// away.
static int StepsOf(float length, float step) {
    const float n = length / step;
    if (!(n < static_cast<float>(Collider::kMaxSteps))) return Collider::kMaxSteps;
    return n > 0.0f ? static_cast<int>(n) : 0;
}

bool Collider::FindFirstIntersection() {
    m_nSteps = StepsOf(m_fRemainingLength, m_fStepLength) + 1;
    if (m_nSteps > kMaxSteps) m_nSteps = kMaxSteps;
    if (m_nIteration < 0 && m_nMaxIterations < 0)
        m_nMaxIterations = StepsOf(m_fRemainingLength, m_fStepLength) + 2;
    m_nIteration += 1;
    if (m_nIteration > m_nMaxIterations) {
        m_vCorrection = -m_vVelocity;
        return false;
    }
    const int k = SearchForFirstCollision();
    if (k < 0) {
        if (!(m_dwFlags & kBlocked)) m_vCorrection += m_vRemainingMotion;
        return false;
    }
    const float f = static_cast<float>(k) / static_cast<float>(m_nSteps);
    m_vCorrection += m_vStepMotion * f;
    m_vRemainingMotion *= (1.0f - f);
    if (m_vRemainingMotion.Dot(m_vVelocity) < 0.0f) return false;
    const float limit =
        std::fmin(0.01f * m_fFrameMotionLength * m_fFrameMotionLength, m_fStepLength * m_fStepLength);
    if (m_vRemainingMotion.Mag2() < limit) {
        m_vCorrection += m_vRemainingMotion;
        return false;
    }
    m_fRemainingLength = m_vRemainingMotion.Mag();
    return true;
}

int Collider::SearchForFirstCollision() {
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) m_daLeafSpheres[i].m_daCollisions.Empty();
    for (int step = 1; step <= m_nSteps; ++step)
        if (MultiSpherePolyIntersect(step)) return ResolvePolyCollisions(step);
    return -1;
}

bool Collider::MultiSpherePolyIntersect(int step) {
    const VECTOR3D offset = m_vRemainingMotion * (static_cast<float>(step) / static_cast<float>(m_nSteps));
    int total = 0;
    for (int i = 0; i < m_daLeafSpheres.Count(); ++i) {
        bool edge = false;
        total += SingleSpherePolyIntersect(i, offset, edge, false);
        if (edge) {
            bool edge2 = false;
            total += SingleSpherePolyIntersect(i, offset, edge2, true);
        }
    }
    return total > 0;
}

int Collider::SingleSpherePolyIntersect(int si, const VECTOR3D& offset, bool& edgeContact, bool secondPass) {
    LeafSphereEntry& s = m_daLeafSpheres[si];
    if (s.m_daSoupIndices.Count() == 0) return 0;
    const BoundingSphere test(m_vCorrection + offset + s.m_vOffset, s.m_fRadius);
    const bool horizontal = (m_dwFlags & kHorizontalResponse) != 0;
    const bool isFoot = s.m_iNode == m_iFootNode;
    const bool floorWalkable = m_vFloorNorm.Dot(GetUpVector()) > m_fWalkablePolySlope;
    int count = 0;
    for (int k = 0; k < s.m_daSoupIndices.Count(); ++k) {
        const int idx = s.m_daSoupIndices[k];
        PolySoupEntry& e = m_daPolySoup[idx];
        if (horizontal && (e.m_dwFlags & PolySoupEntry::kWalkableObject)) continue;
        const Plane& plane = e.GetPlane();
        VECTOR3D N = plane.normal;
        if (horizontal && floorWalkable)
            AdjustNormalForFloorSlope(N, (e.m_dwFlags & PolySoupEntry::kLandscape) != 0, isFoot, false);
        const bool leaving = m_vRemainingMotion.Dot(N) >= 0.0f && m_vVelocity.Dot(N) >= 0.0f;
        if (leaving != secondPass) continue;
        SpherePolyResult r = eSpherePolyUndecided;
        Plane p = plane;
        if (!g_CollideUtils.SpherePolyIntersection(test, e.m_avVertices,
                                                   (e.m_dwFlags & PolySoupEntry::kQuad) != 0, &p, &r))
            continue;
        if (secondPass && r != eSpherePolyCorner && r != eSpherePolyEdge) continue;
        ++count;
        SphereCollision* c = s.GetCollision(idx);
        if (!c) c = &s.m_daCollisions[s.m_daCollisions.Add({idx, 0.0f, r})];
        if (r == eSpherePolyCorner || r == eSpherePolyEdge) {
            edgeContact = true;
            c->m_fDistance = s.m_fRadius - (plane.normal.Dot(test.center) - plane.d);
        }
        c->m_eKind = r;
        AddDebugModelString(e.m_pSourceObject);
    }
    return count;
}

void Collider::AdjustNormalForFloorSlope(VECTOR3D& N, bool landscape, bool footSphere, bool previousFloor) {
    const VECTOR3D& F = previousFloor ? m_vPrevFloorNorm : m_vFloorNorm;
    const VECTOR3D U = GetUpVector();
    N = U.Cross(N.Cross(F));
    if (landscape && footSphere) {
        VECTOR3D::QuantizeVectorToNearest45(N);
        N.y = 0.0f;
    }
}

int Collider::ResolvePolyCollisions(int step) {
    m_dwFlags &= ~kBlocked;
    m_vStepMotion = m_vRemainingMotion;
    // The objects whose faces the spheres have met in this call. An edge or corner of such an
    // object is that face's own border and adds nothing; another object's still stops the mover
    // (a body slid along one character's face would otherwise go into a crate's corner).
    constexpr int kMaxFaceSources = 8;
    const Object* faceSources[kMaxFaceSources];
    int faceSourceCount = 0;
    bool faceSourcesFull = false;
    auto takeFace = [&](const Object* o) {
        for (int i = 0; i < faceSourceCount; ++i)
            if (faceSources[i] == o) return;
        if (faceSourceCount < kMaxFaceSources)
            faceSources[faceSourceCount++] = o;
        else
            faceSourcesFull = true;
    };
    auto faceTaken = [&](const Object* o) {
        if (faceSourcesFull) return true;
        for (int i = 0; i < faceSourceCount; ++i)
            if (faceSources[i] == o) return true;
        return false;
    };
    const bool horizontal = (m_dwFlags & kHorizontalResponse) != 0;
    LeafSphereEntry* foot = GetFootSphereEntry();
    for (int si = 0; si < m_daLeafSpheres.Count(); ++si) {
        LeafSphereEntry& s = m_daLeafSpheres[si];
        const bool isFoot = &s == foot;
        auto& normals = s.m_daContactNormals;
        normals.Empty();
        for (int c = 0; c < s.m_daCollisions.Count(); ++c) {
            const SphereCollision& col = s.m_daCollisions[c];
            PolySoupEntry& e = m_daPolySoup[col.m_iSoupIndex];
            if (col.m_eKind != eSpherePolyFace) continue;
            normals.Add({(e.m_dwFlags & PolySoupEntry::kLandscape) ? 1u : 0u, e.GetPlane().normal, 0, 0});
            takeFace(e.m_pSourceObject);
        }
        int tally = 0;
        VECTOR3D weighted;
        int tallyPoly = -1;
        for (int c = 0; c < s.m_daCollisions.Count(); ++c) {
            const SphereCollision& col = s.m_daCollisions[c];
            PolySoupEntry& e = m_daPolySoup[col.m_iSoupIndex];
            if ((col.m_eKind == eSpherePolyCorner || col.m_eKind == eSpherePolyEdge) &&
                !faceTaken(e.m_pSourceObject)) {
                ++tally;
                weighted += e.GetPlane().normal * std::fabs(s.m_fRadius - col.m_fDistance);
                tallyPoly = col.m_iSoupIndex;
            }
        }
        bool hasWeighted = false;
        if (tally == 1) {
            PolySoupEntry& e = m_daPolySoup[tallyPoly];
            normals.Add({(e.m_dwFlags & PolySoupEntry::kLandscape) ? 1u : 0u, e.GetPlane().normal, 0, 0});
            takeFace(e.m_pSourceObject);
        } else if (tally >= 2) {
            VECTOR3D w = weighted;
            if (w.Mag2() >= kSmallestNormal) w.Normalize();
            normals.Add({0, w, 0, 1});
            hasWeighted = true;
        }
        if (normals.Count() >= 2) {
            VECTOR3D a = normals[0].m_vNormal, b = normals[1].m_vNormal;
            if (horizontal) {
                AdjustNormalForFloorSlope(a, normals[0].m_bLandscape != 0, isFoot, false);
                AdjustNormalForFloorSlope(b, normals[1].m_bLandscape != 0, isFoot, false);
            }
            if (a.Dot(b) < -0.1f) {
                m_dwFlags |= kBlocked;
                return -1;
            }
        }
        if (horizontal && !hasWeighted && foot &&
            (m_vLastPosition - m_vFloorChangePosition).Mag2() <= foot->m_fRadius * foot->m_fRadius) {
            const int originals = normals.Count();
            for (int i = 0; i < originals; ++i) {
                SphereContactNormal copy = normals[i];
                copy.m_bCopy = 1;
                normals.Add(copy);
            }
        }
        for (int i = 0; i < normals.Count(); ++i) {
            VECTOR3D N = normals[i].m_vNormal;
            if (horizontal) {
                AdjustNormalForFloorSlope(N, normals[i].m_bLandscape != 0, isFoot, normals[i].m_bCopy != 0);
                if (N.Mag2() < kSmallestNormal) continue;
                N.Normalize();
            } else if (N.Mag2() < kSmallestNormal) {
                continue;
            }
            const float d = N.Dot(m_vRemainingMotion);
            if (d > 0.0f) continue;
            const VECTOR3D P = -N * d;
            if (!normals[i].m_bCopy && !hasWeighted) {
                const VECTOR3D& v = m_vVelocity;
                const VECTOR3D S = m_vRemainingMotion + P;
                if ((std::fabs(v.y) < std::fabs(v.x) || std::fabs(v.y) < std::fabs(v.z)) &&
                    S.Mag2() >= kSmallestNormal) {
                    const VECTOR3D Rn = m_vRemainingMotion.Normalized();
                    const VECTOR3D Sn = S.Normalized();
                    if (Rn.Dot(v) > 0.0f && Sn.Dot(v) - Rn.Dot(v) > 0.001f) {
                        m_dwFlags |= kBlocked;
                        return -1;
                    }
                }
            }
            m_vRemainingMotion += P;
        }
    }
    if ((m_vRemainingMotion - m_vStepMotion).Mag2() > 1.0f) return step - 1;
    return -1;
}
