#include "Engine/Sequence/SequenceInstance.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Render/Display.h"
#include "Engine/Sequence/SequenceDataBase.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Shared/DataResource.h"

TLFastCriticalSection g_csProtectDataUnitEvent;
TAMBLESequence* SequenceInstance::s_pseqSort = nullptr;

namespace {

// The bits of an actor's flag word that keep their current values when a scene gives the
// object back.
constexpr uint32_t kActorFlagsKeptAtStop = 0x0098800B;
constexpr float kMusicDuck = 0.5f;
constexpr float kMusicDuckTime = 0.5f;

Output* Out() { return g_Debug.GetOutput(); }

// The frame a key frame describes: its orientation, its position, scaled uniformly.
Frame KeyFrameFrame(const TAMBLEKeyFrame& key) {
    Frame f;
    key.qOrientation.ToMatrix(f.m);
    f.invLength = VECTOR3D(1.0f, 1.0f, 1.0f);
    f.ScaleBase(key.afScale[0]);
    f.SetPosition(key.vPosition);
    return f;
}

void WriteVector(DataResource* r, const VECTOR3D& v) {
    r->Write(v.x);
    r->Write(v.y);
    r->Write(v.z);
}
int ReadVector(DataResource* r, VECTOR3D* v) {
    int e = r->Read(&v->x);
    if (e == 0) e = r->Read(&v->y);
    if (e == 0) e = r->Read(&v->z);
    return e;
}

}  // namespace

SequenceInstance::SequenceInstance(unsigned int id, TAMBLESequence* scene, unsigned int flags)
    : m_dwID(id), m_pSequence(scene) {
    if (m_pSequence) m_pSequence->AddReference();
    SetFlags(flags);
}

SequenceInstance::~SequenceInstance() {
    if (m_pSequence) {
        Stop();
        const DataUnitID id = m_pSequence->GetID();
        const bool flush = m_pSequence->FlushOnStop();
        const int left = m_pSequence->Release();
        m_pSequence = nullptr;
        if (left == 0 && flush) g_Sequencedb.FlushEntry(id);
    }
    m_ActorStates.Clear();
    m_Events.Clear();
    m_Sounds.Clear();
}

void SequenceInstance::SetFlags(unsigned int flags) {
    if (flags & kLooped) m_dwFlags |= kLooped;
}

DataUnitID SequenceInstance::GetSequenceID() const {
    return m_pSequence ? m_pSequence->GetID() : DataUnitID(0);
}
bool SequenceInstance::IsValid() const { return m_pSequence && m_pSequence->IsValid(); }
bool SequenceInstance::IsInvalid() const { return m_pSequence && m_pSequence->IsInvalid(); }
bool SequenceInstance::IsPending() const { return m_pSequence && m_pSequence->IsPending(); }
bool SequenceInstance::IsLooped() const { return m_pSequence && m_pSequence->IsLooped(); }
bool SequenceInstance::IsSkipable() const { return m_pSequence && m_pSequence->IsSkipable(); }

void SequenceInstance::FastForward(bool on, bool toTheEnd) {
    m_dwFlags = on ? (m_dwFlags | kFastForward) : (m_dwFlags & ~kFastForward);
    if (toTheEnd) m_dwFlags |= kToTheEnd;
}

// An empty list has no last event: its time is taken as 0.
float SequenceInstance::GetLastEventTime() const { return m_Events.IsEmpty() ? 0.0f : m_Events.Last().fTime; }

float SequenceInstance::GetNextChapter() const {
    for (int i = m_iCursor; i < m_Events.Count(); ++i) {
        const OrderedEvent& e = m_Events[i];
        if (m_pSequence->GetActorByIndex(e.iActor)->GetEvent(e.iEvent).eType == eEventChapter) return e.fTime;
    }
    return GetLastEventTime();
}

float SequenceInstance::GetActorNextAnimEventTime(int actor, int position) const {
    TAMBLEActor* a = m_pSequence->GetActorByIndex(actor);
    const uint32_t channel =
        static_cast<TAMBLEAnimEvent*>(a->GetEventData(m_Events[position].iEvent))->dwChannel;
    for (int i = position + 1; i < m_Events.Count(); ++i) {
        const OrderedEvent& e = m_Events[i];
        if (e.iActor != actor) continue;
        const EventToken& token = a->GetEvent(e.iEvent);
        if (token.eType == eEventAnimation &&
            static_cast<TAMBLEAnimEvent*>(token.pData)->dwChannel == channel)
            return e.fTime;
    }
    return 0.0f;
}

