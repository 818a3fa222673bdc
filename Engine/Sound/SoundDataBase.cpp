#include "Engine/Sound/SoundDataBase.h"

#include <cstring>

#include "ConsoleSdk/Kernel.h"
#include "Engine/Core/EngineClock.h"
#include "Engine/Core/EngineSettings.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Render/Display.h"
#include "Engine/Sound/PS2SoundSystem.h"
#include "Engine/Sound/Sound.h"
#include "Engine/Sound/SoundSystem.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"

TLCriticalSection g_csStreamCountAccess;

namespace {

int32_t s_iPendingStreams = 0;
// The engine's millisecond clock, which tests replace.
uint32_t Now() { return ReadMillisecondClock(); }

unsigned int Chain(uint32_t handle) { return (handle * 89u) % SoundDataBase::kHandleChains; }

}  // namespace

uint8_t SoundDataBase::m_rgDebugMem[576];

SoundDataBase g_Sounddb;
SoundDataBase* g_pSounddb = &g_Sounddb;

SoundDataBase::SoundDataBase(unsigned int memoryLimit) : DataCache(memoryLimit, eDataTypeSound) {
    SoundBufferPS2::Install();
    InitMembers();
}

void SoundDataBase::InitMembers() {
    m_iVoiceDisplayMode = 3;
    m_iDisplayMode = 0;
    m_iShowMemoryMap = 0;
    m_uViewAddress = 0;
    m_iTraceRegisters = 0;
    m_iTraceVoice = 47;
    m_Playing.Clear();
    for (Sound*& chain : m_apHandleChains) chain = nullptr;
    m_Limited.Clear();
    m_bStereo = 0;
    m_fMasterVolume = 1.0f;
    m_dwLastHandle = kFirstLastHandle;
    m_iAudible = m_iAudible3D = 0;
    m_bPaused = m_bLoadingMode = 0;
    m_pSoundSystem = nullptr;
    for (int c = -1; c < kNumSoundCats; ++c) {
        SoundCatProperties& p = Cat(c);
        p.list.Clear();
        p.attenuation = p.target = p.rate = 0.0f;
        p.outgoing = nullptr;
        if (c < 0) {
            p.together = 1;
            p.volume = 0.0f;
            p.fadeOut = 100.0f;
            p.fadeIn = 0.0f;
        } else {
            p.together = rgSoundCat[c].together;
            p.volume = 1.0f;
            p.fadeOut = rgSoundCat[c].fadeOut;
            p.fadeIn = rgSoundCat[c].fadeIn;
        }
    }
    m_dwSoundTimer = 0;
    m_dwLastClock = 0;
    m_bTimerLocked = 0;
}

SoundDataBase::~SoundDataBase() { Empty(); }

void SoundDataBase::Reset() {
    ServiceTrace::Record("SoundDataBase::Reset");
    Empty();
}

void SoundDataBase::Empty() {
    for (int i = m_Playing.Count() - 1; i >= 0; --i)
        if (i < m_Playing.Count()) StopSound(m_Playing[i], i);
    FlushAll(true);
    if (m_pSoundSystem) {
        if (g_pSoundSystem == m_pSoundSystem) g_pSoundSystem = nullptr;
        delete m_pSoundSystem;
    }
    InitMembers();
}

int SoundDataBase::Initialize(bool arg) {
    if ((g_Settings.sound.dwWord & 8u) || (g_pDisplay && g_pDisplay->IsTextConsole())) return -5;
    g_pSoundSystem = SoundSystem::Create();
    if (!g_pSoundSystem) return 0;
    const int result = g_pSoundSystem->Initialize(arg);
    if (result == 0) {
        m_fMasterVolume = g_pSoundSystem->GetVolume();
    } else {
        delete g_pSoundSystem;
        g_pSoundSystem = nullptr;
    }
    m_pSoundSystem = g_pSoundSystem;
    m_dwLastClock = Now();
    return result;
}

bool SoundDataBase::HasBeenInitialized() const { return m_pSoundSystem && m_pSoundSystem->IsActive(); }

void SoundDataBase::EnableSoundSystem(bool enable) {
    if (m_pSoundSystem) m_pSoundSystem->Enable(enable);
}

void SoundDataBase::FlushAll(bool force) {
    DataCache::FlushAll(force, 0);
    g_SubtitleHeap.FreeIfUnused();
}

void SoundDataBase::WaitForPending() {
    DataCache::WaitForPending();
    while (s_iPendingStreams > 0) sdk::KernelYield();
}

// ---- Master mix ----

float SoundDataBase::MixedVolume(int cat, float entryVolume) const {
    const SoundCatProperties& c = m_aCats[cat + 1];
    return c.volume * (1.0f - m_aCats[0].attenuation) * (1.0f - c.attenuation) * entryVolume;
}

void SoundDataBase::SetMasterVolume(SOUNDCAT cat, float volume) {
    if (!HasBeenInitialized()) return;
    if (cat == eSoundCatMaster) {
        m_fMasterVolume = volume;
        m_pSoundSystem->SetVolume(volume);
        return;
    }
    if (!IsSoundCat(cat)) return;
    SoundCatProperties& c = Cat(cat);
    c.volume = volume;
    for (SoundCatEntry& e : c.list) e.sound->SetVolume(MixedVolume(cat, e.volume));
}

