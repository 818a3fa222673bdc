// BurnFX: fire that catches on an object struck by a burning missile (or set alight by the level)
// and spreads over its surface from where it was hit, faster the more flammable its materials.
// While it burns it throws flame particles, hurts its host and plays a burning sound; a second hit
// feeds the fire already there. At most five fires burn at once.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/Effects/DamageFX.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

struct POLYGON;

// A point of the host that burns: a point of its surface, or one of its (skinned) vertices.
struct Flamicle {
    VECTOR3D point;  // host's object space; not read when vertex is not -1
    int vertex;
    float delay;  // seconds until it burns
    float life;   // seconds it burns
};
static_assert(sizeof(Flamicle) == 24);

class BurnFX : public DamageFX {
public:
    using Def = BurnFXDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr int kMaxFires = 5;
    static constexpr int kMaxBudget = 600;
    static constexpr unsigned int kFlagHitReaction = 1;
    static constexpr unsigned int kFlagCounted = 2;

    explicit BurnFX(Object* object) : DamageFX(object) {}
    ~BurnFX() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int ReceiveMessage(Param_Message* message) override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    void UpdateFlames();
    void AddFlamicles(Object* target, const VECTOR3D& hitPoint, float spread, DataUnitID model);
    void MakeFlamicles(Object* target, DynamicArrayND<Flamicle, 320>* flamicles, const VECTOR3D& hitPoint,
                       float radius, int budget, float maxTime, float flammability);
    void AddFlamiclesToPolygon(const POLYGON* polygon, const VECTOR3D* vertices,
                               DynamicArrayND<Flamicle, 320>* flamicles, const VECTOR3D& hitPoint, int budget,
                               float maxTime, float flammability, float inverseScale);
    float PolygonAreaDouble(const POLYGON* polygon, const VECTOR3D* vertices) const;
    float GetObjectFlammability(Object* target) const;
    bool SetupParticleSystem();
    void StopSound();

    const DynamicArrayND<Flamicle, 320>& GetFlamicles() const { return m_daFlamicles; }
    int GetBudget() const { return m_iBudget; }
    float GetMaxBurningTime() const { return m_fMaxBurningTime; }
    float GetEmissionDebt() const { return m_fEmissionDebt; }
    int GetSound() const { return m_iSound; }
    const VECTOR3D& GetHitPoint() const { return m_vHitPoint; }
    unsigned int GetBurnFlags() const { return m_dwFlags; }

private:
    float m_fEmissionDebt = 0.0f;
    float m_fMaxBurningTime = 0.0f;
    float m_fSpread = 0.0f;
    int m_iBudget = 0;
    int m_iSound = 0;
    VECTOR3D m_vHitPoint;
    DynamicArrayND<Flamicle, 320> m_daFlamicles;
    unsigned int m_dwFlags = 0;
};
