// ItemSparkle: the glints that show an item lying in the level can be picked up. Spawned by the
// item, it puts glints on random points of the item's polygons, in the item's own particle
// system; each fades in, swells, shrinks and fades out, riding with the item and drawn in front of
// it. It runs each frame and draws nothing itself.
#pragma once

#include <cstdint>

#include "Engine/Math/VECTOR3D.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class ItemSparkle : public QFLObject {
public:
    using Def = ItemSparkleDef;

    explicit ItemSparkle(Object* object);
    ~ItemSparkle() override;
    // 0, or -18 without a spawning item, its particle system or a texture.
    int Initialize(const ObjInitParams* params) override;
    // 0, or -13 when the item has no particle system or its model is not loaded.
    int Run() override;

    Object* GetOwner() { return m_olOwner.GetObject(); }
    float GetDebt() const { return m_fDebt; }
    void SetDebt(float debt) { m_fDebt = debt; }
    float GetRate() const { return m_fRate; }
    float GetPopIn() const { return m_fPopIn; }

private:
    ObjectLink m_olOwner;
    float m_fDebt = 0.0f;
    float m_fRate = 0.0f;
    float m_fPopIn = 0.0f;
};

// The record the item's particle system keeps with each glint.
struct SparkleParticle : ParticleCustomData {
    uint32_t unused;
    VECTOR3D point;  // on the item, in its object space
    int templateIndex;
    float popIn;  // the sparkle's pop-in time when the glint was made

    // The glint's fade, size and place for this frame; true when it is to be removed.
    static bool UpdateParticle(Particle& particle, Object* item, const SparkleParticle& record);
    // The form the particle manager calls.
    bool Update(Particle& particle, Object* item) { return UpdateParticle(particle, item, *this); }
};
static_assert(sizeof(SparkleParticle) == 24, "a glint's record is a word, a point, an index and a time");

// The point of the item's bounding sphere nearest the camera, no further than half-way to it, and
// the unit vector from the reference towards the camera.
VECTOR3D SparkleFront(const VECTOR3D& centre, float radius, const VECTOR3D& camera, VECTOR3D* towards);