float SoundDataBase::GetMasterVolume(SOUNDCAT cat) {
    return cat >= -1 && cat < kNumSoundCats ? Cat(cat).volume : 0.0f;
}

void SoundDataBase::SetMasterAttenuation(SOUNDCAT cat, float attenuation, float time) {
    if (cat < -1 || cat >= kNumSoundCats) return;
    SoundCatProperties& c = Cat(cat);
    c.target = attenuation;
    if (time == 0.0f) {
        c.rate = 0.0f;
        c.attenuation = attenuation;
        if (cat == eSoundCatMaster)
            for (int k = 0; k < kNumSoundCats; ++k) SetMasterVolume(static_cast<SOUNDCAT>(k), Cat(k).volume);
        else
            SetMasterVolume(cat, c.volume);
    } else {
        c.rate = (attenuation - c.attenuation) / time;
    }
}

float SoundDataBase::GetMasterAttenuation(SOUNDCAT cat) {
    if (cat < -1 || cat >= kNumSoundCats) return 0.0f;
    const SoundCatProperties& c = Cat(cat);
    return c.rate == 0.0f ? c.attenuation : c.target;
}

void SoundDataBase::RestoreMasterVolume() {
    if (HasBeenInitialized()) m_pSoundSystem->SetVolume(m_fMasterVolume);
}

void SoundDataBase::RestoreOriginalMasterVolume() {
    if (m_pSoundSystem) m_pSoundSystem->RestoreOriginalMasterVolume();
}

void SoundDataBase::RunRamp(SoundCatProperties& c, float dt) {
    if (c.rate == 0.0f) return;
    c.attenuation += c.rate * dt;
    if ((c.rate < 0.0f && c.attenuation <= c.target) || (c.rate > 0.0f && c.attenuation >= c.target)) {
        c.attenuation = c.target;
        c.rate = 0.0f;
    }
}

// ---- Categories ----

void SoundDataBase::SetAutoFadeTimes(SOUNDCAT cat, float fadeIn, float fadeOut) {
    if (cat < -1 || cat >= kNumSoundCats) return;
    Cat(cat).fadeIn = fadeIn;
    Cat(cat).fadeOut = fadeOut;
}

void SoundDataBase::ProtectFromFadeout(SOUNDCAT cat) {
    if (!IsSoundCat(cat)) return;
    RestoreFromProtect(cat, false);
    SoundCatProperties& c = Cat(cat);
    for (int i = 1; i < c.list.Count(); ++i) c.list[i].sound->AllowAttenuationKill();
    if (c.list.IsEmpty()) return;
    for (SoundCatEntry& e : Cat(eSoundCatMaster).list) e.pendingProtection |= 1u << cat;
    if (c.list[0].sound->GetFadeState() != Sound::kFadeOut) c.list[0].sound->DisallowAttenuationKill();
}

void SoundDataBase::RestoreFromProtect(SOUNDCAT cat, bool restart) {
    if (!IsSoundCat(cat)) return;
    SoundCatProperties& c = Cat(cat);
    int found = -1;
    for (int i = 0; i < c.list.Count(); ++i)
        if (!c.list[i].sound->FAttenuationCanKill()) {
            found = i;
            break;
        }
    if (found < 0) {
        if (restart && !c.list.IsEmpty()) {
            c.outgoing = nullptr;
            c.list[0].sound->FadeOut(c.fadeOut);
        }
    } else {
        Sound* s = c.list[found].sound;
        s->AllowAttenuationKill();
        if (found > 0) {
            const SoundCatEntry e = c.list[found];
            for (int i = found; i > 0; --i) c.list[i] = c.list[i - 1];
            c.list[0] = e;
        }
        if (s->GetAttenuation() != 0.0f) s->FadeIn(c.fadeIn, false);
        if (found > 0 && restart && c.list.Count() >= 2 && !c.outgoing) {
            c.outgoing = c.list[1].sound;
            c.outgoing->FadeOut(c.fadeOut);
        }
    }
    for (SoundCatEntry& e : Cat(eSoundCatMaster).list) e.pendingProtection &= ~(1u << cat);
}

void SoundDataBase::Unprotect(SOUNDCAT cat) {
    if (!IsSoundCat(cat)) return;
    for (SoundCatEntry& e : Cat(cat).list)
        if (!e.sound->FAttenuationCanKill()) {
            e.sound->AllowAttenuationKill();
            return;
        }
}

bool SoundDataBase::IsTopSoundLooping(SOUNDCAT cat) {
    if (!IsSoundCat(cat)) return false;
    const SoundCatProperties& c = Cat(cat);
    return !c.list.IsEmpty() && c.list[0].sound->IsLooping();
}

void SoundDataBase::StopAllSounds(SOUNDCAT cat, float time) {
    if (!IsSoundCat(cat)) return;
    SoundCatProperties& c = Cat(cat);
    if (time == 0.0f) {
        while (!c.list.IsEmpty()) StopSound(c.list.Last().sound, -1);
        return;
    }
    for (SoundCatEntry& e : c.list)
        if (e.sound->FAttenuationCanKill()) e.sound->FadeOut(time);
}