unsigned int SequenceInstance::GetArrayMemory() const {
    return static_cast<unsigned int>(m_ActorStates.Capacity()) * sizeof(SequenceActorState) +
           static_cast<unsigned int>(m_Events.Capacity()) * sizeof(OrderedEvent) +
           static_cast<unsigned int>(m_Sounds.Capacity()) * sizeof(PlayingSound);
}

// ---- Preparing ----------------------------------------------------------------------------------

int SequenceInstance::CompareOrderedEvent(const OrderedEvent& a, const OrderedEvent& b) {
    if (b.fTime < a.fTime) return 1;
    if (a.fTime < b.fTime) return -1;
    const EventType ta = s_pseqSort->GetActorByIndex(a.iActor)->GetEvent(a.iEvent).eType;
    const EventType tb = s_pseqSort->GetActorByIndex(b.iActor)->GetEvent(b.iEvent).eType;
    return rgEventOrder[ta] < rgEventOrder[tb] ? -1 : 1;
}

void SequenceInstance::LoadData() {
    if ((m_dwFlags & kPrepared) || !m_pSequence || m_pSequence->GetNumActors() == 0) return;
    const int actors = m_pSequence->GetNumActors();
    m_ActorStates.Grow(actors);
    int total = 0;
    for (int a = 0; a < actors; ++a) total += m_pSequence->GetActorByIndex(a)->NumEvents();
    m_Events.ReserveFor(total);
    for (int a = 0; a < actors; ++a) {
        TAMBLEActor* actor = m_pSequence->GetActorByIndex(a);
        actor->GetObject();  // drops a link whose object is gone
        for (int e = 0; e < actor->NumEvents(); ++e)
            m_Events.Add(OrderedEvent{a, e, actor->GetEvent(e).fTime});
    }
    s_pseqSort = m_pSequence;
    m_Events.Sort(&CompareOrderedEvent);
    s_pseqSort = nullptr;
    m_dwFlags |= kPrepared;
}

// ---- Waiting for the scene ----------------------------------------------------------------------

bool SequenceInstance::WaitForScene() {
    auto* wait =
        new DataUnitEvent(this, static_cast<DataUnitEventHandler>(&SequenceInstance::DataUnit_Event));
    if (m_pSequence->AddDependant(wait)) {
        m_pLoadWait = wait;
        return true;
    }
    // The scene stopped being pending in between: go on at once.
    wait->m_pHandler = nullptr;
    if (wait->ReleaseReference() == 0) delete wait;
    return false;
}

void SequenceInstance::DropLoadWait(bool withdraw) {
    DataUnitEvent* wait = m_pLoadWait;
    if (withdraw) m_pSequence->ReleaseDependant(wait);
    wait->m_pHandler = nullptr;
    m_pLoadWait = nullptr;
    if (wait->ReleaseReference() == 0) delete wait;
}

void SequenceInstance::DataUnit_Event(DataUnit* unit, DataUnitEvent*) {
    g_csProtectDataUnitEvent.Enter();
    if (!m_pLoadWait || !m_pSequence) {
        g_csProtectDataUnitEvent.Leave();
        return;
    }
    DropLoadWait(false);
    g_csProtectDataUnitEvent.Leave();
    if (!unit->IsValid()) {
        Out()->Error("Invalid TAMBLE scene (ID %#08x) being played!",
                     static_cast<unsigned int>(unit->GetID()));
        return;
    }
    if (!IsPrefetching())
        Play();
    else
        Prefetch();
}

// ---- Prefetching --------------------------------------------------------------------------------

