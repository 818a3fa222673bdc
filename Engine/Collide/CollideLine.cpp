// Line and ray queries against objects: the walk along a line over the landscape grid, the test of
// one object (bounding sphere, then its sphere or box tree, then its polygons), point tests, and
// the objects that a line query hid.
#include <cfloat>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Land/Layer.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/Triangle.h"
#include "Engine/Model/StaticModel.h"
#include "Engine/World/Object.h"

namespace {

constexpr float kSmallestNormal = 1.17549435e-38f;

struct LocalLine {
    VECTOR3D start, delta, dir;
    float length = 0.0f;
};

LocalLine MakeLocalLine(const Object* object, const VECTOR3D& start, const VECTOR3D& delta) {
    const Frame& f = object->GetFrame();
    LocalLine l;
    l.start = f.TransformVectorToFrame(start - f.position);
    l.delta = f.TransformVectorToFrame(delta);
    const float m2 = l.delta.Mag2();
    if (m2 < kSmallestNormal) {
        l.length = 0.0f;
        l.dir = l.delta;
    } else {
        l.length = std::sqrt(m2);
        l.dir = l.delta / l.length;
    }
    return l;
}

VECTOR3D WorldPoint(const Object* object, const VECTOR3D& p) { return object->GetFrame().TransformPoint(p); }

VECTOR3D WorldDirection(const Object* object, const VECTOR3D& v) {
    const VECTOR3D w = object->GetFrame().RotateVector(v);
    const float m2 = w.Mag2();
    return m2 > 0.0f ? w * (1.0f / std::sqrt(m2)) : w;
}

// The polygon tests run in model space, where the line has the object's scale undone already:
// the triangles are taken at their own size. (Growing them by the object's largest axis scale
// would report hits far outside a scaled object's faces.)
float PolygonScale(const Object*) { return 1.0f; }

// The walk stack of one kind of walk: emptied at each start, freed when a walk left 25 or more.
void StartStack(DynamicArrayND<int16_t, 4>& stack) {
    if (stack.Count() >= 25) stack.Clear();
    while (stack.Count() > 0) stack.RemoveLast();
    stack.Add(0);
}

// The best accepted leaf of a walk that asks for a hit point.
struct BestLeaf {
    int index = -1;
    VECTOR3D point;
    VECTOR3D normal;
    bool backFace = false;

    void Offer(int n, VECTOR3D candidate, const VECTOR3D& worldStart, const VECTOR3D& n2, bool back,
               float radius, const VECTOR3D& worldCentre) {
        const bool none = point.Mag2() < kSmallestNormal;
        if (!none && !((candidate - worldStart).Mag2() < (point - worldStart).Mag2())) return;
        if (radius != 0.0f) {
            VECTOR3D toward = worldCentre - candidate;
            const float m = toward.Mag();
            if (m > 0.0f) candidate += toward * (radius / m);
        }
        index = n;
        point = candidate;
        normal = n2;
        backFace = back;
    }
};

}  // namespace

// ---- One object -------------------------------------------------------------------------------

int Collide::DoesObjectBlockLineQFL(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                    VECTOR3D* hit, bool skipStartInside, float radius, bool* backFace,
                                    VECTOR3D* normal) {
    return DoesObjectBlockLine(object, start, delta, hit, skipStartInside, radius, backFace, normal);
}

int Collide::IsPointInBoundingQFL(Object* object, const VECTOR3D& point) {
    return IsPointInBounding(object, point);
}

int Collide::IsPointInBounding(Object* object, const VECTOR3D& point) {
    return DoesObjectBlockLine(object, point, VECTOR3D::vZero, nullptr, false, 0.0f, nullptr, nullptr);
}

