// ParticleSystem: the particle emitter of one world object: a manager that knows its owner, keeps
// the box of its particles, says whether effect code may create particles this frame, runs the
// effects' per-particle callbacks, and is updated and drawn when the sorted translucent pass
// reaches its object.
#pragma once

#include "Engine/Particle/ParticleManager.h"
#include "Engine/World/ParticleSystemInterface.h"

// System flag bits (besides the particle bits that CreateMinimal passes on).
enum : uint32_t {
    kParticleSystemAlwaysVisible = 0x400,
    kParticleSystemObjectSpace = 0x800,
    kParticleSystemFixedBox = 0x100000,
};

class ParticleSystem : public ParticleManager, public ParticleSystemInterface {
public:
    static constexpr int kMaxSystemParticles = 1500;

    explicit ParticleSystem(Object* owner);
    ~ParticleSystem() override;

    // ParticleManager
    int UpdateParticles(const Frame&, const Frame&, bool) override { return 0; }
    bool IsGlobalSystem() const override { return false; }
    virtual bool CreateMinimal(const VECTOR3D& position, const VECTOR3D& velocity, PackedColor colour,
                               float size, float life, ParticleCustomData** custom = nullptr);

    // ParticleSystemInterface
    int RenderParticles(const SimpleFrame& objectFrame) override;
    bool IsVisible(const SimpleFrame& objectFrame) override;
    bool ShouldCreateParticles() override;
    void FreeParticles() override { DestroyParticles(); }
    int GetMemoryUsage() const override;
    ParticleSystem* GetSystem() override { return this; }
    bool HasParticles() const override { return NumParticles() > 0; }

    bool IsInObjectSpace() const { return (m_dwFlags & kParticleSystemObjectSpace) != 0; }
    void SetFlags(unsigned int flags) { m_dwFlags = flags; }
    unsigned int GetFlags() const { return m_dwFlags; }
    void SetTexture(DataUnitID texture) { m_Texture = texture; }
    DataUnitID GetTexture() const { return m_Texture; }
    int GetCreateFlag() const { return m_iCreateFlag; }

private:
    int m_iCreateFlag = 1;
    uint32_t m_dwFlags = 0;
    DataUnitID m_Texture = 0;
};