void SequenceInstance::Prefetch() {
    if (!m_pSequence || m_pLoadWait || IsPlaying()) return;
    m_dwFlags |= kPrefetching;
    if (m_pSequence->IsPending() && WaitForScene()) return;
    if (!m_pSequence->IsValid()) return;
    LoadData();
    if (g_pLevelObj && g_pLevelObj->AreObjectsLoaded()) {
        m_pSequence->ResolveReferences();
        PrefetchActors();
        PrefetchEvents(kPrefetchSeconds);
        m_iPrefetchCursor = 0;
    }
}

int SequenceInstance::PrefetchActor(int actor) {
    Object* object = m_pSequence->GetActorByIndex(actor)->GetObject();
    if (!object) return 3;
    return object->Prefetch(7) == 2 ? 2 : 3;
}

int SequenceInstance::PrefetchActors() {
    int result = 3;
    for (int a = 0; a < m_pSequence->GetNumActors(); ++a)
        if (!m_pSequence->GetActorByIndex(a)->HasEvents() && PrefetchActor(a) == 2) result = 2;
    return result;
}

int SequenceInstance::PrefetchEvents(float until) {
    if (m_iPrefetchCursor >= m_Events.Count()) return 3;
    if (m_iPrefetchCursor < m_iCursor) m_iPrefetchCursor = m_iCursor;
    int result = 3;
    const float noted = m_Events[m_iPrefetchCursor].fTime;
    while (m_iPrefetchCursor < m_Events.Count() && !(m_Events[m_iPrefetchCursor].fTime > until)) {
        const OrderedEvent& e = m_Events[m_iPrefetchCursor];
        if (PrefetchActor(e.iActor) == 2) result = 2;
        const EventToken& token = m_pSequence->GetActorByIndex(e.iActor)->GetEvent(e.iEvent);
        int answer = 3;
        if (token.eType == eEventAnimation)
            answer = g_Animdb.Prefetch(static_cast<TAMBLEAnimEvent*>(token.pData)->animation, 7,
                                       ePrefetchLeave, true);
        else if (token.eType == eEventSound)
            answer = g_Sounddb.Prefetch(static_cast<TAMBLESoundEvent*>(token.pData)->sound, 8, ePrefetchLeave,
                                        true);
        else if (token.eType == eEventMusicTrack)
            answer = g_Sounddb.Prefetch(static_cast<TAMBLEMusicEvent*>(token.pData)->music, 8, ePrefetchLeave,
                                        true);
        if (answer == 2) result = 2;
        ++m_iPrefetchCursor;
    }
    if (m_iPrefetchCursor >= m_Events.Count() && (m_dwFlags & kLooped)) {
        m_iPrefetchCursor = 0;
        const float total = m_pSequence->GetTotalTime();
        const float beyond = until - total;
        if (beyond < total) PrefetchEvents(beyond < noted ? beyond : noted);
    }
    return result;
}

// ---- Playing and stopping -----------------------------------------------------------------------

