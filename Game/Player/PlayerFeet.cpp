// The hero's feet on uneven ground: while it stands, each leg the character names (a foot node
// whose value is its chain's length, two to four nodes) reaches for the ground found by a probe
// straight down under that foot, and the hips come down by what the lower foot needs, so that on a
// slope neither foot floats nor sinks. Moving, jumping or fighting, the legs ease back to the
// animation.
#include <algorithm>
#include <cmath>

#include "Engine/Anim/Actor.h"
#include "Engine/Anim/Character.h"
#include "Engine/Collide/Collide.h"
#include "Engine/Collide/Collider.h"
#include "Engine/Core/GameState.h"
#include "Engine/Land/Landscape.h"
#include "Engine/World/Object.h"
#include "Game/Player/Player.h"

namespace {
namespace playerfeet_cpp {

constexpr float kPlantTime = 0.2f;  // seconds to ease a leg onto the ground, or off it
// The probe looks this far above and below the foot; ground farther off (a ledge's drop, a roof)
// leaves that foot as the animation has it.
constexpr float kProbe = 0.3f * 2048.0f;
constexpr float kReach = 0.998f;  // a leg is never asked to be quite straight

struct Leg {
    int nodes[4];  // top node first, the foot last
    int count;
    VECTOR3D rest;  // the foot at rest, object space
    float length;   // the chain's bones end to end
};

VECTOR3D RestPosition(const Character& c, int node) {
    SimpleFrame bind;
    bind.SetTransposeXForm(c.GetNode(node).frame);
    return bind.position;
}

int FindLegs(const Character& c, Leg* legs, int most) {
    int n = 0;
    for (int foot = 1; foot < c.GetNumNodes() && n < most; ++foot) {
        const int count = c.GetNode(foot).value;
        if (count < 2 || count > 4) continue;
        Leg& leg = legs[n];
        leg.count = count;
        leg.length = 0.0f;
        int node = foot;
        bool whole = true;
        for (int k = count - 1; k >= 0; --k) {
            if (node < 0 || c.GetChannelFromNode(node) == -1) whole = false;
            if (!whole) break;
            leg.nodes[k] = node;
            if (k > 0) {
                const int parent = c.GetNodeParent(node);
                if (parent >= 0) leg.length += (RestPosition(c, node) - RestPosition(c, parent)).Mag();
                node = parent;
            }
        }
        if (!whole) continue;
        leg.rest = RestPosition(c, foot);
        ++n;
    }
    return n;
}

}  // namespace playerfeet_cpp
}  // namespace

bool Player::IsStandingToPlant() const {
    // Idle alone: not moving, falling, climbing, fighting or aiming.
    if (m_dwStates != (1u << ePS_Idle)) return false;
    if (m_pCollider && m_pCollider->IsModelPending()) return false;
    const Actor* actor = m_pEngineObject->GetActor();
    return actor && actor->GetAnimID(0) == GetReadyAnim();
}

bool Player::GroundUnderFoot(const VECTOR3D& foot, float* height) const {
    using playerfeet_cpp::kProbe;
    const VECTOR3D& at = m_pEngineObject->GetPosition();
    if (Object* walked = m_pModelWalk ? m_pModelWalk->GetObject() : nullptr) {
        const VECTOR3D start(foot.x, foot.y + kProbe, foot.z);
        VECTOR3D hit, normal;
        bool back = false;
        if (g_pCollide->DoesObjectBlockLineQFL(walked, start, VECTOR3D(0.0f, -2.0f * kProbe, 0.0f), &hit,
                                               false, 0.0f, &back, &normal) == 1 &&
            !back) {
            *height = hit.y;
            return true;
        }
        // A model without a tree to probe: the plane of the face walked on, through the point the
        // hero stands on.
        const VECTOR3D& n = m_pModelWalk->GetNormal();
        if (!(n.y >= m_pModelWalk->GetWalkablePolySlope()) || n.y <= 0.0f) return false;
        *height = at.y - (n.x * (foot.x - at.x) + n.z * (foot.z - at.z)) / n.y;
        return std::fabs(*height - at.y) <= kProbe;
    }
    VECTOR3D normal;
    const float y = g_pLand->ActualHeightAndNormal(m_pEngineObject->GetLayerIndex(), foot.x, foot.y + kProbe,
                                                   foot.z, &normal, 2, 0);
    if (!(std::fabs(y - at.y) <= kProbe)) return false;
    *height = y;
    return true;
}

