#include "Engine/Anim/Actor.h"

#include "Engine/Anim/ClothObject.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Engine/Anim/ActorSound.h"
#include "Engine/Anim/AnimDataBase.h"
#include "Engine/Anim/Character.h"
#include "Engine/Core/GameState.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/DebugFlags.h"
#include "Engine/Model/ModelDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Include/InterruptsOff.h"

TLFastCriticalSection g_csActorPendingSetChannel;
TLFastCriticalSection g_csActorReleaseAll;
TLFastCriticalSection g_csCharacterSetUp;
Character* Actor::m_spCharacter = nullptr;

ChunkHeap<ActorRecord, 64>& g_ActorHeap() {
    static ChunkHeap<ActorRecord, 64> heap;
    return heap;
}

namespace {

constexpr unsigned int kRunAlways = 8;
constexpr unsigned int kDetectAlways = 0x20;
constexpr int kDisableAnimationSetting = 6;

bool s_bClockInjected = false;
float s_fInjectedNow = 0.0f;
float s_fInjectedStep = 0.0f;

// The working samples of node evaluation, shared by every actor (evaluation is one at a time).
NewAnimFrame afInterpolated, afBlend, afTrans, afBlended, afTransed;
VECTOR3D vExtrapolated;
SimpleFrame sfIdentity;
int s_fNoBlendingFrames = 0;
int s_fNoTransFrames = 0;
VECTOR3D g_vDeltaBlendCorrection;
TLFastCriticalSection* s_csSetChannel = nullptr;

TLFastCriticalSection& SetChannelLock() {
    if (!s_csSetChannel) s_csSetChannel = new TLFastCriticalSection;
    return *s_csSetChannel;
}

// The owner's model when it is a character, with a reference.
Character* OwnerCharacter(const Object* object) {
    if (!object || !g_pModeldb || object->GetModelID() == 0) return nullptr;
    Model* m = g_pModeldb->GetModelFromId(object->GetModelID());
    if (!m) return nullptr;
    // A model still loading may not be a character yet either.
    Character* c = m->IsValid() && m->Type() != eGeometryCharacter ? nullptr : dynamic_cast<Character*>(m);
    if (!c) m->Release(0);
    return c;
}

void ReleaseUnit(DataUnit* u) {
    if (u) u->Release(0);
}

bool SameSign(float a, float b) { return a * b >= 0.0f; }

}  // namespace

float AnimClock::Now() { return s_bClockInjected ? s_fInjectedNow : g_GameState.GetGameTimer(); }
float AnimClock::Step() { return s_bClockInjected ? s_fInjectedStep : g_GameState.GetTimeStep(); }
void AnimClock::Inject(float now, float step) {
    s_bClockInjected = true;
    s_fInjectedNow = now;
    s_fInjectedStep = step;
}
void AnimClock::Restore() { s_bClockInjected = false; }

// ---- Construction --------------------------------------------------------------------------------

Actor::Actor(Object* object)
    : m_iAnimateIndex(0),
      m_dwFlags(0),
      m_dwTransitionFlags(0),
      m_iCurrentLOD(0),
      m_aiCollidedNodes{},
      m_vRootTranslation(0.0f, 0.0f, 0.0f),
      m_vPrevRootTranslation(0.0f, 0.0f, 0.0f),
      m_vPrevPos(0.0f, 0.0f, 0.0f),
      m_vPrevPrevPos(0.0f, 0.0f, 0.0f),
      m_vLastMainRoot(0.0f, 0.0f, 0.0f),
      m_vLastBlendRoot(0.0f, 0.0f, 0.0f),
      m_fRootTransFraction(1.0f),
      m_fRootBlendFraction(0.0f),
      m_afRootScale{1.0f, 1.0f, 1.0f},
      m_vAbsVel(0.0f, 0.0f, 0.0f),
      m_pObject(object),
      m_iLODVertexCount(0),
      m_pPending(nullptr),
      m_pSkin(nullptr),
      m_iSkinnedIndex(-1),
      m_iMeshRefs(0) {
    if (object) m_LastFrame = static_cast<const SimpleFrame&>(object->GetFrame());
}

Actor::~Actor() {
    DisableAnimation(false);
    ReleaseAllDataUnitDependencies();
    if (m_pSoundPlayer) {
        m_pSoundPlayer->PlaySound(0, 0, nullptr);
        delete m_pSoundPlayer;
        m_pSoundPlayer = nullptr;
    }
    DeleteSkin();
    // The rendered-resource sweep destroys the skin once the frames drawing from it are done.
    if (m_pSkin) m_pSkin->Delete();
    m_pSkin = nullptr;
}

Actor* Actor::Create(Object* object) { return new (g_ActorHeap().Allocate()) Actor(object); }

void Actor::Destroy(Actor* actor) {
    if (!actor) return;
    actor->~Actor();
    g_ActorHeap().Free(reinterpret_cast<ActorRecord*>(actor));
}

void Actor::SetObject(Object* object, Character* character) {
    if (m_pObject && m_pObject->IsModelSetUp()) ReleaseAllDataUnitDependencies();
    if (m_pSoundPlayer) m_pSoundPlayer->PlaySound(0, 0, nullptr);
    m_pObject = object;
    m_dwFlags &= ~(kLodDown | kLodUp | kSetUp | kAnimated);
    m_iCurrentLOD = 0;
    m_iLODVertexCount = 0;
    m_NodeRecords.Clear();
    m_SphereCentres.Clear();
    if (object) {
        m_AnimatedBox = object->GetStaticBoundingBox();
        UpdateWorldSphere();
    }
    if (character && character->IsValid()) SetUpForCharacter(character);
}

void Actor::StopTransitionsAndBlends(bool blends) {
    for (NodeController& c : m_Controllers) {
        c.m_TransitionSource = 0;
        c.m_dwFlags &= ~(blends ? (NodeController::kInTransition | NodeController::kBlending)
                                : NodeController::kInTransition);
    }
}

void Actor::SetUpForCharacter(Character* character) {
    g_csCharacterSetUp.Enter();
    if (m_dwFlags & kSetUp) {
        g_csCharacterSetUp.Leave();
        return;
    }
    const int nodes = character->GetNumNodes();
    const bool rebuilt = m_NodeTable.Count() != nodes;
    if (rebuilt) {
        m_aiCollidedNodes[0] = 0;
        m_NodeTable.Clear();
        m_NodeTable.SetSize(nodes);
        for (int i = 0; i < nodes; ++i) m_NodeTable[i] = 0;
        m_Controllers.Clear();
        NodeController c;
        std::memset(static_cast<void*>(&c), 0, sizeof c);
        c.m_FixedRotation.SetIdentity();
        c.m_iAttachedObject = -1;
        c.m_Animation = character->GetDefaultAnimationId();
        c.m_fSpeed = 1.0f;
        c.m_fBlendFraction = 0.5f;
        m_Controllers.Add(c);
        m_Attachments.Clear();
    }
    m_iCurrentLOD = 0;
    m_iLODVertexCount = LODVertexCount(character, m_iCurrentLOD);
    for (int i = 0; i < character->GetNumBoundingSpheres(); ++i)
        m_SphereCentres.Add(VECTOR3D(0.0f, 0.0f, 0.0f));
    m_AnimatedBox = character->GetBoundingBox();
    UpdateWorldSphere();
    if (!rebuilt) StopTransitionsAndBlends(true);
    m_dwFlags |= kSetUp;
    g_csCharacterSetUp.Leave();
}

Character* Actor::GetCharacter(int) const {
    Character* c = OwnerCharacter(m_pObject);
    if (c && c->IsValid() && !(m_dwFlags & kSetUp)) const_cast<Actor*>(this)->SetUpForCharacter(c);
    return c;
}

void Actor::DisableAnimation(bool evaluateOnce) {
    if (m_pSoundPlayer) m_pSoundPlayer->PlaySound(0, 0, nullptr);
    if (evaluateOnce) AnimateCharacter(true);
    m_dwFlags |= kDisabled;
}

// ---- Controllers -----------------------------------------------------------------------------------

