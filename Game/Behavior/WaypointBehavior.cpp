#include "Game/Behavior/WaypointBehavior.h"

#include <cfloat>
#include <cstdlib>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/OriginalObjectTable.h"
#include "Game/Behavior/BeckonBehavior.h"
#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/Locomotion/MoveToBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Damage/DamageInfo.h"
#include "Game/Damage/DamageableQFLObject.h"
#include "Game/Npc/Npc.h"
#include "Game/Npc/Waypoint.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Id = NpcBehaviorManager;
using WaypointParams = WaypointDef;

constexpr struct {
    int successMsg = 1;
    int moveSpeed = 1;  // run
    float closeEnough = 0.7f;
    int hostility = WaypointBehavior::kHostileNever;
    int initialMethod = 1;
    float arrivalRadius = 5.0f;
    float departureRadius = 15.0f;
} kDefault;

const char* const kDestroyed = "WaypointBehavior waypoint has been destroyed?\n";

Object* Instance(int id) { return g_pLevelObj ? g_pLevelObj->GetObjectByInstanceId(id) : nullptr; }

bool Alive(Object* o) {
    if (!o) return false;
    const DamageableQFLObject* d = DamageableQFLObject::Get(o);
    return d && (d->IsInvulnerable() || d->GetHealth() > 0.0f);
}

}  // namespace

WaypointBehavior::WaypointBehavior(int id, BodyResources resources, BehaviorManager* manager)
    : Behavior(id, resources, manager) {}

Npc* WaypointBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

void WaypointBehavior::FreeFromWorld(Npc* npc, bool freed) {
    if (!npc) return;
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, !freed);
    npc->GetCollisionSystem().SetNotCollideable(freed);
    npc->SetOverrideMovement(freed);
}

void WaypointBehavior::Start() {
    m_iPlaceState = kNotPlaced;
    m_rPlaceTime = -1.0f;
    const ParamClass params = GetParams();
    Object* first = params.Int(Def::InitialMethod, kDefault.initialMethod) != 0
                        ? Instance(params.Int(Def::WaypointObj, 0))
                        : FindClosestWaypoint();
    m_dwFlags &= ~(kBeckonDone | kMoving);
    m_dwFlags |= kLoadLeading;
    if (params.Int(Def::HostilityActive, kDefault.hostility) == kHostileAlways)
        m_dwFlags |= kAddHostility;
    else
        m_dwFlags &= ~kAddHostility;
    Npc* npc = Owner();
    if (npc) npc->PushRunDetectAlways();
    if (!first) {
        if (npc) npc->GetEngineObject()->Error(kDestroyed);
        SendToParent(kFinished, nullptr);
        return;
    }
    GotoWaypoint(first);
}

void WaypointBehavior::GotoWaypoint(Object* waypoint) {
    m_iPlaceState = kNotPlaced;
    m_rPlaceTime = -1.0f;
    m_olWaypoint.SetObject(waypoint);
    // A gesture seen before this leg says nothing about the followers at the next stop.
    m_dwFlags &= ~kBeckonDone;
    const ParamClass w = waypoint->GetParams();
    MoveToInit init;
    init.m_olTarget.SetObject(waypoint);
    init.m_rArrivalRadius =
        w.Float(WaypointParams::CloseEnoughRadius, kDefault.closeEnough) * steering::kLevelUnit;
    init.m_eMoveState =
        w.Int(WaypointParams::NPCMoveSpeed, kDefault.moveSpeed) == 1 ? eMS_Running : eMS_Walking;
    const Npc* npc = Owner();
    init.m_fCeilingEdges = npc && npc->CanWalkOnCeilings() ? 1 : 0;
    init.m_fStopOnArrival = w.Int(WaypointParams::StopAtWaypoint, 0) > 0 ? 1 : 0;
    if (m_dwFlags & kMoving)
        ChangeChildBehavior(Id::kMoveTo, Id::kMoveTo, kWholeBody, &init);
    else
        AddChildBehavior(Id::kMoveTo, kWholeBody, &init);
    m_dwFlags |= kMoving;
}

Object* WaypointBehavior::GetNextWaypoint(Object* from, const Object* previous) const {
    if (!from) return nullptr;
    Object* candidates[64];
    int count = 0;
    LinkWalker walk;
    walk.SetObject(from);
    while (Object* o = walk.Next())
        if (o != previous && Waypoint::Is(o) && count < 64) candidates[count++] = o;
    if (count == 0) return nullptr;
    return count == 1 ? candidates[0] : candidates[DecisionRand() % count];
}