int Collide::DoesObjectBlockLine(Object* object, const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* hit,
                                 bool skipStartInside, float radius, bool* backFace, VECTOR3D* normal) {
    const LocalLine l = MakeLocalLine(object, start, delta);
    Actor* actor = object->GetActor();
    BoundingSphere sphere;
    if (!actor) {
        sphere = object->GetBoundingSphere();
    } else {
        object->UpdateWorldSpaceBoundingSphere();
        sphere = object->GetWorldAnimatedSphere();
        sphere.center -= object->GetPosition();
    }
    sphere.radius += radius;
    if (!sphere.SegmentIntersects(l.start, l.dir, l.length, nullptr)) return -1;
    if (!object->IsModelSetUp()) return 0;
    Model* model = object->GetModel(1);
    if (!model) return 0;
    if (!model->IsValid()) {
        model->Release(0);
        return 0;
    }
    if (actor) {
        if (model->Type() == eGeometryCharacter && !actor->IsCharacterSetUp())
            actor->SetUpForCharacter(static_cast<Character*>(model));
        model->Release(0);
        return DoesRayIntersectSphereHeirarchy(object, start, delta, hit, skipStartInside, radius, backFace,
                                               normal);
    }
    const int type = model->Type() == eGeometryStatic ? static_cast<StaticModel*>(model)->GetNodeType() : 0;
    model->Release(0);
    if (type == eBTreeSpheres)
        return DoesRayIntersectSphereHeirarchy(object, start, delta, hit, skipStartInside, radius, backFace,
                                               normal);
    if (type == eBTreeBoxes)
        return DoesRayIntersectBoxHeirarchy(object, start, delta, hit, skipStartInside, radius, backFace,
                                            normal);
    return -1;
}

// ---- Sphere trees -------------------------------------------------------------------------------

int Collide::DoesRayIntersectSphereHeirarchy(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                             VECTOR3D* hit, bool skipStartInside, float radius,
                                             bool* backFace, VECTOR3D* normal) {
    static DynamicArrayND<int16_t, 4> daBoxStack;
    const LocalLine l = MakeLocalLine(object, start, delta);
    const bool zeroDelta = delta.Mag2() < kSmallestNormal;
    Actor* actor = object->GetActor();
    Model* model = object->GetModel(1);
    if (!model) return 0;
    if (!model->IsValid()) {
        model->Release(0);
        return 0;
    }
    const StaticModel* sm = nullptr;
    const Character* character = nullptr;
    int count = 0;
    if (actor) {
        if (model->Type() == eGeometryCharacter) {
            character = static_cast<const Character*>(model);
            if (!actor->IsCharacterSetUp()) actor->SetUpForCharacter(static_cast<Character*>(model));
            count = actor->GetNumBoundingSpheres();
            if (count > character->GetNumBoundingSpheres()) count = character->GetNumBoundingSpheres();
        }
    } else if (model->Type() == eGeometryStatic) {
        const auto* s = static_cast<const StaticModel*>(model);
        if (s->GetNodeType() == eBTreeSpheres && s->GetNumNodes() > 0 && s->GetSpheres() &&
            s->GetChildren()) {
            sm = s;
            count = s->GetNumNodes();
        }
    }
    const float scale = PolygonScale(object);

    if (count == 0) {
        BoundingSphere s = model->GetBoundingSphere();
        s.radius += radius;
        int result = -1;
        if (!actor) {
            if (s.SegmentIntersects(l.start, l.dir, l.length, nullptr)) {
                if (zeroDelta) {
                    result = 0;
                } else {
                    SimpleFrame impact;
                    VECTOR3D n;
                    if (FindLinePolyIntersection(object, start, delta, impact, radius, nullptr, 0, backFace,
                                                 &n, scale) != -1) {
                        if (hit) *hit = WorldPoint(object, impact.position);
                        if (normal) *normal = WorldDirection(object, n);
                        result = 0;
                    }
                }
            }
        } else {
            VECTOR3D p = l.start;
            if (s.SegmentIntersects(l.start, l.dir, l.length, &p)) {
                if (hit) *hit = WorldPoint(object, p);
                if (normal) *normal = WorldDirection(object, p - s.center);
                result = 0;
            }
        }
        model->Release(0);
        return result;
    }

    auto checked = [count](int v) { return v > 0 && v < count ? v : 0; };
    auto firstChild = [&](int n) {
        return checked(character ? character->GetBoundingSphere(n).firstChild : sm->GetChildren()[n].first);
    };
    auto nextSibling = [&](int n) {
        return checked(character ? character->GetBoundingSphere(n).nextSibling : sm->GetChildren()[n].second);
    };
    auto nodeSphere = [&](int n) {
        BoundingSphere s = character ? BoundingSphere(*actor->GetBoundingSpherePos(n),
                                                      character->GetBoundingSphere(n).radius)
                                     : sm->GetSpheres()[n];
        s.radius += radius;
        return s;
    };

    StartStack(daBoxStack);
    BestLeaf best;
    int result = -1;
    bool done = false;
    while (daBoxStack.Count() > 0 && !done) {
        const int n = daBoxStack.Last();
        const BoundingSphere s = nodeSphere(n);
        VECTOR3D p = l.start;
        bool advance = true;
        if (s.SegmentIntersects(l.start, l.dir, l.length, &p)) {
            const int child = firstChild(n);
            if (child > 0 && daBoxStack.Count() < count) {
                daBoxStack.Add(static_cast<int16_t>(child));
                advance = false;
            } else {
                bool accepted = false;
                VECTOR3D leafPoint, leafNormal;
                bool leafBack = false;
                if (skipStartInside && IsPointInSphere(s.center, s.radius, l.start)) {
                    accepted = false;
                } else if (!sm || zeroDelta) {
                    accepted = true;
                    leafPoint = p;
                    leafNormal = WorldDirection(object, p - s.center);
                } else {
                    SimpleFrame impact;
                    VECTOR3D pn;
                    if (FindLinePolyIntersection(object, start, delta, impact, radius, nullptr, 0,
                                                 backFace ? &leafBack : nullptr, &pn, scale) != -1) {
                        accepted = true;
                        leafPoint = impact.position;
                        leafNormal = WorldDirection(object, pn);
                    }
                }
                if (accepted) {
                    if (!hit) {
                        if (normal) *normal = leafNormal;
                        if (backFace && leafBack) *backFace = true;
                        result = n;
                        done = true;
                    } else {
                        best.Offer(n, WorldPoint(object, leafPoint), start, leafNormal, leafBack, radius,
                                   WorldPoint(object, s.center));
                    }
                }
            }
        }
        if (advance && !done) {
            while (daBoxStack.Count() > 0) {
                const int next = nextSibling(daBoxStack.Last());
                if (next != 0) {
                    daBoxStack.Last() = static_cast<int16_t>(next);
                    break;
                }
                daBoxStack.RemoveLast();
            }
        }
    }
    if (!done && best.index >= 0) {
        if (hit) *hit = best.point;
        if (normal) *normal = best.normal;
        if (backFace && best.backFace) *backFace = true;
        result = best.index;
    }
    model->Release(0);
    return result;
}