NodeController* Actor::CreateOrGetNodeController(int node) {
    Character* held = nullptr;
    if (!(m_dwFlags & kSetUp)) held = GetCharacter(0);
    if (node < 0 || node >= m_NodeTable.Count()) {
        ReleaseUnit(held);
        return m_Controllers.IsEmpty() ? nullptr : &m_Controllers[0];
    }
    const int index = m_NodeTable[node];
    if (m_Controllers[index].m_iNode == node) {
        ReleaseUnit(held);
        return &m_Controllers[index];
    }
    if (!held) held = GetCharacter(0);
    NodeController c = m_Controllers[index];
    c.m_dwFlags &= ~(NodeController::kAlwaysApplyRotations | NodeController::kNotCollideable |
                     NodeController::kWaiting | NodeController::kLocked);
    c.m_iNode = node;
    c.m_iAttachedObject = -1;
    c.m_iFixedRotationMode = 0;
    c.m_FixedRotation.SetIdentity();
    c.m_pObjectRelativeRotation = nullptr;
    c.m_pJointRelativeRotation = nullptr;
    c.m_pFixedGlobalMatrix = nullptr;
    c.m_pGlobalMatrixDest = nullptr;
    const int added = m_Controllers.Add(c);
    m_NodeTable[node] = static_cast<int16_t>(added);
    if (held && held->IsValid() && node < held->GetNumNodes())
        SetNodeControllerRecursive(held, held->GetNode(node).firstChild, added);
    ReleaseUnit(held);
    return &m_Controllers[added];
}

void Actor::SetNodeControllerRecursive(const Character* character, int node, int index) {
    while (node != 0) {
        if (m_Controllers[m_NodeTable[node]].m_iNode != node) {
            m_NodeTable[node] = static_cast<int16_t>(index);
            SetNodeControllerRecursive(character, character->GetNode(node).firstChild, index);
        }
        node = character->GetNode(node).nextSibling;
    }
}

NodeController* Actor::GetNodeController(int node) const {
    if (!(m_dwFlags & kSetUp)) ReleaseUnit(GetCharacter(0));
    if (m_Controllers.IsEmpty()) return nullptr;
    if (node < 0 || node >= m_NodeTable.Count()) return const_cast<NodeController*>(&m_Controllers[0]);
    return const_cast<NodeController*>(&m_Controllers[m_NodeTable[node]]);
}

DataUnitID Actor::GetAnimID(int node) const {
    const NodeController* c = GetNodeController(node);
    return c ? c->m_Animation : DataUnitID(0);
}
float Actor::GetAnimTime(int node) const {
    const NodeController* c = GetNodeController(node);
    return c ? c->m_fTime : 0.0f;
}
float Actor::GetAnimSpeed(int node) const {
    const NodeController* c = GetNodeController(node);
    return c ? c->m_fSpeed : 0.0f;
}
DataUnitID Actor::GetBlendAnimID(int node) const {
    const NodeController* c = GetNodeController(node);
    return c ? c->m_BlendAnimation : DataUnitID(0);
}
bool Actor::IsAnimDone(int node) const {
    const NodeController* c = GetNodeController(node);
    return c &&
           (c->m_dwFlags & (NodeController::kEnded | NodeController::kWaiting)) == NodeController::kEnded;
}
bool Actor::IsNodeCollideable(int node) const {
    const NodeController* c = GetNodeController(node);
    return !c || (c->m_dwFlags & NodeController::kNotCollideable) == 0;
}

void Actor::ClearTransitions() { StopTransitionsAndBlends(false); }

void Actor::StopAnimating(int node) {
    ActorSetChannel request;
    request.flags = ActorSetChannel::kSpeed;
    request.speed = 0.0f;
    SetChannel(node, &request);
}

void Actor::SetGlobalMatrixDest(int node, SimpleFrame* dest) {
    if (NodeController* c = CreateOrGetNodeController(node)) c->m_pGlobalMatrixDest = dest;
}
void Actor::SetObjectRelativeRotationMatrixSource(int node, RotMat* source) {
    if (NodeController* c = CreateOrGetNodeController(node)) c->m_pObjectRelativeRotation = source;
}
void Actor::SetJointRelativeRotationMatrixSource(int node, RotMat* source) {
    if (NodeController* c = CreateOrGetNodeController(node)) c->m_pJointRelativeRotation = source;
}
void Actor::AlwaysApplyNodeRotations(int node, bool on) {
    if (NodeController* c = CreateOrGetNodeController(node))
        c->m_dwFlags = on ? (c->m_dwFlags | NodeController::kAlwaysApplyRotations)
                          : (c->m_dwFlags & ~NodeController::kAlwaysApplyRotations);
}

void Actor::CopyCurrentPoseToCaptured(int node) {
    if (node < 0 || node >= m_NodeRecords.Count()) return;
    NodeRecord& r = m_NodeRecords[node];
    r.capturedRotation = r.currentRotation;
    r.capturedTranslation = r.currentTranslation;
}

// ---- Setting channels ------------------------------------------------------------------------------

int Actor::SetChannel(int node, ActorSetChannel* request) {
    Character* character = OwnerCharacter(m_pObject);
    if (!character || character->IsInvalid()) {
        ReleaseUnit(character);
        return 1;
    }
    if (character->IsValid() && !(m_dwFlags & kSetUp)) SetUpForCharacter(character);
    DataUnit* waitFor = character->IsPending() ? character : nullptr;
    Animation* anim = nullptr;
    Animation* blend = nullptr;
    auto done = [&](int result) {
        ReleaseUnit(blend);
        ReleaseUnit(anim);
        ReleaseUnit(character);
        return result;
    };
    if (request->animation != 0) {
        anim = g_Animdb.GetAnimFromId(request->animation);
        if (!anim || anim->IsInvalid()) {
            if (m_pObject)
                m_pObject->Error("Trying to set INVALID animation %#08x!",
                                 static_cast<unsigned int>(request->animation));
            return done(1);
        }
        if (anim->IsPending() && !waitFor) waitFor = anim;
    }
    if ((request->flags & ActorSetChannel::kBlend) && request->blendAnimation != 0) {
        blend = g_Animdb.GetAnimFromId(request->blendAnimation);
        if (!blend || blend->IsInvalid()) {
            if (m_pObject)
                m_pObject->Error("Trying to set INVALID blend animation %#08x!",
                                 static_cast<unsigned int>(request->blendAnimation));
            return done(1);
        }
        if (blend->IsPending() && !waitFor) waitFor = blend;
    }
    if (waitFor) {
        if (QueuePendingSetChannel(node, request, waitFor) == 2) {
            if (waitFor != character)
                if (NodeController* c = CreateOrGetNodeController(node))
                    c->m_dwFlags |= NodeController::kWaiting;
            return done(2);
        }
    }
    if (character->IsValid() && !(m_dwFlags & kSetUp)) SetUpForCharacter(character);
    if (!(m_dwFlags & kSetUp)) return done(1);  // the character never became usable
    NodeController* controller = CreateOrGetNodeController(node);
    if (!controller) return done(1);
    if (!(request->flags & ActorSetChannel::kApplyNow)) {
        g_csActorPendingSetChannel.Enter();
        if (m_pPending) {
            QueueSetChannel(node, request);
            controller->m_dwFlags |= NodeController::kWaiting;
            g_csActorPendingSetChannel.Leave();
            return done(2);
        }
        g_csActorPendingSetChannel.Leave();
    }
    controller->m_dwFlags &= ~NodeController::kWaiting;
    if (request->animation == 0 &&
        (request->flags & ~(ActorSetChannel::kRootSwitches | ActorSetChannel::kApplyNow)) == 0) {
        SetRootNodeTranslationAndRotation(request);
        return done(3);
    }
    // The speed is always the animation's own times the caller's factor.
    Animation* speedOf = anim;
    Animation* current = nullptr;
    if (!speedOf && (request->flags & ActorSetChannel::kSpeed) && controller->m_Animation != 0) {
        current = g_Animdb.GetAnimFromId(controller->m_Animation);
        speedOf = current;
    }
    if (speedOf && speedOf->IsValid()) {
        request->speed =
            speedOf->GetSpeed() * ((request->flags & ActorSetChannel::kSpeed) ? request->speed : 1.0f);
        request->flags |= ActorSetChannel::kSpeed;
    }
    ReleaseUnit(current);
    if (anim) {
        if (!anim->IsValid() || anim->GetNumNodes() != character->GetNumNodes()) {
            if (m_pObject)
                m_pObject->Error("'%s' is the wrong animation for this character!", anim->GetName());
            return done(1);
        }
        if (request->flags & ActorSetChannel::kTime) {
            const float length = anim->GetLength();
            if (!(request->time == length && !anim->IsLooping()))
                request->time = std::fmod(request->time, length);
        }
        EnableAnimation();
        if (node == 0 && request->animation != controller->m_Animation) {
            NodeController& root = *controller;
            const bool inTransition = (root.m_dwFlags & NodeController::kInTransition) != 0;
            if (!inTransition || request->animation == root.m_TransitionSource) {
                m_dwTransitionFlags = m_dwFlags;
                m_vPrevPrevPos = m_vPrevPos;
                if (inTransition) IgnoreRootTranslationForOneFrame();
            } else {
                IgnoreRootTranslationForOneFrame();
            }
            const bool backwards = (request->flags & ActorSetChannel::kSpeed) && request->speed < 0.0f;
            m_vPrevPos = backwards ? anim->GetMaxTranslation() : VECTOR3D(0.0f, 0.0f, 0.0f);
            if (m_dwFlags & kRotateFrame) m_dwFlags |= kRecaptureRotation;
            m_dwFlags &= ~kIgnoreRootTransition;
            m_dwFlags |= kSettingRoot;
        }
        if (node == 0 && DoesRootNodeTranslateFrameAny() && (request->flags & ActorSetChannel::kTime) &&
            request->time > 0.0f)
            IgnoreRootTranslationForOneFrame();
        CopyCurrentPoseToCaptured(node);
        if (request->animation != controller->m_Animation &&
            !(request->flags & ActorSetChannel::kTransitionTime)) {
            request->transitionTime = anim->GetTransitionTime(controller->m_Animation);
            request->flags |= ActorSetChannel::kTransitionTime;
        }
    }
    if (node == 0 && blend && (controller->m_dwFlags & NodeController::kBlending) &&
        request->blendAnimation != controller->m_BlendAnimation)
        IgnoreRootTranslationForOneFrame();
    controller->Set(request, this);
    request->flags &= ~ActorSetChannel::kLock;
    m_dwFlags &= ~kSettingRoot;
    if (node >= 0 && node < character->GetNumNodes() && character->GetNode(node).firstChild != 0)
        SetChannelRecursive(character, character->GetNode(node).firstChild, request);
    if (request->flags & ActorSetChannel::kRootSwitches) SetRootNodeTranslationAndRotation(request);
    return done(3);
}

