#include "Engine/Particle/ParticleManager.h"

#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/Core/SimEnv.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Land/EngineSceneGraph.h"
#include "Engine/Render/Display.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Texture/Texture.h"
#include "Engine/Texture/TextureDataBase.h"
#include "Engine/World/Object.h"

ParticleManager g_Particles;
VECTOR3D ParticleManager::vWindMove;

// ---- The chunked store -------------------------------------------------------------------------

void* ParticleChunkArray::Insert() {
    if (m_iRecordSize == 0) return nullptr;
    if (m_iUsedInLast >= kChunkRecords) {
        ++m_iLastChunk;
        if (m_iLastChunk >= m_iChunkCount) {
            if (m_iChunkCount == m_iListCapacity) {
                const int capacity = m_iListCapacity + 16;
                unsigned char** list = new unsigned char*[static_cast<size_t>(capacity)];
                for (int i = 0; i < m_iChunkCount; ++i) list[i] = m_ppChunks[i];
                delete[] m_ppChunks;
                m_ppChunks = list;
                m_iListCapacity = capacity;
            }
            m_ppChunks[m_iChunkCount++] =
                new unsigned char[static_cast<size_t>(kChunkRecords) * static_cast<size_t>(m_iRecordSize)];
        }
        m_iUsedInLast = 0;
    }
    ++m_iUsedInLast;
    return Get(m_iCount++);
}

void ParticleChunkArray::Remove(int index) {
    if (index < 0 || index >= m_iCount) return;
    --m_iUsedInLast;
    --m_iCount;
    if (index < m_iCount) std::memcpy(Get(index), Get(m_iCount), static_cast<size_t>(m_iRecordSize));
    // The record moved into the walk's current place is visited next.
    if (m_bIterating && index == m_iIterate) --m_iIterate;
    if (m_iUsedInLast == 0) {
        m_iUsedInLast = kChunkRecords;
        --m_iLastChunk;
        // Keep one spare chunk: free the one beyond the emptied chunk.
        if (m_iChunkCount > m_iLastChunk + 2) {
            delete[] m_ppChunks[--m_iChunkCount];
            m_ppChunks[m_iChunkCount] = nullptr;
        }
    }
    if (m_iCount == 0) {
        m_iLastChunk = -1;
        m_iUsedInLast = 0x7FFFFFFF;
    }
}

void ParticleChunkArray::Free() {
    for (int i = 0; i < m_iChunkCount; ++i) delete[] m_ppChunks[i];
    delete[] m_ppChunks;
    m_ppChunks = nullptr;
    m_iListCapacity = 0;
    m_iChunkCount = 0;
    m_iLastChunk = -1;
    m_iUsedInLast = 0x7FFFFFFF;
    m_iCount = 0;
    m_iIterate = -1;
    m_bIterating = false;
}

void* ParticleChunkArray::IterateFirst() {
    m_iIterate = 0;
    m_bIterating = m_iCount > 0;
    return m_bIterating ? Get(0) : nullptr;
}

void* ParticleChunkArray::IterateNext() {
    if (!m_bIterating) return nullptr;
    if (++m_iIterate >= m_iCount) {
        IterateEnd();
        return nullptr;
    }
    return Get(m_iIterate);
}

// ---- Particles ---------------------------------------------------------------------------------

void Particle::Destroy() {
    if (texture) texture->Release(0);
    texture = nullptr;
}

void WriteParticleAlpha(PackedColor& colour, float a) {
    int half = static_cast<int>(a) >> 1;
    if (half == 127) half = 128;
    colour.a = static_cast<unsigned char>(half & 0xFF);
}

// ---- The manager -------------------------------------------------------------------------------

ParticleManager::ParticleManager()
    : m_pCachedTexture(nullptr),
      m_Particles(static_cast<int>(sizeof(Particle))),
      m_Custom(1),
      m_fGrowth(0.0f),
      m_fWindDrag(0.0f),
      m_fYScale(1.0f),
      m_fFadeTime(1.0f),
      m_fInvFadeTime(1.0f),
      m_fFadeInTime(0.0f),
      m_fInvFadeInTime(999999.0f),
      m_fGravityRatio(1.0f),
      m_fSpinSpeed(0.0f),
      m_pUpdate(nullptr),
      m_pDeath(nullptr),
      m_pOwner(nullptr) {}

