// The records collision hands out: a touching leaf pair (CollidedSphere), one result of an object
// test or sweep (CollideListData) and the collision message built from it (Param_Collide); the
// per-frame table of object pairs already walked, and one region of the per-frame sweep cache.
#pragma once

#include <cstdint>

#include "Engine/Math/BoundingSphere.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/LinkManager.h"
#include "Shared/Dynarray.h"

class Object;

struct CollidedSphere {
    int m_nOwnNode;           // bounding node of the object the record belongs to
    int m_nOtherNode;         // the other object's leaf it touched
    BoundingSphere m_Sphere;  // the own node's sphere in world space
};

using SPHERELIST = DynamicArrayND<CollidedSphere, 2>;

class CollideListData {
public:
    // Kind bits.
    static constexpr int kTouched = 1;
    static constexpr int kProximity = 2;

    CollideListData() = default;
    CollideListData(const CollideListData&) = default;
    CollideListData& operator=(const CollideListData&) = default;
    ~CollideListData() = default;

    int m_nKind = 0;
    SPHERELIST m_daDetectorSpheres;
    SPHERELIST m_daCollideeSpheres;
    Object* m_pOther = nullptr;
};

using CollideList = DynamicArray<CollideListData, 8>;

struct Param_Collide {
    int m_nOtherType = 0;
    float m_fFraction = 0.0f;
    VECTOR3D m_vPoint;
    VECTOR3D m_vNormal;
    CollideListData* m_pCollideListData = nullptr;
    Object* m_pOther = nullptr;
    void* m_pMaterial = nullptr;
    SPHERELIST* m_pMySpheres = nullptr;
    SPHERELIST* m_pOtherSpheres = nullptr;
};

// One bucket of object pairs; clearing keeps the storage for the next frame.
class CollideHashBucket {
public:
    CollideHashBucket() = default;
    CollideHashBucket(const CollideHashBucket&) = delete;
    CollideHashBucket& operator=(const CollideHashBucket&) = delete;
    ~CollideHashBucket() { Free(); }

    void Add(uintptr_t low, uintptr_t high);
    bool IsPairInside(uintptr_t low, uintptr_t high) const;
    void Clear() { m_iCount = 0; }
    void Free();
    int Count() const { return m_iCount; }
    int Capacity() const { return m_iCapacity; }

private:
    struct Pair {
        uintptr_t low, high;
    };
    Pair* m_pPairs = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
};

class CollideHashTable {
public:
    static constexpr int kBuckets = 32;

    void AddPair(const Object* a, const Object* b);
    bool IsPairInside(const Object* a, const Object* b) const;
    void Clear();
    void Free();
    static int BucketOf(const Object* a, const Object* b);
    const CollideHashBucket& Bucket(int i) const { return m_aBuckets[i]; }

private:
    CollideHashBucket m_aBuckets[kBuckets];
};

struct CollideSweepCacheEntry {
    CollideSweepCacheEntry() = default;
    CollideSweepCacheEntry(const CollideSweepCacheEntry&) = delete;
    CollideSweepCacheEntry& operator=(const CollideSweepCacheEntry&) = delete;
    ~CollideSweepCacheEntry() { m_Links.RemoveAllLinks(); }

    BoundingSphere m_Sphere;
    LinkManager m_Links;
    int m_nLayer = 0;
};

// Entries are held by address: their link lists do not move with the array.
extern DynamicArrayND<CollideSweepCacheEntry*, 16> g_daCollideSweepCache;