void Actor::SetChannelRecursive(const Character* character, int node, const ActorSetChannel* request) {
    while (node != 0) {
        NodeController& c = m_Controllers[m_NodeTable[node]];
        const bool own = c.m_iNode == node;
        const bool skip = own && (c.m_dwFlags & NodeController::kLocked) &&
                          !(request->flags & ActorSetChannel::kIntoLocked);
        if (!skip) {
            if (own || (request->flags & ActorSetChannel::kNotCollideable)) c.Set(request, this);
            if (request->animation != 0) CopyCurrentPoseToCaptured(node);
            SetChannelRecursive(character, character->GetNode(node).firstChild, request);
        }
        node = character->GetNode(node).nextSibling;
    }
}

void Actor::SetTransFraction(int node, float fraction) {
    Character* character = OwnerCharacter(m_pObject);
    if (!character || !character->IsValid() || !(m_dwFlags & kSetUp) || node < 0 ||
        node >= character->GetNumNodes()) {
        ReleaseUnit(character);
        return;
    }
    // Iterative over the later siblings, recursive into the children.
    struct Walk {
        static void Run(Actor* a, const Character* ch, int n, float w) {
            while (true) {
                NodeController& c = a->m_Controllers[a->m_NodeTable[n]];
                c.m_dTransFract = w;
                c.SetTransitionTimesFromFraction();
                if (ch->GetNode(n).firstChild != 0) Run(a, ch, ch->GetNode(n).firstChild, w);
                n = ch->GetNode(n).nextSibling;
                if (n == 0) return;
            }
        }
    };
    Walk::Run(this, character, node, fraction);
    ReleaseUnit(character);
}

void Actor::UnlockChannel(int node) {
    Character* character = OwnerCharacter(m_pObject);
    if (!character || character->IsInvalid()) {
        ReleaseUnit(character);
        return;
    }
    ActorSetChannel request;
    const int parent = character->IsValid() && node > 0 && node < character->GetNumNodes()
                           ? character->GetNodeParent(node)
                           : -1;
    if (parent >= 0 && (m_dwFlags & kSetUp)) {
        const NodeController* p = GetNodeController(parent);
        request.animation = p->m_Animation;
        request.flags = ActorSetChannel::kSpeed | ActorSetChannel::kTime;
        request.speed = p->m_fSpeed;
        request.time = p->m_fTime;
        // The parent's speed already holds the animation's own factor.
        if (Animation* a = g_Animdb.GetAnimFromId(p->m_Animation)) {
            if (a->IsValid() && a->GetSpeed() != 0.0f) request.speed /= a->GetSpeed();
            a->Release(0);
        }
    } else {
        request.flags = ActorSetChannel::kIntoLocked;
    }
    ReleaseUnit(character);
    SetChannel(node, &request);
}

// ---- Controllers: setting and timing ---------------------------------------------------------------

void NodeController::Set(const ActorSetChannel* r, Actor* actor) {
    TLFastCriticalSection& lock = SetChannelLock();
    lock.Enter();
    if (r->flags & ActorSetChannel::kNotCollideable) m_dwFlags |= kNotCollideable;
    if (!(m_dwFlags & kBlendEndsWithTransition)) {
        const bool wasBlending = (m_dwFlags & kBlending) != 0;
        const DataUnitID oldBlend = m_BlendAnimation;
        if (r->flags & ActorSetChannel::kBlend) {
            m_BlendAnimation = r->blendAnimation;
            m_dwFlags = m_BlendAnimation != 0 ? (m_dwFlags | kBlending) : (m_dwFlags & ~kBlending);
        }
        if (r->flags & ActorSetChannel::kBlendSync)
            m_dwFlags = (r->flagValues & ActorSetChannel::kBlendSync) ? (m_dwFlags | kBlendSync)
                                                                      : (m_dwFlags & ~kBlendSync);
        if (r->flags & ActorSetChannel::kBlendFraction) {
            m_fBlendFraction = r->blendFraction;
            if (!(m_fBlendFraction > 0.0f) || m_fBlendFraction > 1.0f) {
                m_fBlendFraction = 0.0f;
                m_dwFlags &= ~kBlending;
            } else if (m_BlendAnimation != 0) {
                m_dwFlags |= kBlending;
            }
            if ((m_dwFlags & kBlending) && m_iNode == 0 && !(wasBlending && oldBlend == m_BlendAnimation)) {
                actor->IgnoreRootTranslationForOneFrame();
                actor->SetRootBlendFraction(m_fBlendFraction);
            }
        }
    }
    if (r->flags & ActorSetChannel::kSpeed) {
        const float old = m_fSpeed;
        m_fSpeed = r->speed;
        if (old * m_fSpeed < 0.0f && (r->animation == 0 || r->animation == m_Animation))
            UpdateTiming(actor, true, true, false);
    }
    if (r->animation != 0 && r->animation != m_Animation) {
        const float s0 = m_fSpeed, f0 = m_dTransFract;
        const bool wasInTransition = (m_dwFlags & kInTransition) != 0;
        const bool hadBlendEnds = (m_dwFlags & kBlendEndsWithTransition) != 0;
        m_fTransitionTime = (r->flags & ActorSetChannel::kTransitionTime) ? r->transitionTime : 0.2f;
        m_dwFlags &= ~(kBlendEndsWithTransition | kFromCapturedPose);
        bool keepTime = false;
        if (m_fTransitionTime > 0.0f && m_Animation != 0) {
            m_dTransFract = 1.0f;
            m_fTransitionStart = AnimClock::Now();
            m_fTransitionEnd = m_fTransitionStart + m_fTransitionTime;
            if (wasInTransition && r->animation != m_TransitionSource) {
                m_dwFlags |= kFromCapturedPose;
            } else {
                const float leavingTime = m_fTime;
                if (wasInTransition && r->animation == m_TransitionSource &&
                    (m_fTransitionSourceSpeed == 0.0f || SameSign(m_fTransitionSourceSpeed, r->speed))) {
                    // A reversal mirrors the running cross-fade and keeps the time of the animation returned
                    // to.
                    m_dTransFract = 1.0f - f0;
                    SetTransitionTimesFromFraction();
                    const float back = m_fTransitionSourceTime;
                    m_fTransitionSourceTime = leavingTime;
                    m_fTime = back;
                    keepTime = true;
                } else {
                    m_fTransitionSourceTime = leavingTime;
                }
                m_fTransitionSourceSpeed = s0;
                m_TransitionSource = m_Animation;
                if ((m_dwFlags & kBlending) && !(r->flags & ActorSetChannel::kBlend) && !hadBlendEnds)
                    m_dwFlags |= kBlendEndsWithTransition;
            }
            if (m_iNode == 0) actor->SetRootTransFraction(m_dTransFract);
            m_dwFlags |= kInTransition;
        } else {
            m_TransitionSource = 0;
            m_dwFlags &= ~kInTransition;
        }
        m_Animation = r->animation;
        if (!keepTime) m_fTime = 0.0f;
        const bool blendRides = (m_dwFlags & (kBlendEndsWithTransition | kInTransition)) ==
                                (kBlendEndsWithTransition | kInTransition);
        if (!((r->flags & ActorSetChannel::kBlend) && r->blendAnimation != 0) && !blendRides) {
            m_BlendAnimation = 0;
            m_dwFlags &= ~kBlending;
        }
        m_dwFlags &= ~kEnded;
        UpdateTiming(actor, true, true, false);
    }
    if (r->flags & ActorSetChannel::kTime) {
        m_fTime = r->time;
        m_dwFlags &= ~kEnded;
    } else if (r->animation != 0 && r->animation == m_Animation && (m_dwFlags & kEnded)) {
        m_fTime = 0.0f;
        m_dwFlags &= ~kEnded;
    }
    m_dwFlags = (r->flags & ActorSetChannel::kLock) ? (m_dwFlags | kLocked) : (m_dwFlags & ~kLocked);
    lock.Leave();
}