ParticleManager::~ParticleManager() {
    DestroyParticles();
    RemoveCallbacks();
    ReleaseCachedTexture();
    m_Particles.Free();
    m_Custom.Free();
}

void ParticleManager::Reset() {
    ServiceTrace::Record("ParticleManager::Reset");
    DestroyParticles();
    RemoveCallbacks();
    ReleaseCachedTexture();
    m_Particles.Free();
    m_Custom.Free();
}

void ParticleManager::SetFadeTime(float t) {
    m_fFadeTime = t > 0.0f ? t : 0.0f;
    m_fInvFadeTime = t > 0.0f ? 1.0f / t : 999999.0f;
}

void ParticleManager::SetFadeInTime(float t) {
    m_fFadeInTime = t > 0.0f ? t : 0.0f;
    m_fInvFadeInTime = t > 0.0f ? 1.0f / t : 999999.0f;
}

bool ParticleManager::Create(const VECTOR3D& position, const VECTOR3D& velocity, DataUnitID texture,
                             PackedColor colour, float size, float life, unsigned int flags,
                             ParticleCustomData** custom) {
    if (custom) *custom = nullptr;
    if (m_pOwner) g_SceneGraph.GeometryModified(m_pOwner);
    if (m_Particles.Count() >= kMaxParticles) return false;
    Particle* p = static_cast<Particle*>(m_Particles.Insert());
    p->flags = flags;
    p->position = position;
    p->velocity = velocity;
    p->texture = nullptr;
    p->colour = colour;
    p->colour.a = 0x80;
    p->size = size;
    p->timer = life;
    p->age = 0.0f;
    if (SetParticleTexture(p, texture) != 0) {
        m_Particles.Remove(m_Particles.Count() - 1);
        return false;
    }
    // Custom records stay index-aligned with the particles whenever either callback may read them.
    if (m_pUpdate || m_pDeath) {
        void* record = m_Custom.Insert();
        if (record) std::memset(record, 0, static_cast<size_t>(m_Custom.RecordSize()));
        if (custom) *custom = static_cast<ParticleCustomData*>(record);
    }
    return true;
}

int ParticleManager::SetParticleTexture(Particle* particle, DataUnitID id) {
    if (id == 0) return 1;
    if (particle->texture) {
        if (particle->texture->GetID() == id) return 0;
        particle->texture->Release(0);
        particle->texture = nullptr;
    }
    if (m_pCachedTexture && m_pCachedTexture->GetID() == id) {
        particle->texture = m_pCachedTexture;
        m_pCachedTexture->AddReference();
        return 0;
    }
    Texture* t = g_pTexturedb ? g_pTexturedb->GetTextureFromId(id) : nullptr;
    if (!t) return 1;
    if (t->IsInvalid()) {
        t->Release(0);
        return 1;
    }
    ReleaseCachedTexture();
    m_pCachedTexture = t;
    t->AddReference();
    particle->texture = t;
    return 0;
}

bool ParticleManager::SetCallbacks(int recordSize, ParticleCallback update, ParticleCallback death) {
    if (IsGlobalSystem()) return false;
    // Records made now would not line up with the particles already held.
    if (m_Particles.Count() > 0) return false;
    m_pUpdate = update;
    m_pDeath = death;
    m_Custom.Free();
    m_Custom.SetRecordSize(recordSize);
    return true;
}

void ParticleManager::RemoveCallbacks() {
    m_pUpdate = nullptr;
    m_pDeath = nullptr;
    m_Custom.Free();
}

void ParticleManager::ReleaseCachedTexture() {
    if (m_pCachedTexture) m_pCachedTexture->Release(0);
    m_pCachedTexture = nullptr;
}

int ParticleManager::GetAllocatedMemoryUsage() const {
    return m_Particles.ChunkCount() * ParticleChunkArray::kChunkRecords * m_Particles.RecordSize() +
           m_Custom.ChunkCount() * ParticleChunkArray::kChunkRecords * m_Custom.RecordSize();
}

