// Collide: the collision service (g_Collide, reached through g_pCollide). It decides by definition
// who collides (its filter), walks two objects' bounding hierarchies against each other, keeps the
// pairs walked this frame, sweeps movers against the objects around them through a per-frame
// cache, delivers collisions as messages, and answers line and ray queries against objects.
// Main thread only; queries do not nest (they share the detector, the stacks and the records).
#pragma once

#include <cstdint>

#include "Engine/Collide/CollideFilter.h"
#include "Engine/Collide/Collision.h"
#include "Engine/Math/BoundingBox.h"
#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/Frame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Dynarray.h"

class Collider;
class ModelWalking;
class Model;
class Layer;
class Object;
class SimpleFrame;
struct POLYGON;

class Collide {
public:
    // Query flags.
    static constexpr unsigned int kAllLeaves = 1;
    static constexpr unsigned int kMultiSphere = 2;
    static constexpr unsigned int kIgnorePairTable = 4;
    static constexpr unsigned int kStopOnLoading = 8;
    static constexpr unsigned int kNoDetectorModel = 16;
    static constexpr unsigned int kProximity = 32;

    static constexpr int kMaxCollidedSpheres = 20;

    Collide();
    virtual ~Collide();
    Collide(const Collide&) = delete;
    Collide& operator=(const Collide&) = delete;

    // ---- The interface the game library calls, in slot order ----
    virtual Collider* AllocateCollider();
    virtual void FreeCollider(Collider* collider);
    virtual ModelWalking* AllocateModelWalk(Object* host, float walkableSlope, float slideableSlope);
    virtual void FreeModelWalk(ModelWalking* walker);
    virtual int DoesLineIntersectObjects(int layer, const VECTOR3D& start, const VECTOR3D& delta,
                                         Object** hitObject, int* result, bool revertFilter, bool hide);
    virtual void ResetHiddenObjList();
    virtual int DoesObjectBlockLineQFL(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                       VECTOR3D* hit, bool skipStartInside, float radius, bool* backFace,
                                       VECTOR3D* normal);
    virtual int IsPointInBoundingQFL(Object* object, const VECTOR3D& point);
    virtual int FindLinePolyIntersection(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                         SimpleFrame& impact, float radius, const int* polygons,
                                         int numPolygons, bool* backFace, VECTOR3D* normal, float scale);
    virtual int CollideSweep(Object const* detector, CollideList& list, unsigned int flags, int cells,
                             int layer);
    virtual int CollideSweep(Object const* detector, CollideList& list, bool& pending, unsigned int flags,
                             int cells, int layer);
    virtual int DoObjectsCollide(Object* detector, Object* collidee, CollideList& list, bool& pending,
                                 unsigned int flags);
    virtual int SendCollision(Param_Collide* message, Object* detector, Object* collidee);
    virtual int SendSingleCollisionToCollidee(Param_Collide* message, Object* detector, Object* collidee);
    virtual int SendSingleCollisionToDetector(Param_Collide* message, Object* detector, Object* collidee);

    // ---- Engine side ----
    // Prepares collision for a newly loaded level: stacks at the root, no pairs, no hidden objects.
    virtual void Init();
    // Drops the sweep cache of this frame (after the detect lists, and at the level's release).
    virtual void ClearCollideSweepCache();
    // Forgets the pairs walked this frame (the object update's start).
    virtual void ClearCollideHash();
    // The destructor's work in place: the service stays usable, empty, until the next Init.
    virtual void Reset();

    void LockDetectorModel(Object* object);
    void ReleaseDetectorModel();
    int NumberOfCollidedSpheresA() const { return m_nCollidedSpheresA; }
    int NumberOfCollidedSpheresB() const { return m_nCollidedSpheresB; }
    CollidedSphere* CollidedSphereA(int i) { return &m_aCollidedSpheresA[i]; }
    CollidedSphere* CollidedSphereB(int i) { return &m_aCollidedSpheresB[i]; }
    void ClearHashTable() { m_HashTable.Clear(); }
    bool DoSpheresIntersect(const BoundingSphere& a, const BoundingSphere& b) const;