void NodeController::UpdateTiming(Actor* actor, bool alsoPrevious, bool noAdvance, bool previous) {
    if (!previous && (m_dwFlags & kInTransition) && alsoPrevious) UpdateTiming(actor, true, noAdvance, true);
    DataUnitID& id = previous ? m_TransitionSource : m_Animation;
    float& time = previous ? m_fTransitionSourceTime : m_fTime;
    float& speed = previous ? m_fTransitionSourceSpeed : m_fSpeed;
    if (id == 0) return;
    Animation* a = g_Animdb.GetAnimFromId(id);
    if (a && a->IsPending()) {
        a->Release(0);
        return;
    }
    if (!a || !a->IsValid()) {
        g_Debug.GetOutput()->Error("Trying to play invalid main animation (ID:%#08x)!\n",
                                   static_cast<unsigned int>(id));
        ReleaseUnit(a);
        id = 0;
        return;
    }
    const float L = a->GetLength();
    float v = speed;
    Animation* blend = nullptr;
    float Lb = 0.0f;
    if ((m_dwFlags & kBlending) && m_BlendAnimation != 0) {
        blend = g_Animdb.GetAnimFromId(m_BlendAnimation);
        if (blend && blend->IsPending()) {
            g_Debug.GetOutput()->Debug(
                "WARNING! Stall on blended animation '%s' (ID: %#08x) in UPDATE TIMING!\n", blend->GetName(),
                static_cast<unsigned int>(m_BlendAnimation));
            while (blend->IsPending()) sdk::KernelYield();
        }
        if (blend && !blend->IsValid()) {
            blend->Release(0);
            blend = nullptr;
        }
        if (blend) Lb = blend->GetLength();
    }
    if (!previous && blend && (m_dwFlags & kBlendSync))
        v = (1.0f - m_fBlendFraction * (1.0f - L / Lb)) * speed;
    if (noAdvance) v = 0.0f;
    const float t0 = time;
    float t = t0 + AnimClock::Step() * v;
    const bool passed = v < 0.0f ? t < 0.0f : t > L;
    const float e = 0.00001f;
    if (passed && t - L > 0.0f && t - L < e && v > 0.0f)
        t = a->IsLooping() ? 0.0f : L;
    else if (passed && v < 0.0f && t > -e && t < 0.0f)
        t = a->IsLooping() ? L : 0.0f;
    else
        t = std::fmod(t, L + e);
    const bool ended =
        v >= 0.0f ? (t + (t - t0) >= L || passed) : ((2.0f * t - t0 <= 0.0f || passed) && t0 != 0.0f);
    if (!previous) m_dwFlags = ended ? (m_dwFlags | kEnded) : (m_dwFlags & ~kEnded);
    const float mainSpeed = m_fSpeed;
    if (ended && !a->IsLooping()) {
        if (v > 0.0f)
            t = L;
        else if (v < 0.0f)
            t = 0.0f;
        speed = 0.0f;
    }
    if (passed && m_iNode == 0 && !(actor->GetFlags() & Actor::kSettingRoot) && a->IsLooping() &&
        !(previous && (m_dwFlags & kFromCapturedPose))) {
        VECTOR3D T = a->GetMaxTranslation();
        if (blend) {
            T = T + (blend->GetMaxTranslation() - T) * actor->GetRootBlendFraction();
            if (!previous) {
                actor->LastMainRootPosition() -= a->GetMaxTranslation();
                actor->LastBlendRootPosition() -= blend->GetMaxTranslation();
            }
        }
        // The step's direction tells a backward wrap, not the time: one that ends within the snap
        // of 0 already stands at L, and taken as a forward wrap it moved the owner two loops ahead.
        VECTOR3D& base = actor->RootPositionBase(previous);
        base = v < 0.0f ? T : base - T;
        if (actor->DoesRootNodeRotateFrame()) actor->SetFlag(Actor::kRecaptureRotation, true);
    }
    if (t < 0.0f) t += L;
    if (mainSpeed != 0.0f) {
        DoAnimEvents(actor, a, t0, t);
        if (blend) {
            const float k = (m_dwFlags & kBlendSync) && L > 0.0f ? Lb / L : 1.0f;
            DoAnimEvents(actor, blend, t0 * k, t * k);
        }
    }
    time = t;
    if (m_dwFlags & kInTransition) UpdateTransitionFactors();
    ReleaseUnit(blend);
    a->Release(0);
}

void NodeController::DoAnimEvents(Actor* actor, Animation* animation, float t0, float t1) {
    if (!actor || !animation) return;
    float start = t0, end = t1;
    if (m_fSpeed < 0.0f) {
        start = t1;
        end = t0;
    }
    const bool wrapped = start > end;
    for (int i = 0; i < animation->GetEventCount(); ++i) {
        AnimationEvent* e = animation->GetEvent(i);
        const bool fires =
            wrapped ? (e->time >= start || e->time < end) : (e->time >= start && e->time < end);
        if (!fires) continue;
        if (actor->GetNodeController(e->node) == this) actor->AddEvent(e, animation->GetID());
    }
}

void NodeController::UpdateTransitionFactors() {
    const float now = AnimClock::Now();
    if (m_fTransitionStart <= now && now <= m_fTransitionEnd && m_fTransitionTime > 0.0f) {
        const float f = (now - m_fTransitionStart) / m_fTransitionTime;
        const float e = f <= 0.5f ? 2.0f * f * f : -2.0f * f * f + 4.0f * f - 1.0f;
        m_dTransFract = 1.0f - e;
    } else {
        m_dTransFract = 0.0f;
        m_TransitionSource = 0;
        m_dwFlags &= ~kInTransition;
        if (m_dwFlags & kBlendEndsWithTransition)
            m_dwFlags &= ~(kBlendEndsWithTransition | kBlending | kInTransition);
    }
}

