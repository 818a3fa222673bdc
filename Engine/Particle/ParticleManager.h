// ParticleManager: the particle systems of the level (g_Particles; none are held until particles
// are built).
#pragma once

class Frame;

class ParticleManager {
public:
    virtual ~ParticleManager() = default;
    // Advances every system and draws it unless noDraw.
    virtual void UpdateParticles(const Frame& camera, const Frame& identity, bool noDraw);
    // Empties the manager between levels and keeps it usable (its destructor, in place).
    virtual void Reset();
};

class ParticleSystemInterface {
public:
    virtual ~ParticleSystemInterface() = default;
    // Marks the system as in this frame's visibility set.
    virtual void MarkInVisSet() {}
    // Whether the system has live particles (a system with none draws nothing).
    virtual bool HasParticles() const { return false; }
    // Whether the system is seen from the owner's frame this frame.
    virtual bool IsVisible(const Frame&) { return false; }
    // Frees the systems outside the current visibility set.
    static void FreeNonVisSetSystems();
};

extern ParticleManager g_Particles;