    // Object-versus-object tests.
    void DoObjectsCollide(Object* collidee, bool& pending, unsigned int flags);
    void DoObjectsCollide(Object* detector, Object* collidee, bool& pending, unsigned int flags);
    bool DoBoxSphereIntersect(const BoundingSphere& sphere, const Frame& frame, const BoundingBox* box,
                              bool scaled) const;
    bool DoBoxBoxIntersect(const BoundingBox* a, const BoundingBox* b, const Frame& frameA,
                           const Frame& frameB);
    int GenerateCollideList(Object const* detector, Object* collidee, CollideList& list);

    // Sweeps.
    void BuildObjectCache(int layer, int cells, int entry);
    void BuildLayerObjectCache(Layer* layer, int entry);
    void TestObjectAgainstCache(int entry, CollideList& list, bool& pending, unsigned int flags,
                                unsigned int testFlags);

    // Lines and rays.
    int DoesObjectBlockLine(Object* object, const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* hit,
                            bool skipStartInside, float radius, bool* backFace, VECTOR3D* normal);
    int AreElementObjectsBlocking(int layer, int column, int row, float height, const VECTOR3D& start,
                                  const VECTOR3D& delta, Object** hitObject, int* result, bool hide);
    int IsPointInBounding(Object* object, const VECTOR3D& point);
    static bool IsPointInSphere(const VECTOR3D& centre, float radius, const VECTOR3D& point);
    static bool DoesLineHitSphere(const VECTOR3D& centre, float radius, const VECTOR3D& start, float length,
                                  const VECTOR3D& direction, VECTOR3D* hit);
    bool DoesLineHitBox(const BoundingBox* box, const VECTOR3D& start, const VECTOR3D& delta, VECTOR3D* entry,
                        VECTOR3D* normal) const;
    bool IsPointInBox(const BoundingBox* box, const VECTOR3D& point) const;
    int DoTriangleIntersection(const POLYGON* polygons, int index, const VECTOR3D* vertices,
                               const VECTOR3D& start, const VECTOR3D& end, VECTOR3D& nearest,
                               float& nearestDistance, float radius, const bool* twoSided, float scale);
    int DoesRayIntersectSphereHeirarchy(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                        VECTOR3D* hit, bool skipStartInside, float radius, bool* backFace,
                                        VECTOR3D* normal);
    int DoesRayIntersectBoxHeirarchy(Object* object, const VECTOR3D& start, const VECTOR3D& delta,
                                     VECTOR3D* hit, bool skipStartInside, float radius, bool* backFace,
                                     VECTOR3D* normal);

    CollideFilter& GetFilter() { return m_Filter; }
    const CollideHashTable& GetHashTable() const { return m_HashTable; }
    int NodeStackACount() const { return m_daNodeStackA.Count(); }
    int NodeStackBCount() const { return m_daNodeStackB.Count(); }
    int NodeStackA(int i) const { return m_daNodeStackA[i]; }
    int NodeStackB(int i) const { return m_daNodeStackB[i]; }
    Object* GetDetector() const { return m_pDetector; }
    Model* GetDetectorModel() const { return m_pDetectorModel; }
    int NumHiddenObjects() const { return m_daHiddenObjects.Count(); }
    Object* HiddenObject(int i) const { return m_daHiddenObjects[i]; }
    float GetSweepRadius() const { return m_fSweepRadius; }

private:
    void FreeAll();

    int m_nCollidedSpheresA = 0;
    int m_nCollidedSpheresB = 0;
    float m_fSweepRadius = 0.0f;
    DynamicArrayND<int16_t, 16> m_daNodeStackA;
    DynamicArrayND<int16_t, 16> m_daNodeStackB;
    CollidedSphere m_aCollidedSpheresA[kMaxCollidedSpheres];
    CollidedSphere m_aCollidedSpheresB[kMaxCollidedSpheres];
    CollideHashTable m_HashTable;
    Object* m_pDetector = nullptr;
    Model* m_pDetectorModel = nullptr;
    DynamicArrayND<Object*, 10> m_daHiddenObjects;
    CollideFilter m_Filter;
};

// Separation edge e, side edges a and b, line start relative to the box corner, line delta,
// in/out inside flag: 1 when the line crosses one of the two faces spanned by a and b.
int DoesLineIntersectSide(const VECTOR3D& e, const VECTOR3D& a, const VECTOR3D& b, const VECTOR3D& start,
                          const VECTOR3D& delta, bool& inside);

extern Collide g_Collide;
extern Collide* g_pCollide;