void NodeController::SetTransitionTimesFromFraction() {
    const float w = m_dTransFract;
    const float u = w <= 0.5f ? 1.0f - std::sqrt(w / 2.0f) : std::sqrt((1.0f - w) / 2.0f);
    m_fTransitionStart = AnimClock::Now() - u * m_fTransitionTime;
    m_fTransitionEnd = m_fTransitionStart + m_fTransitionTime;
}

int NodeController::ResolveAnimationPointers() {
    const DataUnitID ids[3] = {m_Animation, m_TransitionSource,
                               (m_dwFlags & kBlending) ? m_BlendAnimation : DataUnitID(0)};
    Animation** slots[3] = {&m_pAnimation, &m_pTransitionSource, &m_pBlend};
    for (int i = 0; i < 3; ++i) {
        *slots[i] = nullptr;
        if (ids[i] == 0) continue;
        Animation* a = g_Animdb.GetAnimFromId(ids[i]);
        if (!a || !a->IsValid()) {
            ReleaseUnit(a);
            ReleaseAnimationPointers();
            return 1;
        }
        *slots[i] = a;
    }
    return 0;
}

void NodeController::ReleaseAnimationPointers() {
    for (Animation** slot : {&m_pAnimation, &m_pTransitionSource, &m_pBlend}) {
        ReleaseUnit(*slot);
        *slot = nullptr;
    }
}

void NodeController::ApplyChannelMatrix(SimpleFrame& frame) const {
    RotMat r;
    std::memcpy(r.m, frame.m, sizeof r.m);
    if (m_pJointRelativeRotation) {
        RotMat bt;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) bt.m[i][j] = m_pJointRelativeRotation->m[j][i];
        r = bt * r;
    }
    if (m_pObjectRelativeRotation) r = r * *m_pObjectRelativeRotation;
    std::memcpy(frame.m, r.m, sizeof r.m);
}

void NodeController::ApplyFixedGlobalMatrix(SimpleFrame& frame) const {
    RotMat c = *m_pFixedGlobalMatrix;
    if (m_pJointRelativeRotation) {
        RotMat bt;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) bt.m[i][j] = m_pJointRelativeRotation->m[j][i];
        c = bt * c;
    }
    if (m_pObjectRelativeRotation) c = c * *m_pObjectRelativeRotation;
    RotMat r, rt;
    std::memcpy(r.m, frame.m, sizeof r.m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rt.m[i][j] = r.m[j][i];
    r = r * (rt * c);
    std::memcpy(frame.m, r.m, sizeof r.m);
}

void NodeController::Compute(SimpleFrame& frame, Actor* actor) {
    const bool solving = (actor->GetFlags() & Actor::kComputingSolve) != 0;
    if ((m_iFixedRotationMode == 1 && solving) || (m_iFixedRotationMode == 2 && !solving)) {
        RotMat r, mt;
        std::memcpy(r.m, frame.m, sizeof r.m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) mt.m[i][j] = m_FixedRotation.m[j][i];
        // M^T R: the rows (the node's axes) mix, so M turns about an axis in the node's own frame.
        r = r * mt;
        std::memcpy(frame.m, r.m, sizeof r.m);
    }
    if (!(actor->GetFlags() & Actor::kPlayingSequence) || (m_dwFlags & kAlwaysApplyRotations)) {
        if (m_pObjectRelativeRotation || m_pJointRelativeRotation) ApplyChannelMatrix(frame);
        if (m_pGlobalMatrixDest) *m_pGlobalMatrixDest = frame;
        if (m_pFixedGlobalMatrix) ApplyFixedGlobalMatrix(frame);
    }
    if (m_iAttachedObject >= 0)
        actor->ComputeAttachmentFrame(this, m_pGlobalMatrixDest ? *m_pGlobalMatrixDest : frame);
}

// ---- Per frame ---------------------------------------------------------------------------------------

void Actor::UpdateAnimationTimes() {
    if (g_pDebugFlags->GetState(kDisableAnimationSetting) || IsAnimationDisabled()) return;
    for (int i = 0; i < m_Controllers.Count(); ++i) m_Controllers[i].UpdateTiming(this, true, false, false);
}

void Actor::UpdateAbsoluteVelocity() {
    if (g_pDebugFlags->GetState(kDisableAnimationSetting) || IsAnimationDisabled() || !m_pObject) return;
    m_vAbsVel = m_pObject->GetPosition() - m_LastFrame.position;
    m_LastFrame = static_cast<const SimpleFrame&>(m_pObject->GetFrame());
}

void Actor::AddEvent(AnimationEvent* event, DataUnitID animation) {
    m_FiredEvents.Add(FiredEvent{event, animation});
}

namespace {

// The message an animation event sends its actor's owner: the header, then the node and the
// animation that fired it.
struct AnimationEventMessage {
    GameMessage header;
    int32_t node;
    uint32_t animation;
};
static_assert(sizeof(AnimationEventMessage) == 20, "an animation event's message is 20 bytes");

}  // namespace

// Message events go out at once; sound events play through the sound player. The list keeps its
// storage for the next frame.
void Actor::ProcessEvents() {
    for (int i = 0; i < m_FiredEvents.Count(); ++i) {
        const FiredEvent& f = m_FiredEvents[i];
        if (f.event->type == AnimationEvent::kSound) {
            HandleSoundEvent(f.animation, f.event);
            continue;
        }
        if (f.event->type != AnimationEvent::kMessage || !m_pObject || !m_pObject->GetQFLObjectUnchecked())
            continue;
        AnimationEventMessage m;
        m.header.SetMsgValue(f.event->value);
        m.header.SetWord(1);
        m.header.SetAboutObject(nullptr);
        m.node = f.event->node;
        m.animation = f.animation;
        g_Message.Message(nullptr, m_pObject, &m.header, sizeof m, 7);
    }
    if (m_pSoundPlayer) m_pSoundPlayer->CleanUp();
    m_FiredEvents.SetSize(0);
}

void Actor::HandleSoundEvent(DataUnitID animation, SoundEvent* event) {
    if (!g_Animdb.DoesExist(animation)) return;
    Animation* a = g_Animdb.GetAnimFromId(animation);
    if (!a) return;
    if (!a->IsValid()) {
        a->Release();
        return;
    }
    if (!m_pSoundPlayer) m_pSoundPlayer = new ActorSound;
    DataUnitID sound = static_cast<DataUnitID>(event->value);
    if (sound == 0)
        sound = m_pSoundPlayer->PickRandomSound(const_cast<DataUnitID*>(a->GetSoundList()), a->NumSounds());
    m_pSoundPlayer->PlaySound(sound, animation, m_pObject);
    a->Release();
}

void Actor::SizeNodeRecords(int count) {
    m_NodeRecords.Clear();
    m_NodeRecords.SetSize(count);
    std::memset(static_cast<void*>(m_NodeRecords.Data()), 0, sizeof(NodeRecord) * static_cast<size_t>(count));
    StopTransitionsAndBlends(true);
}

