// Missile: every projectile that flies by itself, shot or thrown. It flies under gravity with an
// optional spin for its lifetime (MissileFlight.cpp), tests the path flown since its last test
// against the landscape and objects in the detect pass (MissileCollisions.cpp), and on impact
// damages what it hit, then explodes into spawned objects (MissileExplosions.cpp) or sticks in and
// is carried by a follower. Bouncing objects and lightning derive from it.
#pragma once

#include <cstdint>

#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjInitParams.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/Dynarray.h"

struct Param_Collide;
class ObjectTemplate;
#include "Shared/DataTypes.h"

// The creation record of a missile (parameter type 2).
struct MissileParams : ObjInitParams {
    static constexpr unsigned short kParamType = 2;
    int32_t bTracer = 0;             // may carry its "Missile Tracer Object"
    int32_t bAsleep = 0;             // starts neither running nor detecting (a projectile shown in a hand)
    float fVelocityFraction = 0.0f;  // between the minimum and maximum velocity
    ObjectLink target;               // what a thrown missile aims at
    VECTOR3D vTargetPoint;           // where a thrown missile aims; zero when none

    MissileParams() { SetParamType(kParamType); }
    void ReleaseLinks() {
        ReleaseParent();
        ReleaseSpawner();
        target.ReleaseObject();
    }
};

class Missile : public QFLObject {
public:
    using Def = MissileDef;
    static constexpr unsigned int kProjectileType = 9;

    // Bits of the flag word.
    enum : uint32_t {
        kPolyAccurate = 0x2,
        kStickIn = 0x4,
        kLaunchSoundPlayed = 0x8,
        kRadiusKnown = 0x10,
        kExploded = 0x20,
        kBounces = 0x40,
        kAsleep = 0x80,
    };

    explicit Missile(Object* object);
    ~Missile() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    virtual int Explode(Param_Collide* collision, const VECTOR3D* point);
    virtual Object* SpawnExplosionObject(int templateIndex, Object* missile, Object* launcher,
                                         const SimpleFrame& frame);
    virtual int HandleCollision(Param_Collide* collision, const VECTOR3D* point);
    virtual int DetectObjectCollisions();
    virtual int DetectGroundCollisions(bool force);
    virtual VECTOR3D GetStartPosition() const { return m_StartFrame.position; }
    virtual VECTOR3D GetEndPosition() const;
    virtual bool DestroyOnExplode() const { return true; }
    virtual bool ShouldMoveMissileToCollisionSpot() const { return true; }
    virtual void Destroy();

    void Sleep();
    void WakeUp();
    void SpawnSpecialEffects();
    void DestroySpecialEffects();
    void PlayLaunchSound();
    Object* GetLauncherObject() { return m_olLauncher.GetObject(); }
    void SetLauncherObject(Object* launcher);
    const VECTOR3D& GetVelocity() const { return m_vVelocity; }
    void SetVelocity(const VECTOR3D& v) { m_vVelocity = v; }
    bool DoesStickIn() const { return (m_dwFlags & kStickIn) != 0; }
    bool DoesPolyAccurate() const { return (m_dwFlags & kPolyAccurate) != 0; }
    bool DoesBounce() const { return (m_dwFlags & kBounces) != 0; }
    bool IsAsleep() const { return (m_dwFlags & kAsleep) != 0; }
    bool HasExploded() const { return (m_dwFlags & kExploded) != 0; }
    uint32_t GetMissileFlags() const { return m_dwFlags; }
    float GetAge() const { return m_fAge; }
    float GetLifetime() const { return m_fLifetime; }
    float GetGravity() const { return m_fGravity; }
    float GetRotationSpeed() const { return m_fRotationSpeed; }
    const VECTOR3D& GetRotationAxis() const { return m_vRotationAxis; }
    const SimpleFrame& GetStartFrame() const { return m_StartFrame; }
    int GetPulseCountdown() const { return m_iPulseCountdown; }
    int GetAttachNode() const { return m_iAttachNode; }
    float GetBoundingRadius() const { return m_fBoundingRadius; }
    int GetNumSpecialEffects() const { return m_daSpecialEffects.Count(); }
    Object* GetSpecialEffect(int i) { return m_daSpecialEffects[i].GetObject(); }