// ---- Timer, pause, listener ----

void SoundDataBase::PauseAll() {
    ServiceTrace::Record("SoundDataBase::PauseAll");
    if (!HasBeenInitialized()) return;
    for (Sound* s : m_Playing) s->Pause();
    LockSoundTimer();
    m_pSoundSystem->CommitSettings();
    m_bPaused = 1;
}

void SoundDataBase::ResumeAll() {
    ServiceTrace::Record("SoundDataBase::ResumeAll");
    if (!HasBeenInitialized()) return;
    for (int i = 0; i < m_Playing.Count(); ++i)
        if (m_Playing[i]->IsPaused()) m_Playing[i]->Play(0);
    m_bPaused = 0;
    UnlockSoundTimer();
}

void SoundDataBase::SetListenerObject(Object* object) {
    if (m_pSoundSystem) m_pSoundSystem->SetListenerObject(object);
}

Object* SoundDataBase::GetListenerObject() {
    return m_pSoundSystem ? m_pSoundSystem->GetListenerObject() : nullptr;
}

bool SoundDataBase::Effect_IsEnabled() const { return m_pSoundSystem && m_pSoundSystem->HasEffects(); }
void SoundDataBase::Effect_SetEnvironment(unsigned int e) {
    if (m_pSoundSystem) m_pSoundSystem->Effect_SetEnvironment(e);
}
void SoundDataBase::Effect_SetVolume(float v) {
    if (m_pSoundSystem) m_pSoundSystem->Effect_SetVolume(v);
}
void SoundDataBase::Effect_SetDecayTime(float t) {
    if (m_pSoundSystem) m_pSoundSystem->Effect_SetDecayTime(t);
}
void SoundDataBase::Effect_SetDamping(float d) {
    if (m_pSoundSystem) m_pSoundSystem->Effect_SetDamping(d);
}
unsigned int SoundDataBase::Effect_GetEnvironment() {
    return m_pSoundSystem ? m_pSoundSystem->Effect_GetEnvironment() : 0;
}
float SoundDataBase::Effect_GetVolume() { return m_pSoundSystem ? m_pSoundSystem->Effect_GetVolume() : 0.0f; }
float SoundDataBase::Effect_GetDecayTime() {
    return m_pSoundSystem ? m_pSoundSystem->Effect_GetDecayTime() : 0.0f;
}
float SoundDataBase::Effect_GetDamping() {
    return m_pSoundSystem ? m_pSoundSystem->Effect_GetDamping() : 0.0f;
}
bool SoundDataBase::Effect_GetState(SoundEffectState* s) {
    return m_pSoundSystem && m_pSoundSystem->Effect_GetState(s) != 0;
}
bool SoundDataBase::Effect_SetState(SoundEffectState* s) {
    return m_pSoundSystem && m_pSoundSystem->Effect_SetState(s) != 0;
}
bool SoundDataBase::Effect_StoreCurrentState() {
    return m_pSoundSystem && m_pSoundSystem->Effect_StoreCurrentState() != 0;
}
bool SoundDataBase::Effect_RestoreLastState() {
    return m_pSoundSystem && m_pSoundSystem->Effect_RestoreLastState() != 0;
}

// ---- Buffers ----

SoundBuffer* SoundDataBase::GetSoundBufferFromId(DataUnitID id) {
    DataUnitRetrievalInfo info{id, eDataTypeSound, 1, 0};
    auto* b = static_cast<SoundBuffer*>(GetByID(info));
    if (!b)
        g_Debug.GetOutput()->Debug("ERROR! Sound ID #%04x does not exist !!! You might crash now...",
                                   static_cast<unsigned int>(id));
    return b;
}

SoundBuffer* SoundDataBase::CreateUniqueSoundBuffer(unsigned int size, int channels,
                                                    unsigned int samplesPerSecond, unsigned int flags,
                                                    SOUNDCAT category) {
    auto* b = static_cast<SoundBuffer*>(CreateUniqueDataUnit(eDataTypeSound));
    if (!b) return nullptr;
    if (b->Create(size, channels, samplesPerSecond, flags, category) != 0) {
        // Invalid, the cache no longer waits for it.
        b->Invalidate();
        b->Release(0);
        return nullptr;
    }
    b->Validate();
    return b;
}

unsigned int SoundDataBase::GetMemoryUsage() const {
    unsigned int total = 0;
    int bucket = 0;
    for (DataUnit* u = GetNextHashBucket(bucket); u; u = GetNextHashBucket(bucket))
        for (; u; u = u->GetNextHash()) total += u->GetMemoryUsage();
    total += static_cast<unsigned int>(m_Playing.Count()) * static_cast<unsigned int>(sizeof(SoundPS2));
    total += static_cast<unsigned int>(m_Playing.Capacity()) * static_cast<unsigned int>(sizeof(Sound*));
    return total + static_cast<unsigned int>(sizeof(SoundDataBase));
}