// ---- Box trees ----------------------------------------------------------------------------------

int Collide::DoesRayIntersectBoxHeirarchy(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                          VECTOR3D* hit, bool skipStartInside, float radius, bool* backFace,
                                          VECTOR3D* normal) {
    static DynamicArrayND<int16_t, 4> daBoxStack;
    Model* model = object->GetModel(1);
    if (!model) return 0;
    if (!model->IsValid()) {
        model->Release(0);
        return 0;
    }
    const LocalLine l = MakeLocalLine(object, start, delta);
    const bool zeroDelta = delta.Mag2() < kSmallestNormal;
    const StaticModel* sm = nullptr;
    int count = 0;
    if (model->Type() == eGeometryStatic) {
        const auto* s = static_cast<const StaticModel*>(model);
        if (s->GetNumNodes() > 0 && s->GetBoxNodes() && s->GetChildren()) {
            sm = s;
            count = s->GetNumNodes();
        }
    }
    if (count == 0) {
        BoundingBox box = model->GetBoundingBox();
        if (radius != 0.0f) box.Expand(radius);
        VECTOR3D entry;
        int result = -1;
        if (box.SegmentIntersects(l.start, l.start + l.delta, &entry, nullptr)) {
            if (hit) *hit = WorldPoint(object, entry);
            result = 0;
        }
        model->Release(0);
        return result;
    }
    const int numPolygons = model->GetNumPolygons();
    const float scale = PolygonScale(object);
    auto checked = [count](int v) { return v > 0 && v < count ? v : 0; };

    StartStack(daBoxStack);
    BestLeaf best;
    int result = -1;
    bool done = false;
    while (daBoxStack.Count() > 0 && !done) {
        const int n = daBoxStack.Last();
        const BTreeBoxNode& node = sm->GetBoxNodes()[n];
        BoundingBox box = node.box;
        if (radius != 0.0f) box.Expand(radius);
        VECTOR3D entry, faceNormal;
        bool advance = true;
        if (DoesLineHitBox(&box, l.start, l.delta, &entry, normal ? &faceNormal : nullptr)) {
            const int child = checked(sm->GetChildren()[n].first);
            if (child > 0 && daBoxStack.Count() < count) {
                daBoxStack.Add(static_cast<int16_t>(child));
                advance = false;
            } else {
                const bool hasPolygons = node.iCount > 0 && node.pPolygons;
                bool accepted = false;
                VECTOR3D leafPoint, leafNormal;
                bool leafBack = false;
                if (skipStartInside && !hasPolygons && IsPointInBox(&box, l.start)) {
                    accepted = false;
                } else if (hasPolygons && !zeroDelta) {
                    SimpleFrame impact;
                    VECTOR3D pn;
                    // Indices beyond the mesh are left out of the test.
                    static DynamicArrayND<int, 16> valid;
                    while (valid.Count() > 0) valid.RemoveLast();
                    for (int i = 0; i < node.iCount; ++i)
                        if (node.pPolygons[i] < static_cast<uint32_t>(numPolygons))
                            valid.Add(static_cast<int>(node.pPolygons[i]));
                    if (FindLinePolyIntersection(object, start, delta, impact, radius, valid.begin(),
                                                 valid.Count(), backFace ? &leafBack : nullptr, &pn,
                                                 scale) != -1) {
                        accepted = true;
                        leafPoint = impact.position;
                        leafNormal = WorldDirection(object, pn);
                    }
                } else {
                    accepted = true;
                    leafPoint = entry;
                    leafNormal = WorldDirection(object, faceNormal);
                }
                if (accepted) {
                    if (!hit) {
                        if (normal) *normal = leafNormal;
                        if (backFace && leafBack) *backFace = true;
                        result = n;
                        done = true;
                    } else {
                        VECTOR3D centre;
                        box.GetCenter(centre);
                        best.Offer(n, WorldPoint(object, leafPoint), start, leafNormal, leafBack, radius,
                                   WorldPoint(object, centre));
                    }
                }
            }
        }
        if (advance && !done) {
            while (daBoxStack.Count() > 0) {
                const int next = checked(sm->GetChildren()[daBoxStack.Last()].second);
                if (next != 0) {
                    daBoxStack.Last() = static_cast<int16_t>(next);
                    break;
                }
                daBoxStack.RemoveLast();
            }
        }
    }
    if (!done && best.index >= 0) {
        if (hit) *hit = best.point;
        if (normal) *normal = best.normal;
        if (backFace && best.backFace) *backFace = true;
        result = best.index;
    }
    model->Release(0);
    return result;
}

