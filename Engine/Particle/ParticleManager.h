// ParticleManager: a set of particles sharing one set of motion and fade parameters, moved, aged,
// faded, killed and drawn once a frame. g_Particles holds the world's particles of no object;
// every emitting object owns a ParticleSystem (ParticleSystem.h), a manager with an owner.
#pragma once

#include <cstdint>

#include "Engine/Data/DataUnit.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/SimpleFrame.h"
#include "Engine/Math/VECTOR3D.h"
#include "Engine/World/ParticleSystemInterface.h"
#include "Engine/Render/RenderState.h"

class Frame;
class Object;
class Texture;

// Particle flag bits.
enum : uint32_t {
    kParticleFadingOut = 0x1,
    kParticleGravity = 0x2,
    kParticleHasLife = 0x4,
    kParticleDieAtLifeEnd = 0x8,
    kParticleAdditive = 0x20,
    kParticleSubtractive = 0x40,
    kParticleStill = 0x80,
    kParticleWind = 0x100,
    kParticleOwnAlpha = 0x1000,
    kParticleFadingIn = 0x4000,
    kParticleShapeMask = 0xF0000,
    kParticleUpright = 0x10000,
    kParticleUprightScaled = 0x20000,
    kParticleStreak = 0x80000,
};

struct Particle {
    uint32_t flags;
    VECTOR3D position;
    VECTOR3D velocity;
    Texture* texture;  // holds one reference
    PackedColor colour;
    float size;   // half-width, world units
    float timer;  // remaining life (0x4) or fade-out (0x1)
    float age;

    // Gives back the texture reference.
    void Destroy();
    // Draws the particle in the view space of frame; 0, or -2 when its texture cannot be made current.
    int Render(const SimpleFrame& frame, float farLimit, float yScale, bool testWindow, bool testGuardBand,
               RenderState state, float spinSpeed);
};

// The base of the records effects attach to their particles: raw storage, no constructor runs.
struct ParticleCustomData {};
using ParticleCallback = bool (ParticleCustomData::*)(Particle&, Object*);

// Records of one run-time size in chunks of 128; removal moves the last record into the gap and at
// most one empty chunk stays allocated.
class ParticleChunkArray {
public:
    static constexpr int kChunkRecords = 128;

    explicit ParticleChunkArray(int recordSize) : m_iRecordSize(recordSize) {}
    ~ParticleChunkArray() { Free(); }
    ParticleChunkArray(const ParticleChunkArray&) = delete;
    ParticleChunkArray& operator=(const ParticleChunkArray&) = delete;

    // A new record at index Count() - 1; null when the record size is 0.
    void* Insert();
    void Remove(int index);
    void Free();
    void* Get(int index) const {
        return m_ppChunks[index / kChunkRecords] + static_cast<size_t>(index % kChunkRecords) * m_iRecordSize;
    }
    int Count() const { return m_iCount; }
    int ChunkCount() const { return m_iChunkCount; }
    int RecordSize() const { return m_iRecordSize; }
    void SetRecordSize(int size) { m_iRecordSize = size; }

    // One walk in index order; a record removed under the walk is followed by the one moved into it.
    void* IterateFirst();
    void* IterateNext();
    void IterateEnd() {
        m_bIterating = false;
        m_iIterate = -1;
    }
    bool Iterating() const { return m_bIterating; }
    int IterateIndex() const { return m_iIterate; }

private:
    unsigned char** m_ppChunks = nullptr;
    int m_iListCapacity = 0;
    int m_iChunkCount = 0;
    int m_iLastChunk = -1;
    int m_iUsedInLast = 0x7FFFFFFF;
    int m_iRecordSize;
    int m_iCount = 0;
    int m_iIterate = -1;  // may step back to -1 when record 0 is removed under the walk
    bool m_bIterating = false;
};

class ParticleManager {
public:
    static constexpr int kMaxParticles = 2500;

    ParticleManager();
    // Not virtual, as the manager's own slots are: a system is destroyed through its interface.
    ~ParticleManager();
    ParticleManager(const ParticleManager&) = delete;
    ParticleManager& operator=(const ParticleManager&) = delete;