void SoundDataBase::StreamRequested(int n) {
    g_csStreamCountAccess.Enter();
    s_iPendingStreams += n;
    g_csStreamCountAccess.Leave();
}

void SoundDataBase::StreamArrived() {
    g_csStreamCountAccess.Enter();
    --s_iPendingStreams;
    g_csStreamCountAccess.Leave();
}

int SoundDataBase::NumPendingStreams() { return s_iPendingStreams; }

template <class T, class F>
T SoundDataBase::BufferQuery(DataUnitID id, T fallback, const char* what, F read) {
    if (!HasBeenInitialized()) return fallback;
    SoundBuffer* b = GetSoundBufferFromId(id);
    if (!b) return fallback;
    if (b->IsInvalid()) {
        b->Release(0);
        return fallback;
    }
    if (b->IsPending()) {
        while (b->IsPending()) sdk::KernelYield();
        g_Debug.GetOutput()->Debug("WARNING! Stall on sound '%s' while getting %s!\n", b->GetName(), what);
    }
    T value = fallback;
    if (b->IsValid()) value = read(b);
    b->Release(0);
    return value;
}

float SoundDataBase::Sound_GetDropOff(DataUnitID id) {
    return BufferQuery(id, 0.0f, "DROP-OFF", [](SoundBuffer* b) { return b->GetDropOffMax(); });
}

float SoundDataBase::Sound_GetLength(DataUnitID id) {
    return BufferQuery(id, 0.0f, "LENGTH", [](SoundBuffer* b) { return b->GetLength(); });
}

int SoundDataBase::Sound_GetPriority(DataUnitID id) {
    return BufferQuery(id, 0, "PRIORITY", [](SoundBuffer* b) { return b->GetPlayPriority(); });
}

bool SoundDataBase::Sound_GetSubtitle(DataUnitID id, char* text, unsigned int size) {
    if (!HasBeenInitialized() || size == 0) return false;
    unsigned int copied = 0;
    const bool valid = BufferQuery(id, false, "SUBTITLE", [&](SoundBuffer* b) {
        const unsigned int n = b->GetSubtitleLength() < size - 1 ? b->GetSubtitleLength() : size - 1;
        if (n) std::memcpy(text, b->GetSubtitleText(), n);
        copied = n;
        return true;
    });
    text[copied] = 0;
    return valid;
}

bool SoundDataBase::Sound_GetAmplitudeData(DataUnitID id, DAAmplitudeData& data, unsigned int& rate,
                                           int& blockLength) {
    return BufferQuery(id, false, "AMPLITUDE DATA",
                       [&](SoundBuffer* b) { return b->GetAmplitudeData(data, rate, blockLength); });
}

float SoundDataBase::Sound_GetDefaultVolume(DataUnitID id) {
    if (!HasBeenInitialized()) return Sound::kUnsetVolume;
    SoundBuffer* b = GetSoundBufferFromId(id);
    if (!b) return Sound::kUnsetVolume;
    const float volume = b->IsValid() ? b->GetDefaultVolume() : Sound::kUnsetVolume;
    b->Release(0);
    return volume;
}

void SoundDataBase::DumpStatusAllSounds() {
    if (m_pSoundSystem) static_cast<SoundSystemPS2*>(m_pSoundSystem)->DebugOutputHeap();
}

// ---- Handles ----

Sound* SoundDataBase::GetSound(int handle) const {
    if (handle == 0) return nullptr;
    for (Sound* s = m_apHandleChains[Chain(static_cast<uint32_t>(handle))]; s; s = s->GetNextHash())
        if (s->GetID() == handle) return s;
    return nullptr;
}

void SoundDataBase::LinkHandle(Sound* sound) {
    Sound*& head = m_apHandleChains[Chain(static_cast<uint32_t>(sound->GetID()))];
    sound->GetNextHash() = head;
    head = sound;
}

void SoundDataBase::UnlinkHandle(Sound* sound) {
    Sound** link = &m_apHandleChains[Chain(static_cast<uint32_t>(sound->GetID()))];
    while (*link && *link != sound) link = &(*link)->GetNextHash();
    if (*link) *link = sound->GetNextHash();
    sound->GetNextHash() = nullptr;
}

SoundCatEntry* SoundDataBase::FindEntry(Sound* sound, int* cat, int* index) {
    const int c = IsSoundCat(sound->GetCategory()) ? sound->GetCategory() : eSoundCatMaster;
    SoundCatProperties& p = Cat(c);
    for (int i = 0; i < p.list.Count(); ++i)
        if (p.list[i].sound == sound) {
            if (cat) *cat = c;
            if (index) *index = i;
            return &p.list[i];
        }
    return nullptr;
}

// ---- Playing ----

