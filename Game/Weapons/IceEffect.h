// IceEffect: coats a held weapon in small ice particles that ride its mesh, following its
// animation, and shakes them off as it moves: a released particle drops from where the weapon
// passed, lies on the ground for its melt time and fades. The weapon spawns it as one of its
// effects; it ends once the weapon is gone and its last particles have melted.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Particle/ParticleManager.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Weapons/WeaponEffect.h"
#include "Shared/Dynarray.h"

struct POLYGON;
class ParticleSystem;

// The record the ice keeps with each of its particles.
struct IceEffectParticle : ParticleCustomData {
    static constexpr float kFalling = -1.0f;
    static constexpr float kLanded = -2.0f;
    unsigned int dwUnused;
    int iPolygon;
    float fU, fV;     // weights of the polygon's second and third vertex
    float fState;     // kFalling, kLanded, or attached
    float fFloor;     // the height a falling particle lands at
    VECTOR3D vLocal;  // the creation point in the weapon's model space

    // The per-particle step; true removes the particle at once.
    bool Update(Particle& particle, Object* object);
};
static_assert(sizeof(IceEffectParticle) == 36);

class IceEffect : public WeaponEffect {
public:
    using Def = IceEffectDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit IceEffect(Object* object) : WeaponEffect(object) {}
    ~IceEffect() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    static IceEffect* Get(Object* object);
    bool SetupParticleSystem();
    bool MarkUsablePolygons();

    bool IsActive() const { return m_bActive != 0; }
    bool IsPrimed() const { return m_bPrimed != 0; }
    bool LodChanged() const { return m_bLodChanged != 0; }
    int GetAttached() const { return m_iAttached; }
    void SetAttached(int n) { m_iAttached = n; }
    float GetReleaseBudget() const { return m_fReleaseBudget; }
    void SetReleaseBudget(float budget) { m_fReleaseBudget = budget; }
    float GetMeltTime() const { return m_fMeltTime; }
    float GetSpawnOffset() const { return m_fSpawnOffset; }
    float GetWeaponHeight() const { return m_fWeaponHeight; }
    float GetFallSpeed() const { return m_fFallSpeed; }
    float GetSpeedDeviation() const { return m_fSpeedDeviation; }
    PackedColor GetColour() const { return m_Colour; }
    const DynamicArrayND<int, 16>& GetUsablePolygons() const { return m_daUsable; }
    const SimpleFrame& GetPreviousFrame() const { return m_PrevFrame; }
    const SimpleFrame& GetCurrentFrame() const { return m_CurFrame; }
    ParticleSystem* GetParticles() const;
    // The point of polygon `polygon` at weights (u, v) of a mesh, or false past its ends.
    static bool PointOn(const POLYGON* polygons, int numPolygons, const VECTOR3D* vertices, int numVertices,
                        int polygon, float u, float v, VECTOR3D* out);

private:
    void FillMeshView();
    void ReleaseMeshView();

    int m_bPrimed = 0;
    PackedColor m_Colour;
    int m_bActive = 0;
    POLYGON* m_pPolygons = nullptr;
    int m_iNumPolygons = 0;
    VECTOR3D* m_pVertices = nullptr;
    int m_iNumVertices = 0;
    DynamicArrayND<int, 16> m_daUsable;
    int m_iWeaponLod = -1;
    int m_bLodChanged = 0;
    int m_iAttached = 0;
    float m_fSpawnOffset = 0.0f;
    float m_fReleaseBudget = 0.0f;
    float m_fMeltTime = 0.0f;
    float m_fWeaponHeight = 0.0f;
    VECTOR3D m_vReferenceOffset;
    float m_fSpeedDeviation = 0.0f;
    float m_fFallSpeed = 0.0f;
    SimpleFrame m_PrevFrame;
    SimpleFrame m_CurFrame;
};
