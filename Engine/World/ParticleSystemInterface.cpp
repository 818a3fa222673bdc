#include "Engine/World/ParticleSystemInterface.h"

#include "Engine/Core/GameState.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Shared/Dynarray.h"

namespace {

DynamicArrayND<ParticleSystemInterface*, 16> s_dapActiveSystems;

}  // namespace

void ParticleSystemInterface::AddToActiveList() {
    if (m_iActiveIndex != -1) return;
    m_iActiveIndex = s_dapActiveSystems.Add(this);
}

// Removal moves the last entry into the freed place.
void ParticleSystemInterface::Unlist() {
    FreeParticles();
    const int last = s_dapActiveSystems.Count() - 1;
    if (m_iActiveIndex != last) {
        ParticleSystemInterface* moved = s_dapActiveSystems[last];
        s_dapActiveSystems[m_iActiveIndex] = moved;
        moved->m_iActiveIndex = m_iActiveIndex;
    }
    s_dapActiveSystems.RemoveLast();
    m_iActiveIndex = -1;
}

void ParticleSystemInterface::RemoveFromActiveList() {
    if (m_iActiveIndex != -1) Unlist();
}

void ParticleSystemInterface::MarkInVisSet() { m_iVisSetStamp = g_GameState.GetUniqueCollisionNumber(); }

void ParticleSystemInterface::FreeIfNotVis() {
    if (m_iVisSetStamp != g_GameState.GetUniqueCollisionNumber() && m_iActiveIndex != -1) Unlist();
}

void ParticleSystemInterface::FreeNonVisSetSystems() {
    ServiceTrace::Record("ParticleSystemInterface::FreeNonVisSetSystems");
    // Walking down, the entry moved into a freed place has been visited already.
    for (int i = s_dapActiveSystems.Count() - 1; i >= 0; --i) s_dapActiveSystems[i]->FreeIfNotVis();
}

int ParticleSystemInterface::GetNumActiveSystems() { return s_dapActiveSystems.Count(); }

ParticleSystemInterface* ParticleSystemInterface::GetActiveSystem(int i) { return s_dapActiveSystems[i]; }

void ParticleSystemInterface::FreeActiveList() {
    while (s_dapActiveSystems.Count() > 0)
        s_dapActiveSystems[s_dapActiveSystems.Count() - 1]->RemoveFromActiveList();
    s_dapActiveSystems.Clear();
}