bool ParticleManager::UpdateParticle(Particle* p) {
    const SimEnv env = SimEnv::Get();
    const float dt = env.step;
    if (!(p->flags & kParticleStill)) {
        if (p->flags & kParticleGravity) p->velocity.y -= env.gravity * dt * m_fGravityRatio;
        p->position += p->velocity * dt;
        if (p->flags & kParticleWind) p->position += vWindMove;
    }
    p->size += m_fGrowth * dt;
    if (p->size < 0.0f) p->size = 0.0f;
    float a = 255.0f;
    if (p->flags & kParticleFadingIn) {
        p->age += dt;
        a = p->age * m_fInvFadeInTime * 255.0f;
        if (a >= 250.0f) {
            a = 255.0f;
            p->flags &= ~kParticleFadingIn;
        }
        WriteParticleAlpha(p->colour, a);
    } else if (p->flags & kParticleHasLife) {
        p->timer -= dt;
        p->age += dt;
        if (p->timer <= 0.0f) {
            if (p->flags & kParticleDieAtLifeEnd) return true;
            p->timer = m_fFadeTime;
            p->flags = (p->flags & ~kParticleHasLife) | kParticleFadingOut;
        }
    } else if (p->flags & kParticleFadingOut) {
        p->timer -= dt;
        p->age += dt;
        a = p->timer * m_fInvFadeTime * 255.0f;
        if (a <= 5.0f) return true;
        WriteParticleAlpha(p->colour, a);
    }
    if (m_pOwner && !(p->flags & kParticleOwnAlpha))
        WriteParticleAlpha(p->colour, a * m_pOwner->GetAlphaModulate());
    return false;
}

void ParticleManager::KillParticle(int index) {
    Particle* p = GetParticle(index);
    if (m_pDeath && index < m_Custom.Count()) {
        ParticleCustomData* record = GetCustom(index);
        (record->*m_pDeath)(*p, m_pOwner);
    }
    if (index < m_Custom.Count()) m_Custom.Remove(index);
    p->Destroy();
    m_Particles.Remove(index);
}

int ParticleManager::UpdateParticles(const Frame& view, const Frame& objectFrame, bool updateOnly) {
    if (IsGlobalSystem())
        ServiceTrace::Record(updateOnly ? "ParticleManager::UpdateParticles noDraw"
                                        : "ParticleManager::UpdateParticles draw");
    if (m_Particles.Count() == 0) {
        m_Particles.Free();
        return 0;
    }
    SimpleFrame drawing;
    float farLimit = 0.0f;
    if (!updateOnly) {
        drawing.SetMultiple(view, objectFrame);
        const float nx = g_pDisplay ? g_pDisplay->GetNZXView() : 1.0f;
        const float ny = g_pDisplay ? g_pDisplay->GetNZYView() : 1.0f;
        for (int j = 0; j < 3; ++j) {
            drawing.m[0][j] *= nx;
            drawing.m[1][j] *= ny;
        }
        drawing.position.x *= nx;
        drawing.position.y *= ny;
        farLimit = g_GameState.GetViewDepth() * 2048.0f * 0.9f;
    }
    const RenderState state(kParticleStates);
    if (g_pRender) {
        g_pRender->EnableAlphaHolding(false);
        g_pRender->SetRenderState(state);
    }
    const SimEnv env = SimEnv::Get();
    vWindMove = env.windDirection * env.windIntensity * env.step * m_fWindDrag;
    if (env.paused) return 0;
    const bool guardBand = !g_pRender || (g_pRender->GetRenderCaps() & 0x10000) == 0;
    for (Particle* p = Iterate_GetFirstParticle(); p; p = Iterate_GetNextParticle()) {
        if (UpdateParticle(p)) {
            p->Destroy();
            m_Particles.Remove(m_Particles.IterateIndex());
        } else if (!updateOnly) {
            p->Render(drawing, farLimit, m_fYScale, true, guardBand, state, m_fSpinSpeed);
        }
    }
    Iterate_End();
    return 0;
}

void ParticleManager::DestroyParticles() {
    const int n = m_Particles.Count();
    for (int i = 0; i < n; ++i) {
        Particle* p = GetParticle(i);
        if (m_pDeath && i < m_Custom.Count()) (GetCustom(i)->*m_pDeath)(*p, m_pOwner);
        p->Destroy();
    }
    m_Particles.Free();
    m_Custom.Free();
    ReleaseCachedTexture();
}