int SoundDataBase::Play(DataUnitID id, const VECTOR3D& position, unsigned int flags, float fadeIn) {
    ServiceTrace::Record("SoundDataBase::Play", static_cast<int>(id));
    if (!HasBeenInitialized() || id == 0) return 0;
    if (m_bLoadingMode) {
        g_Debug.GetOutput()->Error("Error : Object tried to play sound while game is loading !");
        return 0;
    }
    if (!(flags & (Sound::kPlay2D | Sound::kPlayAtListener))) {
        VECTOR3D v = position;
        m_pSoundSystem->GetVectorToListener(v);
        if (v.Mag2() > g_GameState.GetViewDepthWU2()) return 0;
    }
    const int handle = static_cast<int>(++m_dwLastHandle);
    Sound* s = SoundSystem::CreateSound(handle, id);
    if (!s) return 0;
    Cat(eSoundCatMaster).list.Add(SoundCatEntry{s, 0, 0, Sound::kUnsetVolume});
    m_Playing.Add(s);
    LinkHandle(s);
    if (fadeIn > 0.0f) s->FadeIn(fadeIn, true);
    s->SetPosition(position);
    s->Play(flags);
    if (m_bPaused) s->Pause();
    return handle;
}

int SoundDataBase::Play(DataUnitID id, Object* object, unsigned int flags, float fadeIn) {
    if (!object) return 0;
    const int handle = Play(id, object->GetPosition(), flags, fadeIn);
    if (handle) PSound_SetTrackObject(handle, object);
    return handle;
}

int SoundDataBase::PlayLimited(DataUnitID id, const VECTOR3D& position, int limitId, int maxCount,
                               unsigned int flags, float fadeIn) {
    if (GetNumLimitedSounds(limitId) >= maxCount) return 0;
    const int handle = Play(id, position, flags, fadeIn);
    if (handle) AddLimitedSound(limitId, handle);
    return handle;
}

int SoundDataBase::PlayLimited(DataUnitID id, Object* object, int limitId, int maxCount, unsigned int flags,
                               float fadeIn) {
    if (GetNumLimitedSounds(limitId) >= maxCount) return 0;
    const int handle = Play(id, object, flags, fadeIn);
    if (handle) AddLimitedSound(limitId, handle);
    return handle;
}

int SoundDataBase::GetNumLimitedSounds(int limitId) {
    for (int l = m_Limited.Count() - 1; l >= 0; --l) {
        if (m_Limited[l].limitId != limitId) continue;
        DynamicArrayND<int32_t, 2>& handles = m_Limited[l].handles;
        int count = 0;
        for (int i = handles.Count() - 1; i >= 0; --i) {
            if (!PSound_IsPlaying(handles[i]))
                handles.Remove(i);
            else
                ++count;
        }
        return count;
    }
    return 0;
}

int SoundDataBase::AddLimitedSound(int limitId, int handle) {
    for (int l = m_Limited.Count() - 1; l >= 0; --l)
        if (m_Limited[l].limitId == limitId) {
            m_Limited[l].handles.Add(handle);
            return 0;
        }
    LimitedSoundList list;
    list.limitId = limitId;
    list.handles.Add(handle);
    m_Limited.Add(list);
    return -6;
}

bool SoundDataBase::FCanPlayNow(Sound* sound, SOUNDCAT cat) {
    if (!IsSoundCat(cat)) {
        g_Debug.GetOutput()->Error("Sound %s has Invalid Category (%d) !!!\n", sound->GetName(),
                                   static_cast<int>(cat));
        return false;
    }
    const SoundCatProperties& c = Cat(cat);
    if (c.together) return true;
    return c.list.IsEmpty() || c.list[0].sound == sound;
}

int SoundDataBase::Update() {
    ServiceTrace::Record("SoundDataBase::Update");
    if (!HasBeenInitialized()) return -1;
    const uint32_t now = Now();
    if (!m_bTimerLocked)
        m_dwSoundTimer += now >= m_dwLastClock ? now - m_dwLastClock : 0xFFFFFFFFu - m_dwLastClock + now;
    m_dwLastClock = now;
    if (m_bPaused) return 0;
    m_pSoundSystem->UpdateListener();
    m_iAudible = m_iAudible3D = 0;

    const float dt = g_GameState.GetTimeStep();
    SoundCatProperties& master = Cat(eSoundCatMaster);
    const bool masterChanged = master.rate != 0.0f;
    RunRamp(master, dt);
    for (int c = 0; c < kNumSoundCats; ++c) {
        SoundCatProperties& p = Cat(c);
        if (p.rate == 0.0f && !masterChanged) continue;
        RunRamp(p, dt);
        SetMasterVolume(static_cast<SOUNDCAT>(c), p.volume);
    }

    for (int i = 0; i < m_Playing.Count();) {
        Sound* s = m_Playing[i];
        UpdateCategory(s);
        if (s->IsPaused()) {
            ++i;
            continue;
        }
        if (s->Update() != 0) {
            StopSound(s, i);
            continue;  // the last sound has moved into this index
        }
        if (s->IsAudible()) {
            ++m_iAudible;
            if (s->Is3D()) ++m_iAudible3D;
        }
        ++i;
    }
    m_pSoundSystem->CommitSettings();
    return 0;
}