bool Actor::AnimateCharacter(bool force) {
    m_dwFlags &= ~kSkinned;
    if (!force) {
        if (IsAnimationDisabled() && !(m_dwFlags & (kLodDown | kLodUp))) return false;
        if (!m_pObject || !m_pObject->IsVisible()) return false;
        const bool always = m_pObject->RunState() == kRunAlways || m_pObject->DetectState() == kDetectAlways;
        if (!always && !(m_dwFlags & kPlayingSequence) && !m_pObject->WasRendered()) return false;
    }
    Character* character = OwnerCharacter(m_pObject);
    if (character && character->IsValid() && !(m_dwFlags & kSetUp)) SetUpForCharacter(character);
    if (!character || !character->IsValid()) {
        ReleaseUnit(character);
        return false;
    }
    if (m_iLODVertexCount == 0) {
        character->Error("is an animating character with no vertices!");
        character->Release(0);
        return false;
    }
    if (m_Controllers.IsEmpty() || m_Controllers[0].m_Animation == 0) {
        character->Release(0);
        return false;
    }
    for (int i = 0; i < m_Controllers.Count(); ++i) {
        if (m_Controllers[i].ResolveAnimationPointers() != 0) {
            for (int k = i - 1; k >= 0; --k) m_Controllers[k].ReleaseAnimationPointers();
            character->Release(0);
            return false;
        }
    }
    bool levelChanged = false;
    if (!m_pSkin) m_pSkin = new ActorSkin;
    if (m_dwFlags & (kLodDown | kLodUp)) {
        m_pObject->FreeTransformedBoundingNodes();
        StopTransitionsAndBlends(false);
        const int step = (m_dwFlags & kLodDown) ? 1 : -1;
        const int next = m_iCurrentLOD + step;
        if (next >= 0 && next < character->GetNumLODs()) m_iCurrentLOD = next;
        m_iLODVertexCount = LODVertexCount(character, m_iCurrentLOD);
        m_pSkin->DeleteOldSkin();
        m_pObject->ResetModelLighting();
        m_dwFlags &= ~(kLodDown | kLodUp);
        levelChanged = true;
    } else if (m_pSkin->GetOldSkinSize() != m_iLODVertexCount) {
        m_pSkin->DeleteOldSkin();
    }
    m_pSkin->SwapSkins();
    if (m_NodeRecords.Count() != character->GetNumNodes()) SizeNodeRecords(character->GetNumNodes());
    m_spCharacter = character;
    sfIdentity.SetIdentityMatrix();
    afBlend.rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    afTrans.rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    // The walk's resolved pointers must belong to this frame's controllers.
    // Solves easing back set their controllers first; solving chains are evaluated again after the
    // whole pose, with their fixed rotations applied.
    const bool solves = !m_Solves.IsEmpty();
    if (solves) {
        m_dwFlags |= kComputingSolve;
        UnSolve();
        m_dwFlags &= ~kComputingSolve;
    }
    ComputeNodeMatrices(0, sfIdentity, 0, 0);
    if (solves) {
        m_dwFlags |= kComputingSolve;
        Solve();
        m_dwFlags &= ~kComputingSolve;
    }
    for (int i = 0; i < m_Controllers.Count(); ++i) m_Controllers[i].ReleaseAnimationPointers();
    m_dwFlags |= kAnimated;
    ComputeSkinAndBounding();
    // The owner's cloth moves with the skin at the finest level only.
    if (m_pObject && m_pObject->HasCloth()) {
        if (m_iCurrentLOD == 0)
            m_pObject->GetCloth()->AnimateCloth(m_pObject);
        else
            m_pObject->GetCloth()->Reset(true);
    }
    m_spCharacter = nullptr;
    if (levelChanged) {
        if (CallBack* c = m_pObject->GetCallBackManager().Get(eCallBackLOD)) c->DoLODCallBack();
    }
    character->Release(0);
    return true;
}

// ---- Node matrices -----------------------------------------------------------------------------------

void Actor::ComputeNodeMatrices(int node, const SimpleFrame& parent, int sourceNode, unsigned int pass) {
    const Character* ch = m_spCharacter;
    NodeController* C = &m_Controllers[m_NodeTable[node]];
    NodeRecord& R = m_NodeRecords[node];
    Animation* A = C->m_pAnimation;
    if (node == 0 && pass == 0 && ch) {
        // The stored frame is the inverse of the rest frame skinning starts from; what the inverse's
        // rounding leaves of an axis the root does not leave counts as the origin.
        const SimpleFrame& inverse = ch->GetNode(0).frame;
        for (int i = 0; i < 3; ++i) {
            const float at = -(inverse.m[0][i] * inverse.position.x + inverse.m[1][i] * inverse.position.y +
                               inverse.m[2][i] * inverse.position.z);
            m_vRootRest[i] = std::fabs(at) < 0.01f ? 0.0f : at;
        }
    }
    if (pass == 0) {
        if (C->m_dwFlags & NodeController::kBlending) ComputeNodeMatrices(node, parent, sourceNode, 2);
        if (C->m_dwFlags & NodeController::kInTransition) {
            if (C->m_dwFlags & NodeController::kFromCapturedPose) {
                const Quaternion& q = R.capturedRotation;
                if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 0.0f)
                    g_Debug.GetOutput()->Error("Actor with no skin doing transition!");
                afTrans.rotation = R.capturedRotation;
                afTrans.translation = R.capturedTranslation;
            } else {
                ComputeNodeMatrices(node, parent, sourceNode, 1);
            }
        }
    } else {
        A = pass == 1 ? C->m_pTransitionSource : C->m_pBlend;
    }
    if (!A || !A->IsValid()) return;
    const NAFI& T = A->GetNAFI(node);
    const unsigned int n = T.keyCount;
    const uint32_t savedFlags = m_dwFlags;
    float t = C->m_fTime;
    if (pass == 1 || (pass == 2 && (C->m_dwFlags & NodeController::kBlendEndsWithTransition))) {
        m_dwFlags = m_dwTransitionFlags;
        t = C->m_fTransitionSourceTime;
    }
    if (pass != 0) {
        if (pass == 2 && (C->m_dwFlags & NodeController::kBlendSync)) {
            const Animation* base = (C->m_dwFlags & NodeController::kBlendEndsWithTransition)
                                        ? C->m_pTransitionSource
                                        : C->m_pAnimation;
            const float L = base && base->IsValid() ? base->GetLength() : 1.0f;
            t = t / L * A->GetLength();
        } else if (A->GetLength() < t) {
            t = std::fmod(t, A->GetLength());
        }
    }
    bool singleKey = false;
    if (n == 0) {
        if (pass != 0) {
            (pass == 2 ? s_fNoBlendingFrames : s_fNoTransFrames) = 1;
            m_dwFlags = savedFlags;
            return;
        }
        R.frame = parent;
        R.sourceNode = sourceNode;
    } else {
        if (n == 1 || t == 0.0f) {
            A->GetKey(T, 0, afInterpolated);
            singleKey = true;
        } else {
            NewAnimFrame prev, next, extra;
            bool haveExtra = false, interpolate = true;
            if (A->GetKeyTime(T, n - 1) < t) {
                if (!A->IsLooping()) {
                    A->GetKey(T, n - 1, afInterpolated);
                    interpolate = false;
                } else {
                    A->GetKey(T, n - 1, prev);
                    A->GetKey(T, 0, next);
                    next.time = A->GetLength();
                    if (node == 0 && T.IsTranslated() && (m_dwFlags & (kTranslateAny | kRotateFrame))) {
                        A->GetKey(T, n - 2, extra);
                        haveExtra = true;
                    }
                }
            } else {
                int lo = 0, hi = static_cast<int>(n) - 1, mid = 0;
                NewAnimFrame K;
                // Only the times are read while searching.
                while (lo <= hi) {
                    mid = (lo + hi) / 2;
                    const float kt = A->GetKeyTime(T, static_cast<unsigned>(mid));
                    if (t < kt)
                        hi = mid - 1;
                    else if (kt < t)
                        lo = mid + 1;
                    else
                        break;
                }
                A->GetKey(T, static_cast<unsigned>(mid), K);
                if (K.time < t) {
                    prev = K;
                    A->GetKey(T, static_cast<unsigned>(mid + 1), next);
                } else if (mid == 0) {
                    // Before the first key: the first key holds.
                    afInterpolated = K;
                    interpolate = false;
                } else {
                    A->GetKey(T, static_cast<unsigned>(mid - 1), prev);
                    next = K;
                }
                if (interpolate && next.time == t) {
                    afInterpolated = next;
                    interpolate = false;
                }
            }
            if (interpolate) {
                const float u = (t - prev.time) / (next.time - prev.time);
                afInterpolated.time = t;
                afInterpolated.translation =
                    T.IsTranslated() ? prev.translation + (next.translation - prev.translation) * u
                                     : T.constant;
                if (haveExtra) {
                    const float w = (t - extra.time) / (prev.time - extra.time);
                    vExtrapolated = extra.translation + (prev.translation - extra.translation) * w;
                    const uint32_t axes = m_dwFlags & kTranslateAny;
                    if (axes & kTranslateX) afInterpolated.translation.x = vExtrapolated.x;
                    if (axes & kTranslateY) afInterpolated.translation.y = vExtrapolated.y;
                    if (axes & kTranslateZ) afInterpolated.translation.z = vExtrapolated.z;
                    afInterpolated.rotation = axes ? extra.rotation.SlerpTo(prev.rotation, w)
                                                   : prev.rotation.SlerpTo(next.rotation, w - 1.0f);
                } else {
                    afInterpolated.rotation = prev.rotation.SlerpTo(next.rotation, u);
                }
            }
        }
        NewAnimFrame* S = ComputeNodeBlending(node, C, &T, &afInterpolated, pass, singleKey);
        if (!S) {
            m_dwFlags = savedFlags;
            return;
        }
        SimpleFrame local;
        local.position = S->translation;
        S->rotation.ToMatrix(local.m);
        R.frame.AnimMatMult(local, parent);
        R.sourceNode = node;
        R.currentRotation = S->rotation;
        R.currentTranslation = S->translation;
    }
    s_fNoBlendingFrames = 0;
    s_fNoTransFrames = 0;
    if (C->m_iNode == node) {
        C->Compute(R.frame, this);
        if (node == 0) {
            ComputeRootNodeTranslation(R.frame, false);
            m_fRootTransFraction = C->m_dTransFract;
            m_fRootBlendFraction = C->m_fBlendFraction;
            R.currentTranslation = R.frame.position;
            R.frame.position.y -= m_fRootDrop;
        }
    }
    const CharacterNode& cn = ch->GetNode(node);
    if (cn.firstChild != 0) ComputeNodeMatrices(cn.firstChild, R.frame, R.sourceNode, 0);
    if (cn.nextSibling != 0 && node != m_iSubtreeOnly)
        ComputeNodeMatrices(cn.nextSibling, parent, sourceNode, 0);
}