// ---- Polygons -----------------------------------------------------------------------------------

int Collide::DoTriangleIntersection(const POLYGON* polygons, int index, const VECTOR3D* vertices,
                                    const VECTOR3D& start, const VECTOR3D& end, VECTOR3D& nearest,
                                    float& nearestDistance, float radius, const bool* twoSided, float scale) {
    const POLYGON& p = polygons[index];
    Triangle t;
    t.Set(&vertices[p.m_awVertex[0]], &vertices[p.m_awVertex[2]], &vertices[p.m_awVertex[1]]);
    const bool sides = (p.m_wFlags & POLYGON::kTwoSided) != 0 || twoSided != nullptr;
    if (scale != 1.0f) t.Expand(scale, true);
    if (radius != 0.0f) t.Expand(radius, false);
    VECTOR3D point;
    if (!t.SegmentIntersectsMinimal(start, end, &point, nullptr, sides)) return -1;
    const float d = (point - start).Mag2();
    if (!(d < nearestDistance)) return -1;
    nearest = point;
    nearestDistance = d;
    return index;
}

int Collide::FindLinePolyIntersection(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                      SimpleFrame& impact, float radius, const int* list, int listLength,
                                      bool* backFace, VECTOR3D* normal, float scale) {
    POLYGON* polygons = nullptr;
    VECTOR3D* vertices = nullptr;
    int numPolygons = 0, numVertices = 0;
    object->GetMeshPointers(&polygons, &numPolygons, &vertices, &numVertices, nullptr, false);
    const Frame& f = object->GetFrame();
    const VECTOR3D ls = f.TransformVectorToFrame(start - f.position);
    const VECTOR3D le = ls + f.TransformVectorToFrame(delta);
    VECTOR3D nearest;
    float nearestDistance = FLT_MAX;
    int nearestIndex = -1;
    const bool twoSided = backFace != nullptr;
    const int candidates = list ? listLength : numPolygons;
    for (int k = 0; k < candidates && polygons && vertices; ++k) {
        const int index = list ? list[k] : k;
        // A polygon or a corner outside the mesh is not tested.
        if (index < 0 || index >= numPolygons) continue;
        const POLYGON& p = polygons[index];
        if (p.m_awVertex[0] >= numVertices || p.m_awVertex[1] >= numVertices ||
            p.m_awVertex[2] >= numVertices)
            continue;
        if (DoTriangleIntersection(polygons, index, vertices, ls, le, nearest, nearestDistance, radius,
                                   twoSided ? &twoSided : nullptr, scale) >= 0)
            nearestIndex = index;
    }
    impact.position = nearestIndex >= 0 ? nearest : VECTOR3D::vZero;
    if (nearestIndex >= 0) {
        const POLYGON& p = polygons[nearestIndex];
        Triangle t(vertices[p.m_awVertex[0]], vertices[p.m_awVertex[2]], vertices[p.m_awVertex[1]]);
        VECTOR3D n;
        t.ComputeNormal(n);
        if (backFace && (le - ls).Dot(n) > 0.0f) *backFace = true;
        if (normal) *normal = n;
    }
    object->ReleaseMeshPointers();
    return nearestIndex;
}