namespace {

// The objects a walk of the route has listed: an open-addressed table of pointers whose entries
// count as empty unless stamped with the walk's number, so that a walk starts without clearing it.
class SeenSet {
public:
    void Begin(size_t expected) {
        if (++m_uiWalk == 0) {
            std::fill(m_Slots.begin(), m_Slots.end(), Slot{});
            m_uiWalk = 1;
        }
        if (m_Slots.size() < 2 * expected + 16) Resize(2 * expected + 16);
        m_uiCount = 0;
    }
    // False when the object was listed already.
    bool Insert(Object* o) {
        if (2 * (m_uiCount + 1) > m_Slots.size()) Resize(2 * m_Slots.size());
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = Hash(o) & mask;; i = (i + 1) & mask) {
            Slot& s = m_Slots[i];
            if (s.walk != m_uiWalk) {
                s = Slot{o, m_uiWalk};
                ++m_uiCount;
                return true;
            }
            if (s.object == o) return false;
        }
    }

private:
    struct Slot {
        Object* object = nullptr;
        unsigned int walk = 0;
    };
    static size_t Hash(const Object* o) {
        const auto v = reinterpret_cast<uintptr_t>(o);
        return static_cast<size_t>((v >> 4) * 0x9E3779B97F4A7C15ull >> 20);
    }
    void Resize(size_t wanted) {
        size_t n = 64;
        while (n < wanted) n <<= 1;
        std::vector<Slot> old;
        old.swap(m_Slots);
        m_Slots.assign(n, Slot{});
        m_uiCount = 0;
        for (const Slot& s : old)
            if (s.walk == m_uiWalk) Insert(s.object);
    }

    std::vector<Slot> m_Slots;
    unsigned int m_uiWalk = 0;
    size_t m_uiCount = 0;
};

// Whether objects are waypoints, remembering within one walk the last templates asked about: a
// route's waypoints share a few templates.
class WaypointTest {
public:
    bool operator()(const Object* o) {
        const int t = o->GetTemplateIndex();
        for (int i = 0; i < 4; ++i)
            if (m_iTemplate[i] == t) return m_bWaypoint[i];
        const bool is = Waypoint::Is(o);
        m_iTemplate[m_uiNext] = t;
        m_bWaypoint[m_uiNext] = is;
        m_uiNext = (m_uiNext + 1) & 3u;
        return is;
    }

private:
    int m_iTemplate[4] = {-1, -1, -1, -1};
    bool m_bWaypoint[4] = {};
    unsigned int m_uiNext = 0;
};

}  // namespace

Object* WaypointBehavior::ClosestOnRoute(Object* start, const VECTOR3D& to) {
    if (!start) return nullptr;
    // Scratch kept between calls: the route is walked at every fight's end and at every start
    // that looks for the nearest waypoint.
    static std::vector<Object*> s_list;
    static SeenSet s_seen;
    s_list.clear();
    s_seen.Begin(s_list.capacity());
    s_list.push_back(start);
    s_seen.Insert(start);
    WaypointTest isWaypoint;
    Object* best = nullptr;
    float bestD2 = FLT_MAX;
    for (size_t i = 0; i < s_list.size(); ++i) {
        Object* w = s_list[i];
        const float d2 = (w->GetPosition() - to).Mag2();
        if (d2 < bestD2) {
            bestD2 = d2;
            best = w;
        }
        LinkWalker walk;
        walk.SetObject(w);
        // Most links lead back to waypoints listed already: the compact table is asked first.
        // An object that is no waypoint is marked too; it would be turned away every time.
        while (Object* o = walk.Next())
            if (s_seen.Insert(o) && isWaypoint(o)) s_list.push_back(o);
    }
    return best;
}

Object* WaypointBehavior::FindClosestWaypoint() {
    Npc* npc = Owner();
    if (!npc) return nullptr;
    return ClosestOnRoute(Instance(GetParams().Int(Def::WaypointObj, 0)),
                          npc->GetEngineObject()->GetPosition());
}

void WaypointBehavior::LoadLeadingParameters() {
    const ParamClass params = GetParams();
    m_daFollowers.Clear();
    int count = 0;
    const int* list = params.List(Def::FollowerList, &count);
    for (int i = 0; i < count; ++i) {
        Object* o = Instance(list[i]);
        if (Alive(o)) m_daFollowers.Add(ObjectLink(o));
    }
    const float wait = params.Float(Def::DepartureRadius, kDefault.departureRadius) * steering::kLevelUnit;
    const float lead = params.Float(Def::ArrivalRadius, kDefault.arrivalRadius) * steering::kLevelUnit;
    m_rWaitRadius2 = wait * wait;
    m_rLeadRadius2 = lead * lead;
    m_dwFlags &= ~kLoadLeading;
}

