// ParticleFountain: an emitter placed in a level or spawned as an effect that sprays textured
// particles from its own object: a ring or a box to start from, a cone of directions, a rate thinned
// with the camera's distance, a colour that may change over its life, an optional damage to what
// touches it and a looped sound. It takes the light simple particle system whenever its settings
// need nothing per particle, and frees its particles while the camera is far away.
#pragma once

#include <cstdint>

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Sound/SmartSound.h"

// Thins a fountain's emission with the camera's distance and grows its particles to make up for it.
class ParticleLODController {
public:
    ParticleLODController() {}
    void SetLODConstants(float falloff, float start, float minimumCount);
    void Init(float totalLife, float rate);
    // Thins `rate` and turns `size` into the size to add, by the camera's distance from `position`.
    void ApplyLOD(const VECTOR3D& position, float& rate, float& size) const;
    // The same rule from a camera position already known.
    void ApplyLOD(const VECTOR3D& camera, const VECTOR3D& position, float& rate, float& size) const;

    float GetMinRate() const { return m_fMinRate; }
    float GetMaxSizeFactor() const { return m_fMaxSizeFactor; }

private:
    float m_fMinRate;
    float m_fMaxSizeFactor;
    float m_fFactorPerUnit;
    float m_fStartDist;
    float m_fStartDist2;
    float m_fMinCount;
};

class ParticleFountain : public QFLObject {
public:
    using Def = ParticleFountainDef;
    enum : uint32_t { kFollowOwner = 0x1, kSimpleSystem = 0x2 };
    enum EEffect : int { eNone = 0, eFire = 1, eRainbow = 2 };
    enum EBlend : int { eBlendNone = 0, eAdditive = 1, eSubtractive = 2, eLandscape = 3 };

    explicit ParticleFountain(Object* object);
    ~ParticleFountain() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int ReceiveCollision(Param_Collide* collision) override;
    int Load(DataResource* r) override { return LoadMinimal(r); }
    int Save(DataResource* r) override { return SaveMinimal(r); }
    int LoadMinimal(DataResource* r) override;
    int SaveMinimal(DataResource* r) override;
    int RestoreMethod() const override;

    void SetUpParticleManager();
    void Start();
    int HandleMessageOn(Param_Message*);
    int HandleMessageOff(Param_Message*);
    int HandleMessageBlowUp(Param_Message*);

    Object* GetOwner();
    void SetOwner(Object* owner);
    void ReleaseOwner() { m_olOwner.ReleaseObject(); }
    void SetUseParent(bool on) { m_dwFlags = on ? (m_dwFlags | kFollowOwner) : (m_dwFlags & ~kFollowOwner); }

    // The colour of weight t (0 to 256) between two packed colours, byte by byte.
    static PackedColor Blend(PackedColor from, PackedColor to, int t);

    uint32_t GetFlags() const { return m_dwFlags; }
    float GetLifeLeft() const { return m_fLifeLeft; }
    float GetEmissionDebt() const { return m_fEmissionDebt; }
    float GetCullingRadius() const { return m_fCullingRadius; }
    float GetInnerRadius() const { return m_fInnerRadius; }
    float GetOuterRadius() const { return m_fOuterRadius; }
    const VECTOR3D& GetColour() const { return m_vColour; }
    const ParticleLODController& GetLOD() const { return m_LOD; }

    static const MessageMap s_msgmap[];

private:
    void AdvanceRainbow();
    void Emit(float rate, float sizeToAdd, float life, PackedColor colour);

    VECTOR3D m_vRainbowStep;
    VECTOR3D m_vColour;
    ObjectLink m_olOwner;
    ParticleLODController m_LOD;
    SmartSound m_Sound;
    float m_fInnerRadius = 0.0f;
    float m_fOuterRadius = 0.0f;
    float m_fLargestExtent = 409.6f;
    float m_fCullingRadius = 4096.0f;
    float m_fMeasuringTime = 5.0f;
    float m_fLifeLeft = -1.0f;
    float m_fEmissionDebt = 0.0f;
    VECTOR3D m_vLastPosition;
    uint32_t m_dwFlags = 0;
};