void Player::PlantFeet() {
    using namespace playerfeet_cpp;
    Actor* actor = m_pEngineObject->GetActor();
    if (!actor) return;
    Character* c = actor->GetCharacter(0);
    if (!c) return;
    Leg legs[4];
    const int count = c->IsValid() ? FindLegs(*c, legs, 4) : 0;
    c->Release(0);
    const bool stand = count > 0 && IsStandingToPlant() && actor->IsAnimated();
    const Frame& frame = m_pEngineObject->GetFrame();
    const float ground = frame.position.y;
    VECTOR3D targets[4];
    float lowest = 0.0f;
    for (int i = 0; stand && i < count; ++i) {
        const VECTOR3D foot = frame.position + frame.RotateVector(legs[i].rest);
        float under = ground;
        if (!GroundUnderFoot(foot, &under)) under = ground;
        targets[i] = VECTOR3D(foot.x, foot.y + under - ground, foot.z);
        lowest = std::min(lowest, under - ground);
    }
    // The hips come down by what the lower foot lacks, eased as the legs are.
    const float want = stand ? -lowest : 0.0f;
    const float step = g_GameState.GetTimeStep();
    const float before = actor->GetRootDrop();  // the hips of this frame's pose
    m_rRootDrop += (want - m_rRootDrop) * std::min(1.0f, step / kPlantTime);
    if (m_rRootDrop < 0.5f && want == 0.0f) m_rRootDrop = 0.0f;
    actor->SetRootDrop(m_rRootDrop);
    for (int i = 0; i < count; ++i) {
        const Leg& leg = legs[i];
        const int foot = leg.nodes[leg.count - 1];
        const int status = actor->GetSolveStatus(foot);
        if (!stand) {
            if (status == SolveRecord::kStatusSolving || status == SolveRecord::kStatusReached ||
                status == SolveRecord::kStatusOutOfReach)
                actor->SolveBack(foot, kPlantTime);
            else if (status == SolveRecord::kStatusReleased)
                actor->ResetSolve(foot);
            continue;
        }
        // Just short of a straight leg from where the hip now is.
        VECTOR3D target = targets[i];
        SimpleFrame hip;
        if (actor->GetWorldFrameFromNode(leg.nodes[0], hip)) {
            hip.position.y -= m_rRootDrop - before;
            const VECTOR3D reach = target - hip.position;
            const float d = reach.Mag(), most = kReach * leg.length;
            if (d > most) target = hip.position + reach * (most / d);
        }
        SimpleFrame goal;
        goal.position = target;
        if (status == SolveRecord::kStatusSolvingBack || status == SolveRecord::kStatusReleased) {
            actor->ResetSolve(foot);
        } else if (status != SolveRecord::kStatusNone) {
            actor->UpdateSolveFrame(foot, goal);
            continue;
        }
        actor->SolveTo(kPlantTime, goal, leg.nodes[0], leg.nodes[1], leg.count > 2 ? leg.nodes[2] : -1,
                       leg.count > 3 ? leg.nodes[3] : -1);
    }
}

int Player::GetFeet(VECTOR3D* out, int most) const {
    using namespace playerfeet_cpp;
    const Actor* actor = m_pEngineObject->GetActor();
    Character* c = actor ? actor->GetCharacter(0) : nullptr;
    if (!c) return 0;
    Leg legs[4];
    const int count = c->IsValid() ? FindLegs(*c, legs, std::min(most, 4)) : 0;
    c->Release(0);
    int n = 0;
    for (int i = 0; i < count; ++i) {
        SimpleFrame f;
        if (actor->GetWorldFrameFromNode(legs[i].nodes[legs[i].count - 1], f)) out[n++] = f.position;
    }
    return n;
}
