// Billboard: one textured sprite facing the camera (a glow, a halo, a sun disc), drawn as a
// particle system of one particle that grows with the camera's distance, fades beyond a drop-off
// and leans toward the camera. It may follow the object that spawned it.
#pragma once

#include "Engine/Math/VECTOR3D.h"
#include "Engine/Particle/ParticleManager.h"
#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Billboard : public QFLObject {
public:
    using Def = BillboardDef;
    enum : unsigned int { kFromRecord = 0x1, kWithoutRecord = 0x2 };
    enum RotateAbout { kYAxis = 0, kAllAxes = 1 };

    explicit Billboard(Object* object);
    ~Billboard() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    const VECTOR3D& GetAnchor() const { return m_vPosition; }
    Object* GetFollowed() { return m_olFollowed.GetObject(); }

private:
    ObjectLink m_olFollowed;
    VECTOR3D m_vPosition;
};

// The sprite's per-particle update: its size by the camera's distance, its fade and its place.
struct BillboardParticle : ParticleCustomData {
    static bool UpdateParticle(Particle& particle, Object* object);
    // The form the particle manager calls.
    bool Update(Particle& particle, Object* object) { return UpdateParticle(particle, object); }
};
