#include "Engine/Particle/ParticleManager.h"

#include "Engine/Debug/ServiceTrace.h"

ParticleManager g_Particles;

void ParticleManager::UpdateParticles(const Frame&, const Frame&, bool noDraw) {
    ServiceTrace::Record(noDraw ? "ParticleManager::UpdateParticles noDraw"
                                : "ParticleManager::UpdateParticles draw");
}

void ParticleManager::Reset() { ServiceTrace::Record("ParticleManager::Reset"); }

void ParticleSystemInterface::FreeNonVisSetSystems() {
    ServiceTrace::Record("ParticleSystemInterface::FreeNonVisSetSystems");
}