void WaypointBehavior::GoOn() {
    Object* current = m_olWaypoint.GetObject();
    Object* next = GetNextWaypoint(current, m_olPrevWaypoint.GetObject());
    m_olPrevWaypoint.SetObject(current);
    if (next)
        GotoWaypoint(next);
    else
        SendToParent(kFinished, nullptr);
}

int WaypointBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    switch (child) {
        case Id::kMoveTo: {
            if (message == kFailed) {
                SendToParent(kFinished, nullptr);
                return 1;
            }
            if (message != kFinished) return 1;
            RemoveChild(Id::kMoveTo);
            m_dwFlags &= ~kMoving;
            Object* waypoint = m_olWaypoint.GetObject();
            if (!waypoint) {
                if (Npc* npc = Owner()) npc->GetEngineObject()->Error(kDestroyed);
                SendToParent(kFinished, nullptr);
                return 1;
            }
            const ParamClass w = waypoint->GetParams();
            if (m_iPlaceState == kNotPlaced && w.Int(WaypointParams::ExactLocation, 0) != 0) {
                m_iPlaceState = kPlacing;
                m_rPlaceTime = 1.0f;
                FreeFromWorld(Owner(), true);
                return 1;
            }
            if (m_iPlaceState == kPlacing) {
                m_iPlaceState = kPlaced;
                Npc* npc = Owner();
                FreeFromWorld(npc, false);
                if (npc) npc->GetMovementSystem().RealizeCustomOrientation();
            }
            Npc* npc = Owner();
            if (g_pMessage)
                g_pMessage->SendParameterMessage(waypoint, WaypointParams::SuccessMsg,
                                                 npc ? npc->GetEngineObject() : nullptr);
            if (Object* anim = Instance(w.Int(WaypointParams::AnimInstance, 0))) {
                AddChildBehavior(anim, kWholeBody, nullptr);
                return 1;
            }
            GoOn();
            return 1;
        }
        case Id::kRootPlayAnim:
            if (message == kFinished) {
                RemoveChild(Id::kRootPlayAnim);
                GoOn();
            }
            return 0;
        case Id::kBeckon:
            if (message == kFinished) m_dwFlags |= kBeckonDone;
            if (message == kEngaged) m_dwFlags &= ~kBeckonDone;
            return 0;
        case Id::kHostility:
            if (message == kEngaged) {
                m_dwFlags |= kInterrupted;
                if (m_dwFlags & kMoving) {
                    m_dwFlags &= ~kMoving;
                    RemoveChild(Id::kMoveTo);
                }
            } else if (message == kDisengaged) {
                if (m_dwFlags & kInterrupted) {
                    m_dwFlags &= ~kInterrupted;
                    ResumeAfterFight();
                }
                if (GetParams().Int(Def::HostilityActive, kDefault.hostility) != kHostileAlways) {
                    m_dwFlags &= ~kHasHostility;
                    RemoveChild(Id::kHostility);
                }
            }
            return 0;
        default:
            return 0;
    }
}

void WaypointBehavior::ResumeAfterFight() {
    Object* resume = nullptr;
    switch (GetParams().Int(Def::ReturnMethod, kReturnLast)) {
        case kReturnClosest:
            resume = FindClosestWaypoint();
            m_olPrevWaypoint = m_olWaypoint;
            break;
        case kReturnNextClosest:
            resume = GetNextWaypoint(FindClosestWaypoint(), m_olPrevWaypoint.GetObject());
            m_olPrevWaypoint = m_olWaypoint;
            break;
        default:
            resume = m_olWaypoint.GetObject();
            break;
    }
    if (resume) {
        GotoWaypoint(resume);
        return;
    }
    if (Npc* npc = Owner()) npc->GetEngineObject()->Error(kDestroyed);
    SendToParent(kFinished, nullptr);
}

int WaypointBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message || (message->message->GetMsgValue() & 0xffffu) != kMsgDamage) return 0;
    if (message->size < sizeof(DamageMsg)) return 0;
    if (GetParams().Int(Def::HostilityActive, kDefault.hostility) != kHostileWhenDamaged) return 0;
    if (m_dwFlags & kHasHostility) return 0;
    HostilityInit init;
    init.investigatePoint = static_cast<const DamageMsg*>(message->message)->m_Info.m_vHitPoint;
    AddChildBehavior(Id::kHostility, kWholeBody, &init);
    m_dwFlags |= kHasHostility;
    return 0;
}

