// The frame step of a playing scene: advance its clock (or skip ahead to a chapter or the end) and
// execute every event that has come due, in list order, on the actors' objects.
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/Output.h"
#include "Engine/Land/Landscape.h"
#include "Engine/Render/Display.h"
#include "Engine/Sequence/SequenceInstance.h"
#include "Engine/Sequence/TAMBLESequence.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Include/Timer.h"

namespace {

constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;
constexpr uint32_t kSoundServiceMs = 100;
constexpr uint32_t kLockActor = 0x1001, kReleaseActor = 0x1002, kAttached = 0x1003, kSoundNotify = 0x1011;
constexpr unsigned int kDeliverNow = 7;
// A camera jump of more than 20 level units (squared, world units) starts the fader.
constexpr float kFaderJump2 = 1677721600.0f;
constexpr float kInvLevelUnit = 1.0f / 2048.0f;

Output* Out() { return g_Debug.GetOutput(); }

// A message with words beyond the 12-byte header; the words not given are 0.
struct SceneMessage {
    GameMessage header;
    uint32_t adwWords[2] = {0, 0};
};

void Send(Object* object, unsigned int number, unsigned int size, uint32_t word = 0, uint32_t fourth = 0) {
    SceneMessage m;
    m.header.SetMsgValue(number);
    m.header.SetWord(word);
    m.adwWords[0] = fourth;
    g_Message.Message(nullptr, object, &m.header, size, kDeliverNow);
}

uint32_t NextDeadline(uint32_t from) {
    const uint32_t d = from + kSoundServiceMs;
    return d == kNoDeadline ? 0 : d;
}

// The object's model as its character, waited for, the Actor set up for it; null when the model
// is not a valid character. The caller releases `model`.
Character* CharacterOf(Object* object, Model** model) {
    *model = object->GetModel(eIsNotAsync);
    if (!*model || !(*model)->IsValid() || (*model)->Type() != eGeometryCharacter) return nullptr;
    auto* c = static_cast<Character*>(*model);
    if (!object->GetActor()->IsCharacterSetUp()) object->GetActor()->SetUpForCharacter(c);
    return c;
}

void ReleaseModel(Model* model) {
    if (model) model->Release(0);
}

// The node of a channel of the character, -1 for a channel it lacks.
int NodeOfChannel(const Character* c, uint32_t channel) {
    if (!c || channel >= static_cast<uint32_t>(c->GetNumChannels())) return -1;
    return c->GetNodeFromChannel(static_cast<int>(channel));
}

// Writes an orientation into the frame, keeping the frame's scale on each axis.
void SetOrientationKeepingScale(Frame& f, const Quaternion& q) {
    const VECTOR3D scale(1.0f / f.invLength.x, 1.0f / f.invLength.y, 1.0f / f.invLength.z);
    q.ToMatrix(f.m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f.m[i][j] *= scale[j];
}

}  // namespace

void SequenceInstance::StartFader(bool warmUp) {
    if (pQFL) pQFL->StartTambleFader();
    g_GameState.SetPendingPauseMode(warmUp, false);
}

int SequenceInstance::FindNextEventOfType(TAMBLEActor& actor, int from, int type) const {
    const int n = actor.NumEvents();
    for (int i = from + 1; i < n; ++i)
        if (static_cast<int>(actor.GetEvent(i).eType) == type) return i;
    if (m_dwFlags & kLooped)
        for (int i = 0; i <= from && i < n; ++i)
            if (static_cast<int>(actor.GetEvent(i).eType) == type) return i;
    return -1;
}

int SequenceInstance::Update() {
    if (m_iCursor == 0 && PrefetchEvents(kPrefetchSeconds) == 2) {
        m_iPrefetchCursor = 0;
        return 2;
    }
    float time;
    uint32_t deadline = kNoDeadline;
    bool faderDue = false;
    if (m_dwFlags & kFastForward) {
        StopPlayingSounds();
        g_Sounddb.Update();
        deadline = NextDeadline(GetMilliseconds_PS());
        faderDue = (m_dwFlags & kCameraIsActor) != 0;
        time = (m_dwFlags & kToTheEnd) ? GetLastEventTime() : GetNextChapter();
    } else {
        time = m_fTime + g_GameState.GetTimeStep();
    }
    if (time < 0.0f) time = 0.0f;

    for (int a = 0; a < m_pSequence->GetNumActors(); ++a)
        if (Object* object = m_pSequence->GetActorByIndex(a)->GetObject())
            g_ObjectManager.AddToAnimateList(object);

    while (m_iCursor < m_Events.Count()) {
        if (deadline != kNoDeadline) {
            const uint32_t past = GetMilliseconds_PS() - deadline;
            if (past != 0 && past < 0x7FFFFFFFu) {
                g_Sounddb.Update();
                deadline = NextDeadline(deadline);
            }
        }
        const OrderedEvent entry = m_Events[m_iCursor];
        TAMBLEActor* actor = m_pSequence->GetActorByIndex(entry.iActor);
        Object* object = actor->GetObject();
        if (!object) {
            if (m_dwFlags & kLooped) return 0;
            Out()->Error("Actor '%s' in TAMBLE scene '%s' no longer exists!", actor->GetName(),
                         m_pSequence->GetName());
            ++m_iCursor;
            continue;
        }
        if (object->HasModel() && !object->IsModelSetUp()) {
            Model* model = object->GetModel(eIsAsync);
            if (!model || model->IsInvalid()) {
                Out()->Error("Actor '%s' in TAMBLE scene '%s' has an invalid model!", actor->GetName(),
                             m_pSequence->GetName());
                ++m_iCursor;
                ReleaseModel(model);
                continue;
            }
            model->Release(0);
        }
        PrefetchEvents(time + kPrefetchSeconds);
        const float dt = time - entry.fTime;
        if (dt < 0.0f) break;
        ++m_iCursor;
        ExecuteEvent(m_iCursor - 1, dt, time);
    }

    if ((m_dwFlags & kFastForward) && time != GetLastEventTime()) m_dwFlags &= ~kFastForward;
    if (faderDue) StartFader(true);
    if (m_iCursor < m_Events.Count()) {
        m_fTime = time;
        return 1;
    }
    if (!(m_dwFlags & kLooped)) {
        if ((m_dwFlags & kCameraIsActor) && !faderDue) StartFader(true);
        return 0;
    }
    m_iCursor = 0;
    m_fTime = 0.0f;
    return 1;
}

void SequenceInstance::ExecuteEvent(int position, float dt, float now) {
    const OrderedEvent& entry = m_Events[position];
    TAMBLEActor& actor = *m_pSequence->GetActorByIndex(entry.iActor);
    SequenceActorState& state = m_ActorStates[entry.iActor];
    Object* object = actor.GetObject();
    switch (actor.GetEvent(entry.iEvent).eType) {
        case eEventKeyFrame:
            ExecuteKeyFrame(actor, state, object, entry.iEvent, entry.fTime);
            break;
        case eEventAnimation:
            ExecuteAnimation(actor, object, position, entry.iEvent, dt, now);
            break;
        case eEventSound:
            if (!(m_dwFlags & kFastForward)) ExecuteSound(state, actor, object, entry.iEvent, dt, now);
            break;
        case eEventAttach:
            ExecuteAttach(actor, object, entry.iEvent);
            break;
        case eEventRunStop:
            ExecuteRunStop(actor, object, entry.iEvent);
            break;
        case eEventShow:
            object->Show(static_cast<TAMBLEValueEvent*>(actor.GetEventData(entry.iEvent))->dwValue != 0);
            break;
        case eEventMessage:
            ExecuteMessage(actor, object, entry.iEvent);
            break;
        case eEventMusicTrack:
            ExecuteMusic(actor, entry.iEvent);
            break;
        case eEventTimeScale:
            ExecuteTimeScale(actor, state, entry.iEvent);
            break;
        default:  // type 2 and chapter marks do nothing
            break;
    }
}

void SequenceInstance::ExecuteKeyFrame(TAMBLEActor& actor, SequenceActorState& state, Object* object,
                                       int eventIndex, float eventTime) {
    const TAMBLEKeyFrame& key = *actor.GetKeyFrame(eventIndex);
    state.iKeyBefore = state.iStartKey;
    state.iStartKey = state.iEndKey;
    state.iEndKey = state.iKeyAfter;
    state.vStartPosition = key.vPosition;
    state.qStartOrientation = key.qOrientation;
    for (int j = 0; j < 3; ++j) state.afStartScale[j] = key.afScale[j];
    state.fStartTime = eventTime;

    int after = -1;
    if (state.iEndKey >= 0) after = FindNextEventOfType(actor, state.iEndKey, eEventKeyFrame);
    state.iKeyAfter = after >= 0 ? after : state.iEndKey;

    const TAMBLEKeyFrame* end = state.iEndKey >= 0 ? actor.GetKeyFrame(state.iEndKey) : nullptr;
    if (end && end->Interpolates()) {
        float duration = actor.GetEvent(state.iEndKey).fTime - eventTime;
        if (duration < 0.0f) {
            // The end key lies in the next round of a looped scene.
            state.fStartTime = 0.0f;
            duration += m_pSequence->GetTotalTime();
        }
        state.fInvDuration = duration < 0.001f ? 0.0f : 1.0f / duration;
    }
    if (key.Interpolates() && end && end->Interpolates()) return;

    Object* camera = g_ObjectManager.GetCameraObject();
    const bool isCamera = object == camera;
    if (!isCamera) g_ObjectManager.RemoveObjectFromWorld(object);
    if (!(key.dwFlags & TAMBLEKeyFrame::kNoPosition)) {
        if (isCamera && !(m_dwFlags & kFastForward)) {
            const VECTOR3D d = key.vPosition - object->GetPosition();
            const int below = g_pLand->LayerBelow(-1, object->GetPosition(), 5);
            const int ground = g_pLand->LayerBelow(below, key.vPosition, 5);
            const float d2 = d.Dot(d);
            if (d2 > kFaderJump2 || ground == -1) {
                Out()->Debug("    Starting TAMBLE Fader... Distance = %.2f (%f)\n",
                             static_cast<double>(std::sqrt(d2) * kInvLevelUnit),
                             static_cast<double>(eventTime));
                StartFader(false);
            }
        }
        object->GetFrameDirty().SetPosition(key.vPosition);
    }
    if (!(key.dwFlags & TAMBLEKeyFrame::kNoOrientation))
        SetOrientationKeepingScale(object->GetFrameDirty(), key.qOrientation);
    if (!(key.dwFlags & TAMBLEKeyFrame::kNoScale)) object->GetFrameDirty().ScaleBase(key.afScale[0]);
    if (!isCamera) {
        g_ObjectManager.AddObjectToWorld(object, -1, 0);
        object->RecalculateLighting();
    }
    if (Actor* a = object->GetActor()) a->SetLastFrame(object->GetFrame());
}

void SequenceInstance::ExecuteAnimation(TAMBLEActor& actor, Object* object, int position, int eventIndex,
                                        float dt, float now) {
    Actor* a = object->GetActor();
    if (!a) return;
    if ((m_dwFlags & (kFastForward | kToTheEnd)) == (kFastForward | kToTheEnd) &&
        actor.TestFlag(TAMBLEActor::kSkipAnimsAtEnd))
        return;
    const float later = GetActorNextAnimEventTime(m_Events[position].iActor, position);
    if (later > 0.0f && !(later > now)) return;  // the later one replaces it in this frame
    const TAMBLEAnimEvent& ev = *static_cast<TAMBLEAnimEvent*>(actor.GetEventData(eventIndex));
    if ((static_cast<uint32_t>(ev.animation) >> 16) == 0) {
        Out()->Error("Invalid TAMBLE anim on actor '%s' (time %.2f, ID %#08x)\n", actor.GetName(),
                     static_cast<double>(actor.GetEvent(eventIndex).fTime),
                     static_cast<unsigned int>(ev.animation));
        return;
    }
    ActorSetChannel request;
    request.animation = ev.animation;
    request.blendAnimation = 0;
    request.flagValues = 0;
    request.flags = 0;
    // Without a speed of its own the event plays at speed 1; its offset when late is dt.
    float speed = 1.0f;
    if (ev.fSpeed != TAMBLEAnimEvent::kNoSpeed) {
        request.SetSpeed(ev.fSpeed);
        speed = ev.fSpeed;
    }
    if (ev.dwFlags & 0x100) request.flags |= 0x80;
    if (ev.dwFlags & 0x200) request.flags |= ActorSetChannel::kLock;
    request.time = ev.fStart + dt * speed;
    request.transitionTime = ev.fTransition;
    request.flags |= ActorSetChannel::kTime | ActorSetChannel::kTransitionTime | ActorSetChannel::kCatchUp;

    Model* model = nullptr;
    const Character* character = CharacterOf(object, &model);
    const int node = NodeOfChannel(character, ev.dwChannel);
    if (node >= 0) a->SetChannel(node, &request);
    ReleaseModel(model);
    if (ev.dwChannel != 0) return;
    a->EnableRootNodeFrameTranslationAll(false);
    for (int axis = 0; axis < 3; ++axis) {
        const uint32_t m = (ev.dwFlags >> (2 * axis)) & 3u;
        if (m == 1) {
            if (axis == 0) a->EnableRootNodeFrameTranslationX(true);
            if (axis == 1) a->EnableRootNodeFrameTranslationY(true);
            if (axis == 2) a->EnableRootNodeFrameTranslationZ(true);
        }
        if (axis == 0) a->StripRootNodeTranslationX(m >= 2);
        if (axis == 1) a->StripRootNodeTranslationY(m >= 2);
        if (axis == 2) a->StripRootNodeTranslationZ(m >= 2);
    }
    const uint32_t r = (ev.dwFlags >> 6) & 3u;
    if (r >= 2) {
        a->StripRootNodeRotation(true);
    } else {
        a->StripRootNodeRotation(false);
        a->EnableRootNodeFrameRotation(r == 1);
    }
}

void SequenceInstance::ExecuteSound(SequenceActorState&, TAMBLEActor& actor, Object* object, int eventIndex,
                                    float dt, float now) {
    const TAMBLESoundEvent& ev = *static_cast<TAMBLESoundEvent*>(actor.GetEventData(eventIndex));
    float length = 0.0f;
    if (g_Sounddb.Prefetch(ev.sound, 0, ePrefetchLeave, true) == 3) {
        length = g_Sounddb.Sound_GetLength(ev.sound);
        if (actor.GetEvent(eventIndex).fTime + length < now) return;  // it would have ended already
    }
    const bool flat = (ev.wFlags & TAMBLESoundEvent::k2D) != 0;
    const int handle = g_Sounddb.Play(ev.sound, object->GetPosition(), flat ? 2u : 0u, 0.0f);
    if (!handle) return;
    if (dt > 0.1f) g_Sounddb.PSound_SetPlayPosition(handle, dt);
    if (!flat) g_Sounddb.PSound_SetTrackObject(handle, object);
    g_Sounddb.PSound_SetVolume(handle,
                               g_Sounddb.PSound_GetVolume(handle) * 0.0001f * static_cast<float>(ev.wVolume));
    if (ev.wFlags & TAMBLESoundEvent::kNotify)
        Send(object, kSoundNotify, 16, 0, static_cast<uint32_t>(handle));
    AddPlayingSound(handle, length);
}

void SequenceInstance::ExecuteAttach(TAMBLEActor& actor, Object* object, int eventIndex) {
    Actor* a = object->GetActor();
    if (!a) return;
    if ((m_dwFlags & (kFastForward | kToTheEnd)) == (kFastForward | kToTheEnd) &&
        actor.TestFlag(TAMBLEActor::kSkipAttachAtEnd))
        return;
    actor.SetFlag(TAMBLEActor::kSkipAttachAtEnd, false);
    const TAMBLEAttachEvent& ev = *static_cast<TAMBLEAttachEvent*>(actor.GetEventData(eventIndex));
    Model* model = nullptr;
    const int node = NodeOfChannel(CharacterOf(object, &model), ev.dwChannel);
    if (node >= 0) {
        if (ev.dwActorId == 0) {
            a->DetachObject(node);
        } else if (TAMBLEActor* other = m_pSequence->GetActorById(ev.dwActorId)) {
            Object* attached = other->GetObject();
            if (!attached) {
                Out()->Error("TAMBLE Time %g: Can't attach nonexistent actor!",
                             static_cast<double>(actor.GetEvent(eventIndex).fTime));
            } else {
                g_ObjectManager.RemoveObjectFromWorld(attached);
                attached->SetPosition(object->GetPosition());
                g_ObjectManager.AddObjectToWorld(attached, -1, 0);
                a->AttachObject(node, attached, false, false);
                Send(attached, kAttached, 12);
            }
        }
    }
    ReleaseModel(model);
}

void SequenceInstance::ExecuteRunStop(TAMBLEActor& actor, Object* object, int eventIndex) {
    if ((m_dwFlags & (kFastForward | kToTheEnd)) == (kFastForward | kToTheEnd) &&
        actor.TestFlag(TAMBLEActor::kSkipRunStopAtEnd))
        return;
    actor.SetFlag(TAMBLEActor::kSkipRunStopAtEnd, false);
    const bool release = static_cast<TAMBLEValueEvent*>(actor.GetEventData(eventIndex))->dwValue != 0;
    Send(object, release ? kReleaseActor : kLockActor, 12);
    actor.SetFlag(TAMBLEActor::kReleased, release);
    if (Actor* a = object->GetActor()) a->SetPlayingSequence(!release);
}

void SequenceInstance::ExecuteMessage(TAMBLEActor& actor, Object* object, int eventIndex) {
    const TAMBLEMessageEvent& ev = *static_cast<TAMBLEMessageEvent*>(actor.GetEventData(eventIndex));
    if (ev.dwValue == 0)
        Send(object, ev.wMessage, 12);
    else
        Send(object, ev.wMessage, 20, 1, ev.dwValue);
}

void SequenceInstance::ExecuteMusic(TAMBLEActor& actor, int eventIndex) {
    const TAMBLEMusicEvent& ev = *static_cast<TAMBLEMusicEvent*>(actor.GetEventData(eventIndex));
    const bool play = ev.dwPlay != 0;
    if ((m_dwFlags & kFastForward) && play && ev.dwContinue == 0) return;
    if (play) {
        g_Sounddb.SetAutoFadeTimes(eSoundCatMusic, ev.fFadeIn, ev.fFadeOut);
        g_Sounddb.Play(ev.music, VECTOR3D::vZero, 2u, ev.fFadeIn);
        if (ev.dwContinue != 0)
            m_dwFlags &= ~kRestoreMusic;
        else if (!(m_dwFlags & kRestoreMusic))
            Out()->Error(
                "Music Track Event with cleared \"Continue\" flag after one that sets it ! Ignoring flag...");
    }
    g_Sounddb.SetMasterAttenuation(eSoundCatMusic, ev.fAttenuation, ev.fAttenuationTime);
}

void SequenceInstance::ExecuteTimeScale(TAMBLEActor& actor, SequenceActorState& state, int eventIndex) {
    const TAMBLETimeScaleEvent& ev = *static_cast<TAMBLETimeScaleEvent*>(actor.GetEventData(eventIndex));
    if (m_fSavedTimeScale == -1.0f) m_fSavedTimeScale = g_GameState.GetTimeScale();
    g_GameState.SetTimeScale(ev.fTimeScale);
    m_bViewChanged = 1;
    // A field of view of 0 would make the display's zoom infinite: it is left alone.
    if (ev.iFieldOfView != 0 && g_pDisplay)
        g_pDisplay->SetFieldOfViewDegrees(static_cast<float>(ev.iFieldOfView));
    const int found =
        state.iNextTimeScale >= 0 ? FindNextEventOfType(actor, state.iNextTimeScale, eEventTimeScale) : -1;
    state.iPrevTimeScale = state.iNextTimeScale;
    if (found >= 0) state.iNextTimeScale = found;
}