void SequenceInstance::Play() {
    m_dwFlags = (m_dwFlags & ~kPrefetching) | kPlaying;
    if (!m_pSequence || m_pLoadWait) return;
    if (m_pSequence->IsPending() && WaitForScene()) return;
    if (!m_pSequence->IsValid()) return;

    m_pSequence->ResolveReferences();
    PrefetchEvents(kPrefetchSeconds);
    m_iPrefetchCursor = 0;
    m_bViewChanged = 0;
    m_fSavedTimeScale = -1.0f;
    m_dwFlags =
        (m_dwFlags & ~(kFastForward | kToTheEnd)) | (m_pSequence->GetFlags() & ~(kFastForward | kToTheEnd));
    m_fTime = -g_GameState.GetTimeStep();

    bool music = false, player = false, camera = false;
    if (m_pSequence->GetNumActors() > 0) {
        LoadData();
        for (int a = 0; a < m_ActorStates.Count(); ++a) {
            TAMBLEActor* actor = m_pSequence->GetActorByIndex(a);
            SequenceActorState& state = m_ActorStates[a];
            Object* object = actor->GetObject();
            if (object && object == g_ObjectManager.GetPlayerObject()) player = true;
            if (object && object == g_ObjectManager.GetCameraObject()) camera = true;
            if (object && object->GetActor()) {
                const uint32_t held = g_Sequencedb.GetActorFlags(object, m_dwID);
                state.dwSavedActorFlags = held != 0 ? held : object->GetActor()->GetFlags();
            }
            state.iKeyBefore = state.iStartKey = state.iEndKey = state.iKeyAfter = -1;
            state.iPrevTimeScale = state.iNextTimeScale = -1;
            for (int e = 0; e < actor->NumEvents(); ++e) {
                const EventType type = actor->GetEvent(e).eType;
                if (type == eEventKeyFrame) {
                    if (state.iEndKey < 0)
                        state.iEndKey = e;
                    else if (state.iKeyAfter < 0)
                        state.iKeyAfter = e;
                } else if (type == eEventTimeScale && state.iNextTimeScale < 0) {
                    state.iNextTimeScale = e;
                } else if (type == eEventMusicTrack) {
                    music = true;
                }
            }
            state.fStartTime = 0.0f;
            if (state.iEndKey < 0) continue;
            const float first = actor->GetEvent(state.iEndKey).fTime;
            state.fInvDuration = first < 0.001f ? 0.0f : 1.0f / first;
            if (object) {
                const Frame& frame = object->GetFrame();
                float rotation[3][3];
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) rotation[i][j] = frame.m[i][j] * frame.invLength[j];
                state.qStartOrientation.Set(rotation);
                state.vStartPosition = frame.Translation();
                for (int j = 0; j < 3; ++j) state.afStartScale[j] = 1.0f / frame.invLength[j];
                object->RecalculateLighting();
                int last = -1;
                for (int e = 0; e < actor->NumEvents(); ++e)
                    if (actor->GetEvent(e).eType == eEventKeyFrame) last = e;
                if (!frame.IsEqual(KeyFrameFrame(*actor->GetKeyFrame(last)), 0.01f))
                    object->SetHasBeenTambleed(true);
            } else {
                state.iKeyBefore = state.iStartKey = state.iEndKey;
            }
        }
    }
    if (music) {
        g_Sounddb.ProtectFromFadeout(eSoundCatMusic);
        m_dwFlags |= kMusicProtected | kRestoreMusic;
    }
    if (player) {
        m_dwFlags |= kPlayerIsActor | kRestoreMusic;
        const SoundCatProperties& cat = g_Sounddb.GetCatProperties(eSoundCatMusic);
        m_fSavedMusicAttenuation = cat.rate != 0.0f ? cat.target : cat.attenuation;
        g_Sounddb.SetMasterAttenuation(eSoundCatMusic, kMusicDuck, kMusicDuckTime);
    }
    if (camera) m_dwFlags |= kCameraIsActor;
    if (m_pSequence->GetName()[0]) Out()->Debug("Starting TAMBLE scene '%s'...\n", m_pSequence->GetName());
    m_bActive = 1;
}

void SequenceInstance::Stop() {
    if (!m_pSequence) return;
    g_csProtectDataUnitEvent.Enter();
    if (m_pLoadWait) DropLoadWait(true);
    g_csProtectDataUnitEvent.Leave();
    if (m_pSequence->IsInvalid()) return;

    StopPlayingSounds();
    for (int a = 0; a < m_ActorStates.Count(); ++a) {
        Object* object = m_pSequence->GetActorByIndex(a)->GetObject();
        Actor* actor = object ? object->GetActor() : nullptr;
        if (!actor) continue;
        actor->AnimateCharacter(false);
        actor->UpdateAttachedObjects();
        if (object->RunState() == 0 && object->DetectState() == 0) actor->DisableAnimation(false);
        if (g_Sequencedb.GetActorFlags(object, m_dwID) != 0) continue;
        const uint32_t saved = m_ActorStates[a].dwSavedActorFlags;
        actor->RestoreFlags((saved & ~kActorFlagsKeptAtStop) | (actor->GetFlags() & kActorFlagsKeptAtStop));
        ActorSetChannel reset;
        reset.flags = ActorSetChannel::kIntoLocked;
        actor->SetChannel(0, &reset);
    }
    if (m_dwFlags & kPlayerIsActor) {
        if (m_dwFlags & kRestoreMusic) {
            if (m_dwFlags & kMusicProtected) g_Sounddb.RestoreFromProtect(eSoundCatMusic, true);
            g_Sounddb.SetMasterAttenuation(eSoundCatMusic, m_fSavedMusicAttenuation, kMusicDuckTime);
        } else if (g_Sounddb.IsTopSoundLooping(eSoundCatMusic)) {
            g_Sounddb.Unprotect(eSoundCatMusic);
        }
    }
    if (m_bViewChanged && g_pDisplay) g_pDisplay->SetFieldOfViewDegrees(g_pDisplay->GetDefaultFOVDegrees());
    if (m_fSavedTimeScale != -1.0f) g_GameState.SetTimeScale(m_fSavedTimeScale);
    m_bActive = 0;
    if (m_pSequence->GetName()[0]) Out()->Debug("TAMBLE scene '%s' complete!\n", m_pSequence->GetName());
}