NewAnimFrame* Actor::ComputeNodeBlending(int node, const NodeController* C, const NAFI* T,
                                         NewAnimFrame* sample, unsigned int pass, bool singleKey) {
    const uint32_t cf = C->m_dwFlags;
    if (!(cf & (NodeController::kBlending | NodeController::kInTransition))) return sample;
    if (pass == 2) {
        afBlend = *sample;
        return nullptr;
    }
    if (pass == 1) {
        afTrans = *sample;
        return nullptr;
    }
    const bool rides = (cf & NodeController::kBlendEndsWithTransition) != 0;
    const bool constantOnly = !T->IsTranslated() && !singleKey;
    NewAnimFrame* result = sample;
    if ((cf & NodeController::kBlending) && s_fNoBlendingFrames == 0 && !(rides && s_fNoTransFrames)) {
        const NewAnimFrame& B = rides ? afTrans : *sample;
        const VECTOR3D P = rides ? afTrans.translation : (constantOnly ? T->constant : sample->translation);
        const float f = C->m_fBlendFraction;
        afBlended.time = sample->time;
        afBlended.translation = P + (afBlend.translation - P) * f;
        if (node == 0) {
            if ((m_dwFlags & kTranslateAny) && m_fRootBlendFraction != f)
                g_vDeltaBlendCorrection =
                    afBlended.translation - (m_vLastMainRoot + (m_vLastBlendRoot - m_vLastMainRoot) * f);
            m_vLastMainRoot = P;
            m_vLastBlendRoot = afBlend.translation;
        }
        afBlended.rotation = B.rotation.SlerpTo(afBlend.rotation, f);
        result = &afBlended;
    }
    if ((cf & NodeController::kInTransition) && s_fNoTransFrames == 0) {
        const float w = C->m_dTransFract;
        if (node == 0) {
            NewAnimFrame& F = rides ? afBlended : afTrans;
            SimpleFrame frame;
            frame.position = F.translation;
            F.rotation.ToMatrix(frame.m);
            ComputeRootNodeTranslation(frame, true);
            F.translation = frame.position;
        }
        if (rides) {
            afTransed.translation = sample->translation + (result->translation - sample->translation) * w;
            afTransed.rotation = sample->rotation.SlerpTo(result->rotation, w);
        } else {
            const VECTOR3D Q = (result == sample && constantOnly) ? T->constant : result->translation;
            afTransed.translation = Q + (afTrans.translation - Q) * w;
            afTransed.rotation = result->rotation.SlerpTo(afTrans.rotation, w);
        }
        afTransed.time = sample->time;
        result = &afTransed;
    }
    return result;
}

// ---- Root motion -------------------------------------------------------------------------------------

void Actor::RootSwitch(uint32_t bit, bool on) {
    ActorSetChannel request;
    request.ChangeFlag(bit, on);
    SetChannel(0, &request);
}

void Actor::SetRootNodeTranslationAndRotation(const ActorSetChannel* r) {
    static const uint32_t kMap[][2] = {{0x1000, kTranslateX},    {0x2000, kTranslateY}, {0x4000, kTranslateZ},
                                       {0x10000, kStripX},       {0x20000, kStripY},    {0x40000, kStripZ},
                                       {0x80000, kStripRotation}};
    for (const auto& m : kMap)
        if (r->flags & m[0]) SetFlag(m[1], (r->flagValues & m[0]) != 0);
    if (r->flags & 0x8000) {
        if (r->flagValues & 0x8000) {
            if (!(m_dwFlags & kRotateFrame)) m_dwFlags |= kRecaptureRotation;
            m_dwFlags |= kRotateFrame;
        } else {
            m_RootRotationRef = SimpleFrame();
            m_dwFlags &= ~kRotateFrame;
        }
    }
}

void Actor::MoveOwner(const VECTOR3D& translation, const float (*rotation)[3]) {
    if (!m_pObject) return;
    Frame& f = m_pObject->GetFrameDirty();
    f.position += translation;
    if (rotation)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) f.m[i][j] = rotation[i][j];
}