void SoundDataBase::UpdateCategory(Sound* sound) {
    const SOUNDCAT own = sound->GetCategory();
    if (!IsSoundCat(own)) {
        if (!sound->HasBuffer()) return;
        const SOUNDCAT cat = sound->GetCategoryFromBuffer();
        SoundCatProperties& waiting = Cat(eSoundCatMaster);
        int w = -1;
        for (int i = 0; i < waiting.list.Count(); ++i)
            if (waiting.list[i].sound == sound) {
                w = i;
                break;
            }
        if (w < 0) return;
        SoundCatEntry e = waiting.list[w];
        if (!IsSoundCat(cat)) return;  // an invalid category: FCanPlayNow keeps it blocked
        const bool takeOver = (e.pendingProtection >> cat) & 1u;
        e.priority = sound->GetPlayPriority();
        e.pendingProtection = 0;
        if (e.volume == Sound::kUnsetVolume) {
            if (SoundBuffer* b = GetSoundBufferFromId(sound->GetBufferID())) {
                e.volume = b->GetDefaultVolume();
                b->Release(0);
            }
        }
        SoundCatProperties& c = Cat(cat);
        sound->SetVolume(MixedVolume(cat, e.volume));
        waiting.list.Remove(w);
        int at = 0;
        while (at < c.list.Count() && c.list[at].priority > e.priority) ++at;
        c.list.Add(e);
        for (int i = c.list.Count() - 1; i > at; --i) c.list[i] = c.list[i - 1];
        c.list[at] = e;
        sound->SetCategory(cat);
        if (c.together) return;
        if (at != 0) {
            sound->FadeOut(0.0f);
            return;
        }
        if (takeOver) {
            bool any = false;
            for (SoundCatEntry& x : c.list) {
                any = any || !x.sound->FAttenuationCanKill();
                x.sound->AllowAttenuationKill();
            }
            if (any) sound->DisallowAttenuationKill();
        }
        if (c.list.Count() >= 2) {
            if (!c.outgoing) {
                c.outgoing = c.list[1].sound;
                c.outgoing->FadeOut(c.fadeOut);
            }
            return;
        }
        if (sound->IsBlocked()) {
            sound->Unblock();
            sound->Play(Sound::kPlayResume);
        }
        return;
    }
    SoundCatProperties& c = Cat(own);
    if (c.together) return;
    if (c.outgoing) {
        bool inList = false;
        for (const SoundCatEntry& x : c.list) inList = inList || x.sound == c.outgoing;
        if (inList && (c.outgoing->GetAttenuation() < 1.0f || c.outgoing->FAttenuationCanKill())) return;
        if (!c.list.IsEmpty() && c.list[0].sound == sound) {
            sound->Unblock();
            sound->FadeIn(c.fadeIn, true);
            sound->Play(Sound::kPlayResume);
            c.outgoing = nullptr;
            c.fadeIn = rgSoundCat[own].fadeIn;
            c.fadeOut = rgSoundCat[own].fadeOut;
        }
        return;
    }
    if (!c.list.IsEmpty() && c.list[0].sound == sound) return;
    if (sound->FAttenuationCanKill()) sound->FadeOut(0.0f);
}

int SoundDataBase::StopSound(Sound* sound, int index) {
    if (index < 0) index = m_Playing.Find(sound);
    if (index < 0 || index >= m_Playing.Count() || m_Playing[index] != sound) return -2;
    UnlinkHandle(sound);
    sound->Stop();
    int cat = eSoundCatMaster, at = -1;
    FindEntry(sound, &cat, &at);
    if (at >= 0) Cat(cat).list.Remove(at);
    delete sound;
    m_Playing.RemoveSwapLast(index);
    if (at == 0 && IsSoundCat(cat) && !Cat(cat).together)
        RestoreFromProtect(static_cast<SOUNDCAT>(cat), false);
    return 0;
}

void SoundDataBase::StopAll(bool force) {
    ServiceTrace::Record("SoundDataBase::StopAll");
    for (int i = m_Playing.Count() - 1; i >= 0; --i) {
        if (i >= m_Playing.Count()) continue;
        Sound* s = m_Playing[i];
        if (!force && s->IsUnique()) continue;
        StopSound(s, i);
    }
}

int SoundDataBase::PSound_Stop(int handle, float time) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    if (time <= 0.0f)
        StopSound(s, -1);
    else
        s->FadeOut(time);
    return 0;
}

int SoundDataBase::PSound_SetVolume(int handle, float volume) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    SoundCatEntry* e = FindEntry(s, nullptr, nullptr);
    if (!e) return -2;
    e->volume = volume;
    if (IsSoundCat(s->GetCategory())) {
        s->SetVolume(MixedVolume(s->GetCategory(), volume));
    } else if (s->GetBuffer() && IsSoundCat(s->GetCategoryFromBuffer())) {
        s->SetVolume(MixedVolume(s->GetCategoryFromBuffer(), volume));
    }
    return 0;
}

int SoundDataBase::PSound_SetAttenuation(int handle, float a) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    s->SetAttenuation(a);
    return 0;
}

int SoundDataBase::PSound_SetFrequency(int handle, float f) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    s->SetFrequency(f);
    return 0;
}

int SoundDataBase::PSound_SetNoteOffset(int handle, float semitones) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    s->SetNoteOffset(semitones);
    return 0;
}

int SoundDataBase::PSound_SetPosition(int handle, const VECTOR3D& p) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    s->SetPosition(p);
    return 0;
}

