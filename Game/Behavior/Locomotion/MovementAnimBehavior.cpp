#include "Game/Behavior/Locomotion/MovementAnimBehavior.h"

#include "Engine/Anim/Actor.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

namespace {

constexpr float kMinRunAnimSpeed = 0.5f;

DataUnitID Anim(const ParamClass& params, int index) {
    return DataUnitID(static_cast<unsigned int>(params.Int(index, 0)));
}

bool IsMoving(int state) { return state == eMS_Walking || state == eMS_Running; }

}  // namespace

void MovementAnimBehavior::Reset() {
    m_iLastState = -1;
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    const ParamClass params = GetParams();
    npc->GetAnimationManager().Initialize(Anim(params, Def::ReadyAnim), Anim(params, Def::WalkAnim),
                                          Anim(params, Def::RunAnim));
}

void MovementAnimBehavior::Update() {
    Npc* npc = steering::OwnerNpc(m_pManager);
    if (!npc) return;
    // While the whole body blends into another clip the clip is left to finish its transition.
    if (Actor* actor = npc->GetActor()) {
        const NodeController* body = actor->GetNodeController(0);
        if (body && (body->m_dwFlags & NodeController::kInTransition) &&
            !(actor->GetFlags() & Actor::kDisabled))
            return;
    }
    const ParamClass params = GetParams();
    AnimationManager& anims = npc->GetAnimationManager();
    MovementSystem& movement = npc->GetMovementSystem();
    const float minRun = params.Float(Def::MinRunAnimSpeed, kMinRunAnimSpeed);
    movement.SetWalkFactor(minRun * 0.8f);
    movement.SetRunFactor(minRun * 1.2f);
    movement.SetDesiredSpeed(anims.GetAnimationSpeed(Anim(params, Def::RunAnim)));

    const int state = movement.GetMovementState();
    const DataUnitID anim = anims.GetAnimFromMoveState(static_cast<EMovementState>(state));
    if (!IsMoving(state)) {
        anims.ChangeToAnim(anim, 0, -1.0f, -1.0f, 1.0f, 0, eAMP_Locomotion);
        m_iLastState = state;
        return;
    }
    if (state != m_iLastState) {
        anims.ChangeToAnim(anim, 0, -1.0f, -1.0f, 1.0f, eCTA_StripRootZ, eAMP_Locomotion);
        Actor* actor = npc->GetActor();
        if (IsMoving(m_iLastState) && actor) {
            const float t = actor->GetAnimTime(0);
            anims.SetAnimTime(
                t * (state == eMS_Running ? anims.GetWalkToRunFactor() : anims.GetRunToWalkFactor()), 0);
        }
    }
    m_iLastState = state;
    const float s = anims.GetAnimationSpeed(anim);
    if (s > 0.0f) anims.SetAnimSpeed(movement.GetLastFrameSpeed() / s, 0);
}
