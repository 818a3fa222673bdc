// ParticleSystemInterface: the face every particle system of an object shows the engine (drawn,
// asked whether visible, marked as seen), and the list of active systems whose particles are freed
// at the end of the first drawn frame that did not see them.
#pragma once

#include "Engine/Math/AlignedBoundingBox.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"

class ParticleSystem;
class ParticleSystemSimple;

class ParticleSystemInterface {
public:
    ParticleSystemInterface() = default;
    virtual ~ParticleSystemInterface() = default;
    ParticleSystemInterface(const ParticleSystemInterface&) = delete;
    ParticleSystemInterface& operator=(const ParticleSystemInterface&) = delete;

    // The neutral answers of a system that holds and draws nothing.
    virtual int RenderParticles(const SimpleFrame&) { return 0; }
    virtual bool IsVisible(const SimpleFrame&) { return false; }
    virtual bool ShouldCreateParticles() { return false; }
    virtual void FreeParticles() {}
    virtual int GetMemoryUsage() const { return 0; }
    virtual ParticleSystem* GetSystem() { return nullptr; }
    virtual ParticleSystemSimple* GetSystemSimple() { return nullptr; }
    virtual bool HasParticles() const { return false; }

    void AddToActiveList();
    void RemoveFromActiveList();
    void MarkInVisSet();
    void FreeIfNotVis();
    static void FreeNonVisSetSystems();
    static int GetNumActiveSystems();
    static ParticleSystemInterface* GetActiveSystem(int i);
    // Frees the list's storage (program end; tests).
    static void FreeActiveList();

    int GetActiveIndex() const { return m_iActiveIndex; }
    int GetMaxParticles() const { return m_iMaxParticles; }
    int GetVisSetStamp() const { return m_iVisSetStamp; }
    const AlignedBoundingBox& GetBox() const { return m_Box; }

    // Effect code sets the sort point and its flag directly.
    int m_iHasSortPoint = 0;
    VECTOR3D m_vSortPoint;

protected:
    void Unlist();

    int m_iActiveIndex = -1;
    int m_iMaxParticles = 0;
    int m_iVisSetStamp = 0;
    AlignedBoundingBox m_Box;
};