int SoundDataBase::PSound_SetTrackObject(int handle, Object* object) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    if (!s->Is3D()) return -8;
    s->SetTrackObject(object);
    return 0;
}

int SoundDataBase::PSound_SetPlayPosition(int handle, float seconds) {
    Sound* s = GetSound(handle);
    if (!s) return -2;
    s->SetPlayPosition(seconds);
    return 0;
}

float SoundDataBase::PSound_GetFrequency(int handle) {
    Sound* s = GetSound(handle);
    return s ? s->GetFrequency() : 0.0f;
}

float SoundDataBase::PSound_GetVolume(int handle) {
    Sound* s = GetSound(handle);
    if (!s) return 0.0f;
    const SoundCatEntry* e = FindEntry(s, nullptr, nullptr);
    return e ? e->volume : 0.0f;
}

float SoundDataBase::PSound_GetAttenuation(int handle) {
    Sound* s = GetSound(handle);
    return s ? s->GetAttenuation() : 0.0f;
}

VECTOR3D SoundDataBase::PSound_GetPosition(int handle) {
    Sound* s = GetSound(handle);
    return s ? s->GetPosition() : VECTOR3D();
}

Object* SoundDataBase::PSound_GetTrackObject(int handle) {
    Sound* s = GetSound(handle);
    return s ? s->GetTrackObject() : nullptr;
}

float SoundDataBase::PSound_GetLength(int handle) {
    const DataUnitID id = PSound_GetSoundID(handle);
    return id ? Sound_GetLength(id) : 0.0f;
}

int SoundDataBase::PSound_GetPriority(int handle) {
    const DataUnitID id = PSound_GetSoundID(handle);
    return id ? Sound_GetPriority(id) : -1;
}

float SoundDataBase::PSound_GetDropOff(int handle) {
    const DataUnitID id = PSound_GetSoundID(handle);
    return id ? Sound_GetDropOff(id) : 0.0f;
}

bool SoundDataBase::PSound_IsPlaying(int handle) { return GetSound(handle) != nullptr; }

bool SoundDataBase::PSound_IsAudible(int handle) {
    Sound* s = GetSound(handle);
    return s && s->IsAudible();
}

bool SoundDataBase::PSound_IsLoaded(int handle) {
    Sound* s = GetSound(handle);
    return s && IsSoundCat(s->GetCategory());
}

DataUnitID SoundDataBase::PSound_GetSoundID(int handle) {
    Sound* s = GetSound(handle);
    return s ? s->GetBufferID() : DataUnitID(0);
}

// ---- Save games ----

void SoundDataBase::SaveSoundCat(DataResource* r, SoundCatProperties& c) {
    bool outgoingSaved = false;
    if (c.outgoing && c.outgoing->IsLooping())
        for (const SoundCatEntry& e : c.list) outgoingSaved = outgoingSaved || e.sound == c.outgoing;
    r->Write(outgoingSaved ? static_cast<unsigned int>(c.outgoing->GetID()) : 0xFFFFFFFFu);
    r->Write(c.fadeOut);
    r->Write(c.fadeIn);
    int m = 0;
    for (const SoundCatEntry& e : c.list) m += e.sound->IsLooping() ? 1 : 0;
    r->Write(m);
    for (const SoundCatEntry& e : c.list) {
        if (!e.sound->IsLooping()) continue;
        r->Write(static_cast<unsigned int>(e.sound->GetID()));
        r->Write(static_cast<int>(e.priority));
        r->Write(e.volume);
    }
}

int SoundDataBase::SaveSounds(DataResource* r) {
    if (m_pSoundSystem)
        m_pSoundSystem->Save(r);
    else
        SoundSystem::SaveNone(r);
    r->Write(m_fMasterVolume);
    r->Write(static_cast<unsigned int>(m_dwLastHandle));
    int n = 0;
    for (Sound* s : m_Playing) n += s->IsLooping() ? 1 : 0;
    r->Write(n);
    for (Sound* s : m_Playing) {
        if (!s->IsLooping()) continue;
        r->Write(s->GetBufferID());
        s->Save(r);
    }
    for (int c = -1; c < kNumSoundCats; ++c) SaveSoundCat(r, Cat(c));
    return 0;
}

void SoundDataBase::LoadSoundCat(DataResource* r, SoundCatProperties& c, bool clearRamp) {
    if (clearRamp) c.attenuation = c.target = c.rate = 0.0f;
    int outgoing = -1, m = 0;
    r->Read(&outgoing);
    c.outgoing = outgoing == -1 ? nullptr : GetSound(outgoing);
    r->Read(&c.fadeOut);
    r->Read(&c.fadeIn);
    r->Read(&m);
    c.list.Clear();
    // A count is believed only as far as the stream can hold its entries, and a failed read ends
    // them: a damaged count would otherwise spin on reads that fail, for up to 2^31 entries.
    if (!r->CanHold(m, 12)) m = 0;
    for (int i = 0; i < m; ++i) {
        int handle = 0, priority = 0;
        float volume = 0.0f;
        if (r->Read(&handle) != 0 || r->Read(&priority) != 0 || r->Read(&volume) != 0) break;
        // An entry whose sound did not come back is dropped: a null entry would be used later.
        if (Sound* s = GetSound(handle)) c.list.Add(SoundCatEntry{s, priority, 0, volume});
    }
}

