// Lightning: a missile whose body is a jagged bolt running from the object along its -z axis. The
// bolt flickers as its slices walk sideways, follows its spawner and its target, strikes what its
// line crosses, throws an arc from the first enemy it strikes to the next, and may split off
// branches toward objects beside it (LightningStrikes.cpp).
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Weapons/LightningInitParams.h"
#include "Game/Weapons/Missile.h"
#include "Shared/Dynarray.h"

class Model;

class Lightning : public Missile {
public:
    using Def = LightningDef;

    // Bits of the bolt's flag word.
    enum : uint32_t {
        kBuilt = 0x1,
        kSeekBranches = 0x4,
        kStruckNpc = 0x8,
    };

    enum EPerturbDirection : int { eTowardEnd = 0, eTowardStart = 1, eBothWays = 2 };

    // One slice of the bolt: the model's vertices of one z.
    class VertexGroup {
    public:
        VertexGroup() = default;
        VertexGroup(const VertexGroup&) = default;
        VertexGroup& operator=(const VertexGroup&) = default;
        ~VertexGroup();

        void PerturbVerts(VECTOR3D* vertices, const VECTOR3D* templateVertices, const VECTOR3D& offset);
        void OffsetVerts(VECTOR3D* vertices, const VECTOR3D& offset);
        void OffsetBranch();

        ObjectLink m_Branch;
        VECTOR3D m_vCenterAtBranching;
        DynamicArrayND<int, 10> m_daVerts;
        VECTOR3D m_vCurrentCenter;
        VECTOR3D m_vOffset;
    };

    explicit Lightning(Object* object);
    ~Lightning() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;

    Object* SpawnExplosionObject(int templateIndex, Object* missile, Object* launcher,
                                 const SimpleFrame& frame) override;
    int DetectObjectCollisions() override;
    int DetectGroundCollisions(bool) override { return 0; }
    VECTOR3D GetStartPosition() const override;
    VECTOR3D GetEndPosition() const override;
    bool DestroyOnExplode() const override { return false; }
    bool ShouldMoveMissileToCollisionSpot() const override { return false; }
    void Destroy() override;

    void BuildModel();
    void PerturbVerts();
    void PerturbVertGroup(VECTOR3D* vertices, int index, const VECTOR3D& parentOffset, float weight,
                          EPerturbDirection direction);
    void OffsetBolt(const VECTOR3D& offset);
    void AddVertexToGroups(const VECTOR3D* vertex, int index);
    static int Compare(const VertexGroup& a, const VertexGroup& b);
    bool Initialized() const { return (m_dwBoltFlags & kBuilt) != 0; }

    // ---- Strikes, arcs and branches (LightningStrikes.cpp) ----
    bool AlreadyHit(const Object* object) const;
    void SpawnArcs(const VECTOR3D& point);
    void OffsetBranches();
    void SpawnBranch(int index);

    int NumVertexGroups() const { return m_daVertexGroups.Count(); }
    const VertexGroup& GetVertexGroup(int i) const { return m_daVertexGroups[i]; }
    uint32_t GetBoltFlags() const { return m_dwBoltFlags; }
    float GetLength() const { return m_fLength; }
    float GetGroupSpacing() const { return m_fGroupSpacing; }
    float GetCollisionRadius() const { return m_fBoundingRadius; }
    int GetBranchesLeft() const { return m_iBranchesLeft; }
    int GetArcsLeft() const { return m_iArcsLeft; }
    Object* GetTarget() const { return const_cast<ObjectLink&>(m_olTarget).GetObject(); }
    Object* GetSpawner() const { return const_cast<ObjectLink&>(m_olSpawner).GetObject(); }
    int NumAlreadyHit() const { return m_daAlreadyHit.Count(); }
    int NumBranchCandidates() const { return m_daBranchCandidates.Count(); }
    Object* GetBranchCandidate(int i) { return m_daBranchCandidates[i].GetObject(); }
    int NumExplosionObjects() const { return m_daExplosionObjects.Count(); }
    Object* GetExplosionObject(int i) { return m_daExplosionObjects[i].GetObject(); }

private:
    // The owner's not-collideable mark, set while the bolt's own queries run.
    void OwnerOutOfTheWay(bool out);

    DynamicArray<VertexGroup, 10> m_daVertexGroups;
    DynamicArray<ObjectLink, 0> m_daAlreadyHit;
    DynamicArray<ObjectLink, 5> m_daBranchCandidates;
    DynamicArray<ObjectLink, 0> m_daExplosionObjects;
    uint32_t m_dwBoltFlags = 0;
    Model* m_pTemplateModel = nullptr;
    ObjectLink m_olTarget;
    ObjectLink m_olSpawner;
    float m_fGroupSpacing = 0.0f;
    float m_fLength = 0.0f;
    float m_fPerturbTimer = 0.0f;
    int m_iBranchesLeft = 0;
    int m_iArcsLeft = -1;
    VECTOR3D m_vLastBranchPoint;
    VECTOR3D m_vSpawnerCenter;
    VECTOR3D m_vTargetCenter;
};
