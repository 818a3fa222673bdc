// CollisionSystem: how a walking object (a non-player character, a pushable block) meets the
// world. It sweeps an invisible proxy object (the owner's collision shape) and the owner against
// nearby objects, sends the collision messages, gathers the blocking polygons, the landscape and,
// for characters on the movement graph, walls along the current edge; resolves the frame's move
// against them and takes the move back when the new place is not valid. Its owner calls it in a
// fixed order each frame.
#pragma once

#include <cstdint>

#include "Engine/Collide/Collider.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;
struct Param_Collide;

class CollisionSystem {
public:
    enum : uint32_t {
        kMoveTakenBack = 0x1,
        kSweepOwner = 0x2,
        kGroundWalking = 0x4,
        kOffGround = 0x8,
        kWideSweep = 0x10,
        kNotCollideable = 0x20,
        kSuspended = 0x40,
    };

    CollisionSystem(float walkableSlope, float slideSlope, float probeHeight, const unsigned int* detectList,
                    int detectCount, const unsigned int* proximityList, int proximityCount);
    ~CollisionSystem();
    CollisionSystem(const CollisionSystem&) = delete;
    CollisionSystem& operator=(const CollisionSystem&) = delete;

    void Initialize(Object* owner, int colliderTemplate);
    void Load(Object* owner, DataResource* r);
    void Save(DataResource* r);
    void PreCollide();
    void Detect(ModelWalking* walker);
    void DetectObjects(ModelWalking* walker);
    void DetectLand();
    void DetectNodeGraphEdge(int edge);
    void SetFloorNorm(const VECTOR3D& normal);
    void ResolveCollisions();
    ModelWalkingArgs GetGroundInfo();
    bool HandleInvalidPosition();
    void TakeBackMove();
    void PostCollide();
    void ReceiveCollision(Param_Collide* collision);
    void SetupCollideFilter(bool proxyPass);
    Object* SpawnCollider();
    void DestroyCollider();
    Object* GetColliderObject();
    void SetNotCollideable(bool on);
    void SetCeilingWalking(bool on);
    bool IsSliding() const;
    bool IsLayerNone();
    bool IsColliderModelPending() const;
    float GetColliderRadius() const;
    VECTOR3D& GetCollideResponse() { return m_vCollideResponse; }
    void UpdateLastPosition(VECTOR3D position);

    uint32_t GetFlags() const { return m_dwFlags; }
    void SetFlag(uint32_t bit, bool on) { m_dwFlags = on ? (m_dwFlags | bit) : (m_dwFlags & ~bit); }
    Collider* GetCollider() const { return m_pCollider; }
    const VECTOR3D& GetLastPosition() const { return m_vLastPosition; }
    int GetColliderTemplate() const { return m_iColliderTemplate; }
    float GetProbeHeight() const { return m_fProbeHeight; }
    int NumCollidedObjects() const { return m_daCollided.Count(); }
    Object* GetCollidedObject(int i) { return m_daCollided[i].GetObject(); }
    int NumTouchedObjects() const { return m_daTouched.Count(); }
    Object* GetTouchedObject(int i) { return m_daTouched[i].GetObject(); }

    static int m_idShowColliderCheat;

private:
    bool InDetectList(unsigned int classId) const;
    bool InProximityList(unsigned int classId) const;

    int32_t m_iDetectCount;
    int32_t m_iProximityCount;
    const unsigned int* m_pDetectList;
    const unsigned int* m_pProximityList;
    uint32_t m_dwFlags = 0;
    int32_t m_iColliderTemplate = 0;
    float m_fProbeHeight;
    VECTOR3D m_vLastPosition;
    VECTOR3D m_vCollideResponse;
    Collider* m_pCollider = nullptr;
    ObjectLink m_Owner;
    DynamicArray<ObjectLink, 0> m_daCollided;
    DynamicArray<ObjectLink, 0> m_daTouched;
    bool m_bCeilingWalking = false;
    bool m_bPrefetchPending = false;  // the proxy's model is still to be asked for
};
