// ObjectGenerator: the spawner of the game. Placed by a designer or spawned by a ranged weapon
// with a launch record, it releases the objects of its list at a period, in turn, at random or
// all at once, with launch velocities inside a cone, for a lifetime and a number of cycles, and
// keeps links to what it released. The camera-distance gate and the special handling of lights,
// fountains, items and lightning are not built yet: those templates are released as plain objects.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Items/Follower.h"
#include "Shared/Dynarray.h"

class ObjectGenerator : public QFLObject, public FollowerHolder {
public:
    using Def = ObjectGeneratorDef;

    // Bits of the flag word.
    enum : uint32_t {
        kRunVisible = 0x1,
        kDestroyChildren = 0x2,
        kMadeWhileLoading = 0x4,
        kWithRecord = 0x8,
        kHasReleased = 0x10,  // an object came out of it since it was made
    };

    explicit ObjectGenerator(Object* object);
    ~ObjectGenerator() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    void ReleaseAllObjects();
    Object* ReleaseObject(int templateIndex, const VECTOR3D& addedVelocity);
    void EndCycle();
    void GenerateRandomSound();
    void DestroyAllGenerated();
    Follower* GetFollower() override;
    void SetParent(Object* parent) { m_olParent.SetObject(parent); }
    int GetNumSpawnedObjs() const { return m_daReleased.Count(); }
    Object* GetSpawnedObj(int i) { return m_daReleased[i].GetObject(); }

    int Start(Param_Message*);
    int Stop(Param_Message*);
    int Toggle(Param_Message*);
    int DestroyGenerator(Param_Message*);

    static const MessageMap s_msgmap[];

private:
    uint32_t m_dwFlags = 0;
    int m_iPassThrough = 0;
    int m_iCycleIndex = 0;
    int m_iCyclesLeft = 1;
    float m_fReleaseTimer = 0.0f;
    float m_fLifeLeft = 0.0f;
    float m_fSpeedFactor = 1.0f;
    VECTOR3D m_vStartPosition;
    VECTOR3D m_vBaseVelocity;
    VECTOR3D m_vExtraVelocity;
    ObjectLink m_olParent;
    ObjectLink m_olFollower;
    ObjectLink m_olTarget;
    VECTOR3D m_vTargetPoint;
    DynamicArray<ObjectLink, 64> m_daReleased;
};