void WaypointBehavior::Lead() {
    Npc* npc = Owner();
    if (!npc) return;
    const VECTOR3D own = npc->GetEngineObject()->GetWorldSpaceBSphere().center;
    bool allClose = true;
    Object* behind = nullptr;
    for (int i = 0; i < m_daFollowers.Count();) {
        Object* f = m_daFollowers[i].GetObject();
        if (!Alive(f)) {
            m_daFollowers.RemoveSwapLast(i);
            continue;
        }
        const float d2 = (f->GetWorldSpaceBSphere().center - own).Mag2();
        if (d2 > m_rLeadRadius2) allClose = false;
        if (d2 > m_rWaitRadius2) behind = f;
        ++i;
    }
    if (m_daFollowers.Count() == 0) {
        if (GetParams().Int(Def::FailOnDeath, 0) != 0) {
            SendToParent(kFinished, nullptr);
            return;
        }
        allClose = false;
        behind = nullptr;
    }
    if (behind && (m_dwFlags & kMoving)) {
        m_dwFlags &= ~kMoving;
        BeckonInit init;
        init.m_olTarget.SetObject(behind);
        ChangeChildBehavior(Id::kMoveTo, Id::kBeckon, kWholeBody, &init);
    }
    // Only a leader that stopped to beckon walks on here; without the Beckon child the leader is
    // standing for another reason (its placement or the waypoint's animation).
    if (allClose && !(m_dwFlags & kMoving) && (m_dwFlags & kBeckonDone) && HaveChild(Id::kBeckon)) {
        if (Object* current = m_olWaypoint.GetObject()) GotoWaypoint(current);
        RemoveChild(Id::kBeckon);
    }
}

void WaypointBehavior::Place() {
    Npc* npc = Owner();
    Object* waypoint = m_olWaypoint.GetObject();
    if (!npc || !waypoint) return;
    const float t = 1.0f - m_rPlaceTime;
    Object* self = npc->GetEngineObject();
    Frame target = waypoint->GetFrame();
    Frame& frame = self->GetFrameDirty();
    frame.SlerpToFrame(target, t);
    frame.position = frame.position + (target.position - frame.position) * t;
    if (m_rPlaceTime != 0.0f) {
        m_rPlaceTime -= g_GameState.GetTimeStep();
        if (m_rPlaceTime < 0.0f) m_rPlaceTime = 0.0f;
    } else {
        InternalMessage(Id::kMoveTo, kFinished, nullptr);
    }
}

void WaypointBehavior::Update() {
    if (m_dwFlags & kLoadLeading) LoadLeadingParameters();
    if (m_dwFlags & kAddHostility) {
        m_dwFlags &= ~kAddHostility;
        if (!(m_dwFlags & kHasHostility)) {
            m_dwFlags |= kHasHostility;
            AddChildBehavior(Id::kHostility, kWholeBody, nullptr);
        }
    }
    if (m_daFollowers.Count() > 0) {
        const int before = m_daFollowers.Count();
        Lead();
        // Failing on the followers' death ends this update.
        if (before > 0 && m_daFollowers.Count() == 0 && GetParams().Int(Def::FailOnDeath, 0) != 0) return;
    }
    if (m_iPlaceState == kPlacing) Place();
}

void WaypointBehavior::Push() {
    if (Npc* npc = Owner()) {
        npc->PopRunDetectAlways();
        if (m_iPlaceState == kPlacing) FreeFromWorld(npc, false);
    }
}

void WaypointBehavior::Pop() {
    if (Npc* npc = Owner()) {
        npc->PushRunDetectAlways();
        if (m_iPlaceState == kPlacing) FreeFromWorld(npc, true);
    }
}

void WaypointBehavior::End() {
    if (Npc* npc = Owner()) {
        npc->PopRunDetectAlways();
        // A route cleared in the middle of a placement must not leave the NPC out of the world.
        if (m_iPlaceState == kPlacing) FreeFromWorld(npc, false);
    }
}

int WaypointBehavior::Save(DataResource* r) {
    m_olWaypoint.Save(r);
    m_olPrevWaypoint.Save(r);
    r->Write(m_iPlaceState);
    r->Write(m_rPlaceTime);
    r->Write(m_dwFlags);
    return 0;
}

int WaypointBehavior::Load(Object*, DataResource* r) {
    m_olWaypoint.ReleaseObject();
    m_olPrevWaypoint.ReleaseObject();
    m_olWaypoint.Load(r);
    m_olPrevWaypoint.Load(r);
    unsigned int state = 0;
    r->Read(&state);
    m_iPlaceState = static_cast<int>(state);
    r->Read(&m_rPlaceTime);
    r->Read(&m_dwFlags);
    m_dwFlags |= kLoadLeading;
    return 0;
}