// ---- Primitive tests ----------------------------------------------------------------------------

bool Collide::IsPointInSphere(const VECTOR3D& centre, float radius, const VECTOR3D& point) {
    return BoundingSphere(centre, radius).SegmentIntersects(point, VECTOR3D::vZero, 0.0f, nullptr);
}

bool Collide::DoesLineHitSphere(const VECTOR3D& centre, float radius, const VECTOR3D& start, float length,
                                const VECTOR3D& direction, VECTOR3D* hit) {
    return BoundingSphere(centre, radius).SegmentIntersects(start, direction, length, hit);
}

bool Collide::DoesLineHitBox(const BoundingBox* box, const VECTOR3D& start, const VECTOR3D& delta,
                             VECTOR3D* entry, VECTOR3D* normal) const {
    return box->SegmentIntersects(start, start + delta, entry, normal);
}

bool Collide::IsPointInBox(const BoundingBox* box, const VECTOR3D& point) const {
    return DoesLineHitBox(box, point, VECTOR3D::vZero, nullptr, nullptr);
}

int DoesLineIntersectSide(const VECTOR3D& e, const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& start,
                          const VECTOR3D& delta, bool& inside) {
    for (int face = 0; face < 2; ++face) {
        const VECTOR3D P = face == 0 ? start : start - e;
        const VECTOR3D E = P + delta;
        const float s = P.Dot(e), f = E.Dot(e);
        if (s * f < 0.0f) {
            inside = false;
            const VECTOR3D c[4] = {-P, a - P, a + b - P, b - P};
            float products[4];
            for (int i = 0; i < 4; ++i) products[i] = c[i].Cross(c[(i + 1) & 3]).Dot(delta);
            bool same = true;
            for (int i = 1; i < 4; ++i)
                if (products[i] * products[0] < 0.0f) same = false;
            if (same) return 1;
        } else if (inside) {
            if (face == 0 ? (s <= 0.0f || f <= 0.0f) : (s >= 0.0f || f >= 0.0f)) inside = false;
        }
    }
    return 0;
}

// ---- The grid walk ------------------------------------------------------------------------------