void Actor::ComputeRootNodeTranslation(SimpleFrame& F, bool previous) {
    const NodeController& root = m_Controllers[0];
    const bool inTransition = (root.m_dwFlags & NodeController::kInTransition) != 0;
    const uint32_t saved = m_dwFlags;
    const bool stoodIn = previous && inTransition;
    if (stoodIn) m_dwFlags = m_dwTransitionFlags;
    const VECTOR3D T = F.position;
    VECTOR3D& D = previous ? m_vPrevRootTranslation : m_vRootTranslation;
    VECTOR3D& B = previous ? m_vPrevPrevPos : m_vPrevPos;
    static const uint32_t kMove[3] = {kTranslateX, kTranslateY, kTranslateZ};
    static const uint32_t kStrip[3] = {kStripX, kStripY, kStripZ};
    // The body stays over the object's origin where the skeleton's root rests: at the origin for a
    // root at the feet, at the hips' height for a root at the hips.
    for (int i = 0; i < 3; ++i)
        if (m_dwFlags & (kMove[i] | kStrip[i])) F.position[i] = m_vRootRest[i];
    const bool blendCorrects =
        (root.m_dwFlags & NodeController::kBlending) && m_fRootBlendFraction != root.m_fBlendFraction;
    bool apply = false;
    // The one-frame bit is spent by this computation; a stood-in word is kept as the transition flags.
    auto finish = [&]() {
        m_dwFlags &= ~kIgnoreRootOneFrame;
        if (stoodIn) {
            m_dwTransitionFlags = m_dwFlags;
            m_dwFlags = saved;
        }
    };
    if (!(m_dwFlags & kTranslateAny)) {
        D = VECTOR3D(0.0f, 0.0f, 0.0f);
        if ((m_dwFlags & kStripAll) != kStripAll && !previous && inTransition &&
            m_vPrevRootTranslation.Mag2() >= 1.17549435e-38f && !(m_dwFlags & kIgnoreRootOneFrame)) {
            if (blendCorrects) D = g_vDeltaBlendCorrection;
            if (!(m_dwFlags & kIgnoreRootTransition))
                D = D + (m_vPrevRootTranslation - D) * root.m_dTransFract;
            apply = true;
        }
    } else {
        if (m_dwFlags & kIgnoreRootOneFrame) {
            m_dwFlags &= ~kIgnoreRootOneFrame;
            if (!(m_dwFlags & kPlayingSequence)) {
                B = T;
                finish();
                return;
            }
        }
        D = T - B;
        if (blendCorrects) D = g_vDeltaBlendCorrection;
        if (!previous && inTransition && !(m_dwFlags & kIgnoreRootTransition))
            D = D + (m_vPrevRootTranslation - D) * root.m_dTransFract;
        for (int i = 0; i < 3; ++i) {
            D[i] *= m_afRootScale[i];
            if (!(m_dwFlags & kMove[i]) || (m_dwFlags & kStrip[i])) D[i] = 0.0f;
        }
        apply = true;
    }
    B = T;
    if (m_dwFlags & kRecaptureRotation) {
        m_RootRotationRef = F;
        if (m_pObject) m_ObjectRotationRef = static_cast<const SimpleFrame&>(m_pObject->GetFrame());
        m_dwFlags &= ~kRecaptureRotation;
    }
    bool rotate = false;
    if (m_dwFlags & kStripRotation)
        std::memcpy(F.m, m_RootRotationRef.m, sizeof F.m);
    else
        rotate = (m_dwFlags & kRotateFrame) != 0;
    if (previous) {
        finish();
        return;
    }
    if (rotate && m_pObject) {
        // New owner rotation Ro x RF^T x Rr: the root's turn since the references were taken.
        float rft[3][3], tmp[3][3], out[3][3];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rft[i][j] = F.m[j][i];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) {
                tmp[i][j] = m_ObjectRotationRef.m[i][0] * rft[0][j] +
                            m_ObjectRotationRef.m[i][1] * rft[1][j] + m_ObjectRotationRef.m[i][2] * rft[2][j];
            }
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                out[i][j] = tmp[i][0] * m_RootRotationRef.m[0][j] + tmp[i][1] * m_RootRotationRef.m[1][j] +
                            tmp[i][2] * m_RootRotationRef.m[2][j];
        const SimpleFrame& ro = m_ObjectRotationRef;
        m_vRootTranslation = VECTOR3D(ro.m[0][0] * D.x + ro.m[0][1] * D.y + ro.m[0][2] * D.z,
                                      ro.m[1][0] * D.x + ro.m[1][1] * D.y + ro.m[1][2] * D.z,
                                      ro.m[2][0] * D.x + ro.m[2][1] * D.y + ro.m[2][2] * D.z);
        MoveOwner(m_vRootTranslation, out);
        std::memcpy(F.m, m_RootRotationRef.m, sizeof F.m);
    } else if (apply && m_pObject) {
        const SimpleFrame& ro = m_pObject->GetFrame();
        m_vRootTranslation = VECTOR3D(ro.m[0][0] * D.x + ro.m[0][1] * D.y + ro.m[0][2] * D.z,
                                      ro.m[1][0] * D.x + ro.m[1][1] * D.y + ro.m[1][2] * D.z,
                                      ro.m[2][0] * D.x + ro.m[2][1] * D.y + ro.m[2][2] * D.z);
        MoveOwner(m_vRootTranslation, nullptr);
    }
    finish();
}

// ---- Pending requests --------------------------------------------------------------------------------

Actor::PendingSetChannel::PendingSetChannel(Actor* actor, int node, const ActorSetChannel& request,
                                            DataUnit* unit)
    : DataUnitEvent(actor, static_cast<DataUnitEventHandler>(&Actor::DataUnit_Event)),
      m_pWaitingFor(unit),
      m_iNode(node),
      m_Request(request),
      m_pOlder(nullptr),
      m_pNewer(nullptr),
      m_fQueuedAt(AnimClock::Now()) {
    m_Request.flags |= ActorSetChannel::kApplyNow;
}

void Actor::PushPending(PendingSetChannel* p) {
    p->m_pOlder = m_pPending;
    if (m_pPending) m_pPending->m_pNewer = p;
    m_pPending = p;
}

void Actor::UnlinkPending(PendingSetChannel* p) {
    if (p->m_pNewer) p->m_pNewer->m_pOlder = p->m_pOlder;
    if (p->m_pOlder) p->m_pOlder->m_pNewer = p->m_pNewer;
    if (m_pPending == p) m_pPending = p->m_pOlder;
    p->m_pHandler = nullptr;
    if (p->ReleaseReference() == 0) delete p;
}

int Actor::QueuePendingSetChannel(int node, ActorSetChannel* request, DataUnit* unit) {
    for (;;) {
        if (unit->IsValid()) return 3;
        if (unit->IsInvalid()) return 1;
        auto* p = new PendingSetChannel(this, node, *request, unit);
        g_csActorPendingSetChannel.Enter();
        PushPending(p);
        g_csActorPendingSetChannel.Leave();
        if (unit->AddDependant(p)) return 2;
        ReleasePendingSetChannel(p);
    }
}

void Actor::QueueSetChannel(int node, ActorSetChannel* request) {
    PushPending(new PendingSetChannel(this, node, *request, nullptr));
}

void Actor::ReleasePendingSetChannel(PendingSetChannel* p) {
    g_csActorPendingSetChannel.Enter();
    UnlinkPending(p);
    g_csActorPendingSetChannel.Leave();
}

void Actor::DataUnit_Event(DataUnit* unit, DataUnitEvent* event) {
    auto* P = static_cast<PendingSetChannel*>(event);
    g_csActorReleaseAll.Enter();
    if (!m_pPending) {
        g_csActorReleaseAll.Leave();
        return;
    }
    auto catchUp = [](PendingSetChannel* q) {
        if (q->m_Request.flags & ActorSetChannel::kCatchUp)
            q->m_Request.time += AnimClock::Now() - q->m_fQueuedAt;
    };
    if (unit->IsValid()) {
        if (P->m_pOlder) {
            P->m_pWaitingFor = nullptr;
            g_csActorReleaseAll.Leave();
            return;
        }
        catchUp(P);
        SetChannel(P->m_iNode, &P->m_Request);
    } else {
        if (m_pObject)
            m_pObject->Error("Invalid animation (ID %#08x) played!\n",
                             static_cast<unsigned int>(unit->GetID()));
    }
    P->m_pWaitingFor = nullptr;
    g_csActorPendingSetChannel.Enter();
    PendingSetChannel* Q = P->m_pNewer;
    while (Q && !Q->m_pWaitingFor) {
        catchUp(Q);
        g_csActorPendingSetChannel.Leave();
        SetChannel(Q->m_iNode, &Q->m_Request);
        g_csActorPendingSetChannel.Enter();
        PendingSetChannel* next = Q->m_pNewer;
        UnlinkPending(Q);
        Q = next;
    }
    g_csActorPendingSetChannel.Leave();
    ReleasePendingSetChannel(P);
    g_csActorReleaseAll.Leave();
}

void Actor::ReleaseAllDataUnitDependencies() {
    g_csActorReleaseAll.Enter();
    g_csActorPendingSetChannel.Enter();
    PendingSetChannel* p = m_pPending;
    while (p) {
        PendingSetChannel* older = p->m_pOlder;
        if (p->m_pWaitingFor) p->m_pWaitingFor->ReleaseDependant(p);
        p->m_pHandler = nullptr;
        if (p->ReleaseReference() == 0) delete p;
        p = older;
    }
    m_pPending = nullptr;
    g_csActorPendingSetChannel.Leave();
    g_csActorReleaseAll.Leave();
}

bool Actor::IsAnyAnimationPending() const {
    g_csActorPendingSetChannel.Enter();
    const bool pending = m_pPending != nullptr;
    g_csActorPendingSetChannel.Leave();
    return pending;
}

// ---- Memory and data ---------------------------------------------------------------------------------

int Actor::GetMemoryUsage() const {
    return static_cast<int>(
        sizeof(Actor) + (m_pSoundPlayer ? sizeof(ActorSound) : 0) + m_NodeTable.Capacity() * sizeof(int16_t) +
        m_Controllers.Capacity() * sizeof(NodeController) + m_NodeRecords.Capacity() * sizeof(NodeRecord) +
        m_SphereCentres.Capacity() * sizeof(VECTOR3D));
}

int Actor::Prefetch(unsigned int flags) {
    int result = 3;
    for (const NodeController& c : m_Controllers)
        for (DataUnitID id : {c.m_Animation, c.m_BlendAnimation, c.m_TransitionSource})
            if (id != 0 && g_Animdb.Prefetch(id, flags, ePrefetchLeave, true) == 2) result = 2;
    return result;
}
