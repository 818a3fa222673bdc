// TracerEffect: the ribbon that trails behind a swung weapon. The weapon spawns one when it arms
// for a swing and lets it go when it disarms; the trail takes a pair of points along the weapon's
// edge whenever its tip has moved far enough, fills long gaps with a smooth curve, and each pair
// narrows and fades out until the trail is over and the effect removes itself.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Weapons/WeaponEffect.h"
#include "Shared/Dynarray.h"

class StaticModel;

class TracerEffect : public WeaponEffect {
public:
    using Def = TracerEffectDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    static constexpr unsigned int kActive = 1;

    explicit TracerEffect(Object* object) : WeaponEffect(object) {}
    ~TracerEffect() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    static TracerEffect* Get(Object* object);

    int ActivateEffect();
    void DeactivateEffect();
    void GetCurrentPosition(Object* weapon);
    bool InitializeModel();
    void BuildInitialMesh();
    void BuildModel();
    void AlphaVertices();
    void UpdateControlPoints(const VECTOR3D& tip, const VECTOR3D& base);
    bool AppendControlPoint(const VECTOR3D* tip, const VECTOR3D* base, bool, float time);
    void InterpControlPoints();
    void ResetBoundingBox();

    bool IsActive() const { return (m_dwFlags & kActive) != 0; }
    int GetPairs() const { return m_daTimes.Count(); }
    int GetMaxPolygons() const { return m_iMaxPolygons; }
    float GetTime(int i) const { return m_daTimes[i]; }
    const VECTOR3D& GetTip(int i) const { return m_daTips[i]; }
    const VECTOR3D& GetBase(int i) const { return m_daBases[i]; }
    float GetCriticalDistance() const { return m_fCriticalDistance; }
    float GetFadeTime() const { return m_fFadeTime; }
    float GetInverseFadeTime() const { return m_fInvFadeTime; }
    float GetTrailWidth() const { return m_fTrailWidth; }
    float GetWeaponLength() const { return m_fWeaponLength; }
    float GetRemainingActiveTime() const { return m_fRemainingActiveTime; }
    StaticModel* GetUniqueModel() const { return m_pUniqueModel; }
    // The weapon's tip now (after GetCurrentPosition).
    VECTOR3D Tip(Object* weapon) const;

private:
    // Drops the oldest pair and shifts the vertex colours down by one pair.
    void DropOldest();
    void RemovePair(int i);
    void ColourPair(int i);
    // The effect's object back into the world at the weapon, on its layer and node.
    void MoveToWeapon(Object* weapon, bool wholeFrame);

    unsigned int m_dwFlags = 0;
    unsigned int m_dwLighting = 0;
    int m_iMaxPolygons = 0;
    StaticModel* m_pUniqueModel = nullptr;
    float m_fFadeTime = 0.0f;
    float m_fInvFadeTime = 0.0f;
    DynamicArray<float, 8> m_daTimes;
    DynamicArray<VECTOR3D, 8> m_daTips;
    DynamicArray<VECTOR3D, 8> m_daBases;
    float m_fTrailWidth = 0.0f;
    float m_fWeaponLength = 0.0f;
    float m_fWeaponStart = 0.0f;
    float m_fRemainingActiveTime = 0.0f;
    float m_fCriticalDistance = 0.0f;
    VECTOR3D m_vAxis;
};