    // ---- Flight (MissileFlight.cpp) ----
    void AddRotationImpulse(float speed, const VECTOR3D& axis);
    void SetBestLaunchAngle(const VECTOR3D& aimPoint);
    void UpdateTrailEffect();

    // ---- Collisions (MissileCollisions.cpp) ----
    int HandlePolyAccurateCollision(Param_Collide* collision);
    int FindIntersectionPoly(Param_Collide* collision, const VECTOR3D& start, const VECTOR3D& delta,
                             bool spawnEffect, VECTOR3D* impact, VECTOR3D* normal);
    int PositionInPoly(const VECTOR3D& delta, float density);
    int CreateStickInFollower(Object* object, int node);

    // ---- Explosions (MissileExplosions.cpp) ----
    int SpawnExplosions(Object* launcher, Param_Collide* collision, const VECTOR3D& start,
                        const VECTOR3D& delta, bool always, bool unused, const VECTOR3D* point);
    int SpawnExplosionObjects(Object* missile, Object* launcher, const SimpleFrame& frame);
    void SpawnDamageEffect(Param_Collide* collision, const VECTOR3D* point);
    int SpawnMaterialEffect(DataUnitID texture, Param_Collide* collision, const SimpleFrame& frame,
                            const VECTOR3D& axis);

    static bool Is(const Object* object);
    static Missile* Get(const Object* object);
    static bool IsMissileObject(const Object* object);
    static bool IsMissileObjectTemplate(int templateIndex);

    // A rotation whose z axis is `z` (unit), completed from the world up, or from the world x
    // near the vertical, so that it never loses an axis.
    static void FrameFromZ(SimpleFrame& frame, const VECTOR3D& z);

    // How an impact lays its decal: the decal collections, above the weapons, install these
    // (DecalCollection::AddDecal on an object's polygon and on a landscape layer).
    static int (*s_pfnAddObjectDecal)(Object* host, int polygon, VECTOR3D position, int templateIndex);
    static int (*s_pfnAddLayerDecal)(int layer, VECTOR3D position, int templateIndex);

protected:
    // The engine object moved to `at` between the landscape's pre- and post-move.
    void MoveTo(const VECTOR3D& at);
    // The record's material: the landscape's under the missile, or the object's first polygon's.
    ObjectTemplate* MaterialOf(Param_Collide* collision) const;
    // One sound of a list, played at the missile with its noise for listening characters.
    void PlayOneOf(int listIndex, int informationIndex, ObjectTemplate* from) const;
    // The damage record of the hit, handed to the object's ProcessDamage when it can be hurt.
    void DamageObject(Object* object, const VECTOR3D& hitPoint, const VECTOR3D& impactDir, int sphere);

    DynamicArray<ObjectLink, 2> m_daSpecialEffects;
    SimpleFrame m_StartFrame;
    VECTOR3D m_vVelocity;
    VECTOR3D m_vRotationAxis;
    ObjectLink m_olLauncher;
    int m_hLoopingSound = 0;
    uint32_t m_dwFlags = 0;
    int m_iHitPolygon = -1;
    int m_iAttachNode = -1;
    int m_iPulseCountdown = 0;
    int m_iFramesSinceStart = 0;
    float m_fAge = 0.0f;
    float m_fLifetime = 0.0f;
    float m_fBoundingRadius = 0.0f;
    float m_fTrailTimer = 0.0f;
    float m_fGravity = 0.0f;
    float m_fVerticalSpeedAtLastTest = 0.0f;
    float m_fRotationSpeed = 0.0f;

private:
    // `PulseCollisions` with a negative value read as 0.
    int PulseFrames() const;
};