// ---- Sounds -------------------------------------------------------------------------------------

void SequenceInstance::AddPlayingSound(int handle, float length) {
    const float now = g_GameState.GetGameTimer();
    for (int i = 0; i < m_Sounds.Count();) {
        PlayingSound& s = m_Sounds[i];
        if (s.fEnd == 0.0f) {
            const DataUnitID id = g_Sounddb.PSound_GetSoundID(s.iHandle);
            if (id != 0 && g_Sounddb.Prefetch(id, 0, ePrefetchLeave, true) == 3)
                s.fEnd = s.fStart + g_Sounddb.Sound_GetLength(id);
        }
        if (s.fEnd != 0.0f && s.fEnd < now) {
            g_Sounddb.PSound_Stop(s.iHandle, 0.0f);
            m_Sounds.RemoveSwapLast(i);
            ++i;  // the moved record is not looked at again in this walk
        } else {
            ++i;
        }
    }
    if (length == 0.0f)
        m_Sounds.Add(PlayingSound{handle, now, 0.0f});
    else
        m_Sounds.Add(PlayingSound{handle, 0.0f, now + length});
}

void SequenceInstance::StopPlayingSounds() {
    for (const PlayingSound& s : m_Sounds) g_Sounddb.PSound_Stop(s.iHandle, 0.0f);
    m_Sounds.Clear();
}

// Indices read back from a save must name the scene's actors and events.
bool SequenceInstance::Matches() const {
    const int n = m_Events.Count();
    if (m_iCursor < 0 || m_iCursor > n || m_iPrefetchCursor < 0 || m_iPrefetchCursor > n) return false;
    for (const OrderedEvent& e : m_Events)
        if (e.iActor < 0 || e.iActor >= m_pSequence->GetNumActors() || e.iEvent < 0 ||
            e.iEvent >= m_pSequence->GetActorByIndex(e.iActor)->NumEvents())
            return false;
    for (int a = 0; a < m_ActorStates.Count(); ++a) {
        const SequenceActorState& s = m_ActorStates[a];
        TAMBLEActor* actor = m_pSequence->GetActorByIndex(a);
        auto names = [actor](int k, EventType type) {
            return k == -1 || (k >= 0 && k < actor->NumEvents() && actor->GetEvent(k).eType == type);
        };
        for (int k : {s.iKeyBefore, s.iStartKey, s.iEndKey, s.iKeyAfter})
            if (!names(k, eEventKeyFrame)) return false;
        if (!names(s.iPrevTimeScale, eEventTimeScale) || !names(s.iNextTimeScale, eEventTimeScale))
            return false;
    }
    return true;
}

// ---- Save record --------------------------------------------------------------------------------

void SequenceInstance::Save(DataResource* r) {
    r->Write(m_dwID);
    r->Write(m_dwFlags);
    r->Write(GetSequenceID());
    r->Write(m_iCursor);
    r->Write(m_iPrefetchCursor);
    r->Write(m_fTime);
    r->Write(m_bViewChanged != 0);
    r->Write(m_fSavedTimeScale);
    r->Write(m_fSavedMusicAttenuation);
    // As many states as were made: the scene's actor count once prepared, else none; the
    // prepared flag in the flags above tells the reader which.
    for (const SequenceActorState& s : m_ActorStates) {
        r->Write(s.iKeyBefore);
        r->Write(s.iStartKey);
        r->Write(s.iEndKey);
        r->Write(s.iKeyAfter);
        r->Write(s.fStartTime);
        r->Write(s.fInvDuration);
        WriteVector(r, s.vStartPosition);
        r->Write(s.qStartOrientation.x);
        r->Write(s.qStartOrientation.y);
        r->Write(s.qStartOrientation.z);
        r->Write(s.qStartOrientation.w);
        r->Write(s.dwSavedActorFlags);
        for (float f : s.afStartScale) r->Write(f);
        r->Write(s.iPrevTimeScale);
        r->Write(s.iNextTimeScale);
    }
    r->Write(m_Events.Count());
    for (const OrderedEvent& e : m_Events) {
        r->Write(e.iActor);
        r->Write(e.iEvent);
        r->Write(e.fTime);
    }
    r->Write(m_bActive != 0);
}

