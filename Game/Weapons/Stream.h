// Stream: a continuous jet of particles that hurts what it touches. It emits a chain of particles
// from its object along its axis 2 and keeps a bounding-sphere model that follows them, so that
// the collision service finds the players and ground enemies inside the jet; each loses the
// stream's damage per second times the time step. Designer messages or the carrier's attachment
// manager switch it on and off; while on it plays a looped sound.
#pragma once

#include "Engine/Math/BoundingSphere.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class StaticModel;
class ParticleSystem;

class Stream : public QFLObject {
public:
    using Def = StreamDef;

    explicit Stream(Object* object);
    ~Stream() override;

    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Detect() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;

    void StreamInit();
    int StartStream();
    void EndStream();
    void StopSound();
    void SpawnLink() const;
    void BuildBoundingInfo();
    void DetectObjectCollisions() const;

    int HandleMessageStart(Param_Message*);
    int HandleMessageEnd(Param_Message*);

    bool IsOn() const { return m_bOn != 0; }
    bool IsActive() const { return m_bActive != 0; }
    int GetNearestParticle() const { return m_iNearestParticle; }
    int GetSoundHandle() const { return m_hSound; }
    ParticleSystem* GetParticles() const;

    static bool Is(const Object* object);
    static Stream* Get(const Object* object);

    static const MessageMap s_msgmap[];

private:
    // The looped sound, its handle kept.
    void StartSound();
    void CreateUniqueModelBounding(StaticModel* model) const;
    void RecomputeBounding(StaticModel* model, const BoundingSphere& root) const;
    void CreateParticleSystem() const;

    ObjectLink m_olParent;
    ObjectLink m_olSpawner;
    float m_fReleaseVelocity = 0.0f;
    float m_fReleaseAngle = 0.0f;
    float m_fFadeLength2 = 0.0f;
    float m_fSpawnLength2 = 0.0f;
    int m_iNearestParticle = -1;
    int m_hSound = 0;
    int m_bActive = 0;
    int m_bOn = 0;
};
