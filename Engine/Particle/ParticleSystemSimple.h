// ParticleSystemSimple: the light emitter of an object: every particle has the same texture,
// colour and size, and the whole system is one run of screen-space sprites with one fog value.
// Particles are moved, faded and killed while they are drawn.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/World/ParticleSystemInterface.h"

class ParticleSystemSimple : public ParticleSystemInterface {
public:
    static constexpr int kMaxSimpleParticles = 1000;

    enum teFlags {
        kGravity = 0,
        kAdditive = 1,
        kSubtractive = 2,
        kObjectSpace = 3,
        kNoFog = 4,
        kNoSizeCull = 5,
    };

    struct SimpleParticle {
        VECTOR3D position;
        VECTOR3D velocity;
        float life;
        int alpha;  // 0 or below while fading in (its magnitude the alpha reached)
    };

    ParticleSystemSimple();
    ~ParticleSystemSimple() override;

    int RenderParticles(const SimpleFrame& objectFrame) override;
    bool IsVisible(const SimpleFrame& objectFrame) override;
    bool ShouldCreateParticles() override;
    void FreeParticles() override;
    int GetMemoryUsage() const override;
    ParticleSystemSimple* GetSystemSimple() override { return this; }
    bool HasParticles() const override { return m_iCount > 0; }
    virtual void AddParticle(const VECTOR3D& position, const VECTOR3D& velocity, float life);
    virtual void RecalcBounding() {}
    virtual void SetWindDrag(float drag) { m_fWindDrag = drag; }

    int GetNumParticles() const { return m_iCount; }
    void SetFlag(teFlags flag, bool on) {
        m_dwFlags = on ? (m_dwFlags | (1u << flag)) : (m_dwFlags & ~(1u << flag));
    }
    bool GetFlag(teFlags flag) const { return (m_dwFlags & (1u << flag)) != 0; }
    void SetSize(float size) { m_fSize = size; }
    float GetParticleViewSize() const { return m_fViewSize; }
    void SetTexture(DataUnitID texture) { m_Texture = texture; }
    DataUnitID GetTexture() const { return m_Texture; }
    void SetColor(PackedColor colour) { m_Colour = colour; }
    PackedColor GetColor() const { return m_Colour; }
    void SetFadeTime(float t) { m_fInvFadeTime = t > 0.0f ? 1.0f / t : 999999.0f; }
    void SetFadeInTime(float t) { m_fInvFadeInTime = t > 0.0f ? 1.0f / t : 999999.0f; }
    const VECTOR3D& GetParticlePos(int i) const { return m_pParticles[i].position; }
    void SetParticlePos(int i, VECTOR3D& position) { m_pParticles[i].position = position; }
    void SetParticleAlpha(int i, int alpha) { m_pParticles[i].alpha = alpha; }
    const SimpleParticle& GetParticle(int i) const { return m_pParticles[i]; }
    int GetCreateFlag() const { return m_iCreateFlag; }
    int GetParticlesAdded() const { return m_iParticlesAdded; }
    float GetWindDrag() const { return m_fWindDrag; }

private:
    void Kill(int i) { m_pParticles[i] = m_pParticles[--m_iCount]; }

    SimpleParticle* m_pParticles = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
    DataUnitID m_Texture = 0;
    uint32_t m_dwFlags = 0;
    int m_iCreateFlag = 1;
    int m_iParticlesAdded = 0;
    float m_fSize = 0.0f;
    float m_fInvFadeTime = 1.0f;
    float m_fInvFadeInTime = 999999.0f;
    float m_fViewSize = 0.0f;
    float m_fWindDrag = 0.0f;
    PackedColor m_Colour = PackedColor(0x807F7F7Fu);
};