int SequenceInstance::Load(DataResource* r) {
    DataUnitID id = 0;
    if (r->Read(&m_dwID) != 0 || r->Read(&m_dwFlags) != 0 || r->Read(&id) != 0) return 0;
    m_pSequence = g_Sequencedb.GetSequenceFromId(id);
    if (!m_pSequence) return 0;
    while (m_pSequence->IsPending()) sdk::KernelYield();
    auto fail = [this] {
        m_pSequence->Release();
        m_pSequence = nullptr;
        return 0;
    };
    if (!m_pSequence->IsValid()) return fail();
    bool viewChanged = false, active = false;
    int e = r->Read(&m_iCursor);
    if (e == 0) e = r->Read(&m_iPrefetchCursor);
    if (e == 0) e = r->Read(&m_fTime);
    if (e == 0) e = r->Read(&viewChanged);
    if (e == 0) e = r->Read(&m_fSavedTimeScale);
    if (e == 0) e = r->Read(&m_fSavedMusicAttenuation);
    const int actors = (m_dwFlags & kPrepared) ? m_pSequence->GetNumActors() : 0;
    if (e == 0 && static_cast<unsigned int>(actors) > r->BytesRemaining() / sizeof(SequenceActorState))
        e = -9;
    if (e == 0) m_ActorStates.Grow(actors);
    for (int a = 0; a < actors && e == 0; ++a) {
        SequenceActorState& s = m_ActorStates[a];
        e = r->Read(&s.iKeyBefore);
        if (e == 0) e = r->Read(&s.iStartKey);
        if (e == 0) e = r->Read(&s.iEndKey);
        if (e == 0) e = r->Read(&s.iKeyAfter);
        if (e == 0) e = r->Read(&s.fStartTime);
        if (e == 0) e = r->Read(&s.fInvDuration);
        if (e == 0) e = ReadVector(r, &s.vStartPosition);
        if (e == 0) e = r->Read(&s.qStartOrientation.x);
        if (e == 0) e = r->Read(&s.qStartOrientation.y);
        if (e == 0) e = r->Read(&s.qStartOrientation.z);
        if (e == 0) e = r->Read(&s.qStartOrientation.w);
        if (e == 0) e = r->Read(&s.dwSavedActorFlags);
        for (float& f : s.afStartScale)
            if (e == 0) e = r->Read(&f);
        if (e == 0) e = r->Read(&s.iPrevTimeScale);
        if (e == 0) e = r->Read(&s.iNextTimeScale);
    }
    int events = 0;
    if (e == 0) e = r->Read(&events);
    if (e == 0 &&
        (events < 0 || static_cast<unsigned int>(events) > r->BytesRemaining() / sizeof(OrderedEvent)))
        e = -9;
    if (e == 0) m_Events.Grow(events);
    for (int i = 0; i < events && e == 0; ++i) {
        OrderedEvent& o = m_Events[i];
        e = r->Read(&o.iActor);
        if (e == 0) e = r->Read(&o.iEvent);
        if (e == 0) e = r->Read(&o.fTime);
    }
    if (e == 0) e = r->Read(&active);
    if (e == 0 && !Matches()) e = -9;
    if (e != 0) {
        m_ActorStates.Clear();
        m_Events.Clear();
        return fail();
    }
    m_bViewChanged = viewChanged ? 1 : 0;
    m_bActive = active ? 1 : 0;
    m_pSequence->ResolveReferences();
    return 1;
}