int Collide::DoesLineIntersectObjects(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                      Object** hitObject, int* result, bool revertFilter, bool hide) {
    g_GameState.IncrementUniqueCollisionNumber();
    const VECTOR3D end = start + delta;
    const int startCol = static_cast<int>(start.x / 2048.0f), startRow = static_cast<int>(start.z / 2048.0f);
    const int endCol = static_cast<int>(end.x / 2048.0f), endRow = static_cast<int>(end.z / 2048.0f);
    int dCol = endCol - startCol, dRow = endRow - startRow;
    int hit = 0;
    if (delta.x == 0.0f && delta.z == 0.0f) {
        hit = AreElementObjectsBlocking(layer, startCol, startRow, start.y, start, delta, hitObject, result,
                                        hide);
    } else {
        // One walk along the major axis; the other axis steps as its fraction grows past a cell.
        const bool alongX = std::fabs(delta.z) < std::fabs(delta.x);
        int& dMajor = alongX ? dCol : dRow;
        const int dMinor = alongX ? dRow : dCol;
        if (dMajor == 0) dMajor = 1;
        const int endMajor = alongX ? endCol : endRow;
        const int step = dMajor > 0 ? 2 : -2;
        const float worldStep = static_cast<float>(step) * 2048.0f;
        const float minorStart = alongX ? start.z : start.x, majorStart = alongX ? start.x : start.z;
        const float majorDelta = alongX ? delta.x : delta.z, minorDelta = alongX ? delta.z : delta.x;
        float fraction = minorStart / 2048.0f - static_cast<float>(alongX ? startRow : startCol);
        const float growth = 2.0f * std::fabs(minorDelta / majorDelta);
        const float slope = delta.y / majorDelta;
        int col = startCol, row = startRow;
        int& major = alongX ? col : row;
        int& minor = alongX ? row : col;
        float along = majorStart, height = start.y;
        while ((dMajor > 0 && major <= endMajor) || (dMajor < 0 && major >= endMajor)) {
            if (AreElementObjectsBlocking(layer, col, row, height, start, delta, hitObject, result, hide)) {
                hit = 1;
                break;
            }
            major += step;
            along += worldStep;
            fraction += growth;
            while (fraction >= 1.0f) {
                fraction -= 1.0f;
                minor += dMinor > 0 ? 1 : -1;
            }
            height = start.y + slope * (along - majorStart);
        }
    }
    if (revertFilter) m_Filter.RevertToDefaults();
    return hit;
}

int Collide::AreElementObjectsBlocking(int layer, int column, int row, float height, const VECTOR3D& start,
                                       const VECTOR3D& delta, Object** hitObject, int* result, bool hide) {
    const int width = static_cast<int>(g_Land.GetWidth()), depth = static_cast<int>(g_Land.GetHeight());
    const int c0 = column - 1 > 0 ? column - 1 : 0;
    const int r0 = row - 1 > 0 ? row - 1 : 0;
    const int c1 = (c0 + 3 < width ? c0 + 3 : width) - 1;
    const int r1 = (r0 + 3 < depth ? r0 + 3 : depth) - 1;
    const unsigned int pass = static_cast<unsigned int>(g_GameState.GetUniqueCollisionNumber());
    for (int c = c0; c <= c1; ++c) {
        for (int r = r0; r <= r1; ++r) {
            Layer* l = g_Land.GetLayer(layer);
            bool counts = false;
            if (l) {
                const int lx = c - l->GetXOrigin(), lz = r - l->GetZOrigin();
                counts = lx >= 0 && lz >= 0 && lx < l->Width() && lz < l->Height() &&
                         (l->Elem(lx, lz)->m_wFlags & kElemNegativeTexture) != kElemNegativeTexture;
            }
            if (!counts) {
                const int below = g_Land.LayerBelow(layer, static_cast<float>(c) * 2048.0f + 1024.0f, height,
                                                    static_cast<float>(r) * 2048.0f + 1024.0f, 5);
                l = g_Land.GetLayer(below);
                if (!l) continue;
            }
            if (!l->ObjectsPresent() || !l->WalkIfUnique(pass)) continue;
            for (LayerLinkNode* node = l->GetLayerObjectList(); node; node = node->m_pNext) {
                Object* o = node->m_pObject;
                if (!o || o->GetCollisionStamp() == pass) continue;
                o->SetCollisionStamp(pass);
                if (m_Filter.CheckFilter(o)) {
                    const int res =
                        DoesObjectBlockLine(o, start, delta, nullptr, false, 0.0f, nullptr, nullptr);
                    if (res != -1) {
                        if (result) *result = res;
                        if (hitObject) *hitObject = o;
                        return 1;
                    }
                }
                if (hide && o->IsVisible()) {
                    o->Show(false);
                    m_daHiddenObjects.Add(o);
                }
            }
        }
    }
    return 0;
}

void Collide::ResetHiddenObjList() {
    for (int i = 0; i < m_daHiddenObjects.Count(); ++i) m_daHiddenObjects[i]->Show(true);
    m_daHiddenObjects.Clear();
}
