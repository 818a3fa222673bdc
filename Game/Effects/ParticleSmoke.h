// ParticleSmoke: a generator that releases smoke puffs at a steady rate. A puff rises and drifts
// with a wind of its own (or the level's), grows to a largest size and then holds, shrinks, fades
// or dies. A smoke stands in the level (a torch, a chimney) or trails a missile: then it follows
// the missile, spreads its puffs along the missile's path and, once the missile is gone, lets its
// last puffs die out before it removes itself.
#pragma once

#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class ParticleSystem;

// The record a trail smoke keeps with each of its puffs.
struct ParticleSmokeParticle : ParticleCustomData {
    enum EState : int { eHolding = 0, eShrinking = 1, eFading = 2, eRemoved = 3, eGrowing = 4 };
    unsigned int dwUnused;
    int iState;
    float fAge;

    // The trail smoke's per-puff step; true removes the puff at once.
    bool Update(Particle& particle, Object* object);
};
static_assert(sizeof(ParticleSmokeParticle) == 12);

class ParticleSmoke : public QFLObject {
public:
    using Def = ParticleSmokeDef;
    enum EMaxAction : int { eDoNothing = 0, eShrink = 1, eFade = 2, eDie = 3 };
    enum EAnimType : int { eLoop = 0, eDestroyAtAnimEnd = 1, ePickRandomly = 2 };
    enum ELighting : int { eNone = 0, eAdditive = 1, eSubtractive = 2, eLandscape = 3 };

    explicit ParticleSmoke(Object* object) : QFLObject(object) {}
    ~ParticleSmoke() override;
    int Initialize(const ObjInitParams* params) override;
    int Detect() override {
        Update();
        return 0;
    }
    int Load(DataResource*) override;
    int Save(DataResource*) override { return 0; }
    int RestoreMethod() const override;

    void InitParticles();
    ParticleSystem* SetLightingType(int type);
    void Update();
    void SetColor(PackedColor colour) { m_Colour = colour; }
    void SetIntensity(float intensity);
    Object* GetMissile();
    void KillEffect();

    int GetAnimType() const { return m_iAnimType; }
    int GetNumFrames() const { return m_iNumFrames; }
    float GetFrameRate() const { return m_fFrameRate; }
    float GetPuffLife() const { return m_fPuffLife; }
    float GetReleaseInterval() const { return m_fReleaseInterval; }
    float GetAge() const { return m_fAge; }
    bool IsSpawned() const { return m_bSpawned != 0; }
    PackedColor GetColor() const { return m_Colour; }
    ParticleSystem* GetParticles() const;
    // The texture of animation frame `frame`: the template's list, else the model's materials.
    DataUnitID FrameTexture(int frame);

private:
    PackedColor LandscapeColour() const;

    int m_bSpawned = 0;
    int m_bMoving = 0;
    int m_iLightingType = 0;
    int m_iNumFrames = 0;
    unsigned int m_dwUnused = 0;
    float m_fReleaseInterval = 0.0f;
    float m_fSpawnTimer = 0.0f;
    float m_fLead = 0.0f;
    float m_fIntensity = 1.0f;
    float m_fPuffLife = 0.0f;
    float m_fFrameRate = 0.0f;
    float m_fAge = 0.0f;
    int m_iAnimType = 0;
    PackedColor m_Colour;
    VECTOR3D m_vBaseVelocity;
    VECTOR3D m_vMotion;
    VECTOR3D m_vLastPosition;
    ObjectLink m_olMissile;
};
