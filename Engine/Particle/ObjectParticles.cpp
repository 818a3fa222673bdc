// The particle system an object owns, made by the particle area and placed in the scene graph.
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Particle/ParticleSystem.h"
#include "Engine/Particle/ParticleSystemSimple.h"
#include "Engine/World/Object.h"

ParticleSystemInterface* Object::CreateParticleSystem() {
    DestroyParticleSystem();
    m_pParticleSystem = new ParticleSystem(this);
    g_SceneGraph.SetNodeFlags(this);
    return m_pParticleSystem;
}

ParticleSystemInterface* Object::CreateParticleSystemSimple() {
    DestroyParticleSystem();
    m_pParticleSystem = new ParticleSystemSimple;
    g_SceneGraph.SetNodeFlags(this);
    return m_pParticleSystem;
}

void Object::DestroyParticleSystem() {
    delete m_pParticleSystem;
    m_pParticleSystem = nullptr;
}