int SoundDataBase::RestoreSavedSounds(DataResource* r) {
    if (m_pSoundSystem)
        m_pSoundSystem->Load(r);
    else
        SoundSystem::SkipSaved(r);
    unsigned int last = 0;
    int n = 0;
    r->Read(&m_fMasterVolume);
    r->Read(&last);
    m_dwLastHandle = last;
    r->Read(&n);
    if (!r->CanHold(n, 8)) n = 0;
    m_Playing.Clear();
    for (int i = 0; i < n; ++i) {
        int id = 0, handle = 0;
        if (r->Read(&id) != 0 || r->Read(&handle) != 0) break;
        Sound* s = SoundSystem::CreateSound(handle, static_cast<DataUnitID>(static_cast<uint32_t>(id)));
        if (!s) return -11;
        if (SoundBuffer* b = GetSoundBufferFromId(static_cast<DataUnitID>(static_cast<uint32_t>(id)))) {
            while (b->IsPending()) sdk::KernelYield();
            s->Load(r);
            b->Release(0);
        } else {
            s->Load(r);
        }
        m_Playing.Add(s);
        LinkHandle(s);
    }
    LoadSoundCat(r, Cat(eSoundCatMaster), false);
    for (int c = 0; c < kNumSoundCats; ++c) LoadSoundCat(r, Cat(c), true);
    return 0;
}

// ---- Developer displays ----

void SoundDataBase::LoadSoundBuffer() {
    if (!m_pSoundSystem) return;
    std::memset(m_rgDebugMem, 0, sizeof m_rgDebugMem);
}

void SoundDataBase::DisplayMemory() {
    ServiceTrace::Record("SoundDataBase::DisplayMemory");
    if (!m_iShowMemoryMap) return;
    Output* out = g_Debug.GetOutput();
    out->SetLines(37, 0);
    out->Print(" ");
    for (int row = 0; row < 36; ++row) {
        const uint8_t* b = m_rgDebugMem + 16 * row;
        unsigned int v[8];
        for (int k = 0; k < 8; ++k) v[k] = static_cast<unsigned int>(b[2 * k] | (b[2 * k + 1] << 8));
        out->Print("0x%08x : %04x%04x %04x%04x %04x%04x %04x%04x",
                   m_uViewAddress + 16u * static_cast<unsigned int>(row), v[0], v[1], v[2], v[3], v[4], v[5],
                   v[6], v[7]);
    }
}

void SoundDataBase::DisplayVoices() {
    ServiceTrace::Record("SoundDataBase::DisplayVoices");
    if (m_iVoiceDisplayMode == 3 || !m_pSoundSystem) return;
    auto* sys = static_cast<SoundSystemPS2*>(m_pSoundSystem);
    static const char* const rgCat[] = {"---", "+++", "FX ", "Amb", "Mu ", "Vid", "GUI"};
    Output* out = g_Debug.GetOutput();
    out->SetLines(35, 0);
    int unvoiced = 0;
    for (Sound* s : m_Playing) {
        if (s->Hardware_IsPlaying()) continue;
        if (++unvoiced <= 9) {
            const float end =
                s->GetVirtualStartTime() != 0.0f ? s->GetVirtualStartTime() + s->GetLength() : 0.0f;
            out->Print("%15.15s : Volume %1.5f, End=%f", s->GetName(), static_cast<double>(s->GetVolume()),
                       static_cast<double>(end));
        }
    }
    if (unvoiced > 9) out->Print("Total of %d unvoiced sounds !!!", unvoiced);
    out->Print("Current sounddb Time = %f", static_cast<double>(GetSoundTimer()));
    auto label = [](const Sound* s) {
        return rgCat[(IsSoundCat(s->GetCategory()) ? s->GetCategory() : -2) + 2];
    };
    if (m_iVoiceDisplayMode == 0 || m_iVoiceDisplayMode == 1) {
        for (int v = 24 * m_iVoiceDisplayMode; v < 24 * m_iVoiceDisplayMode + 24; ++v) {
            SoundPS2* s = sys->GetVoiceOwner(v);
            if (!s) {
                out->Print("%2d : ", v);
                continue;
            }
            out->Print("%2d [%08x] : %s (%c%c%c) %-15.15s", v, SoundSystemPS2::GetSPURegister(0, v), label(s),
                       s->IsPaused() ? 'P' : ' ', s->IsStreaming() ? 'S' : ' ', s->IsLooping() ? 'L' : ' ',
                       s->GetName());
        }
    } else {
        for (int v = 0; v < 24; ++v) {
            SoundPS2* a = sys->GetVoiceOwner(v);
            SoundPS2* b = sys->GetVoiceOwner(v + 24);
            out->Print("%2d : %s %-20.20s %2d : %s %-20.20s", v, a ? label(a) : "   ", a ? a->GetName() : "",
                       v + 24, b ? label(b) : "   ", b ? b->GetName() : "");
        }
    }
}