    // Adds a particle. Answers whether one was made; custom, when given, receives its record (null
    // without callbacks), so that success and refusal are told apart.
    virtual bool Create(const VECTOR3D& position, const VECTOR3D& velocity, DataUnitID texture,
                        PackedColor colour, float size, float life, unsigned int flags,
                        ParticleCustomData** custom = nullptr);
    virtual int UpdateParticles(const Frame& view, const Frame& objectFrame, bool updateOnly);
    virtual int SetParticleTexture(Particle* particle, DataUnitID texture);
    virtual bool IsGlobalSystem() const { return true; }
    // Refused (false) on the global manager and on a system that holds particles.
    virtual bool SetCallbacks(int recordSize, ParticleCallback update, ParticleCallback death);
    virtual void RemoveCallbacks();

    // The destructor's work in place: the manager stays usable (between levels).
    void Reset();
    bool UpdateParticle(Particle* particle);
    void DestroyParticles();
    void ReleaseCachedTexture();
    int NumParticles() const { return m_Particles.Count(); }
    Particle* GetParticle(int i) const { return static_cast<Particle*>(m_Particles.Get(i)); }
    Particle* GetLastParticle() const {
        return m_Particles.Count() ? GetParticle(m_Particles.Count() - 1) : nullptr;
    }
    ParticleCustomData* GetCustom(int i) const {
        return i < m_Custom.Count() ? static_cast<ParticleCustomData*>(m_Custom.Get(i)) : nullptr;
    }
    Particle* Iterate_GetFirstParticle() { return static_cast<Particle*>(m_Particles.IterateFirst()); }
    Particle* Iterate_GetNextParticle() { return static_cast<Particle*>(m_Particles.IterateNext()); }
    void Iterate_End() { m_Particles.IterateEnd(); }

    float GetYScale() const { return m_fYScale; }
    void SetYScale(float s) { m_fYScale = s; }
    float GetGrowth() const { return m_fGrowth; }
    void SetGrowth(float g) { m_fGrowth = g; }
    float GetWindDrag() const { return m_fWindDrag; }
    void SetWindDrag(float d) { m_fWindDrag = d; }
    float GetFadeTime() const { return m_fFadeTime; }
    void SetFadeTime(float t);
    float GetFadeInTime() const { return m_fFadeInTime; }
    void SetFadeInTime(float t);
    float GetGravityRatio() const { return m_fGravityRatio; }
    void SetGravityRatio(float r) { m_fGravityRatio = r; }
    void SetSpinSpeed(float s) { m_fSpinSpeed = s; }
    float GetSpinSpeed() const { return m_fSpinSpeed; }
    ParticleCallback GetUpdateCallback() const { return m_pUpdate; }
    ParticleCallback GetDeathCallback() const { return m_pDeath; }
    int GetCustomRecordSize() const { return m_Custom.RecordSize(); }
    Object* GetOwner() const { return m_pOwner; }

    int LimitParticles() { return 0; }
    int GetAllocatedMemoryUsage() const;
    static bool FrameRateLessThan(float a, float b) { return b < a; }
    static bool FrameRateGreaterThan(float a, float b) { return a < b; }

    // The wind displacement of the current frame, as the last update set it.
    static VECTOR3D vWindMove;

protected:
    // Kills the particle at index i of a walk: death callback, texture, both stores.
    void KillParticle(int index);

    Texture* m_pCachedTexture;
    ParticleChunkArray m_Particles;
    ParticleChunkArray m_Custom;
    float m_fGrowth;
    float m_fWindDrag;
    float m_fYScale;
    float m_fFadeTime;
    float m_fInvFadeTime;
    float m_fFadeInTime;
    float m_fInvFadeInTime;
    float m_fGravityRatio;
    float m_fSpinSpeed;
    ParticleCallback m_pUpdate;
    ParticleCallback m_pDeath;
    Object* m_pOwner;
    VECTOR3D m_vOwnerPosition;
};

// Writes alpha a (0 to 255) into the colour's alpha byte at half scale: 127 becomes 128.
void WriteParticleAlpha(PackedColor& colour, float a);

// Blended particles never write depth.
constexpr ERenderStates kParticleStates = RS_BLEND & ~RS_ZWRITE;

extern ParticleManager g_Particles;
