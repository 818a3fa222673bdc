#include "Game/Behavior/GorvathTambleBehavior.h"

#include "Engine/Anim/Actor.h"
#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Engine/World/ObjectManager.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct {
    float initialDelay = 3.0f;
    int numAttacks = 3;
    int attackNode = -1;
    float attackDelay = 0.5f;
    float volleyDelay = 2.0f;
} kDefault;

// The gaze's height on the hero: four fifths up his box.
constexpr float kGazeHeight = 80.0f;
constexpr int kAnimPriority = 5;

}  // namespace

void GorvathTambleBehavior::Fly() {
    if (Npc* npc = Owner())
        npc->GetAnimationManager().ChangeToAnim(
            DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::FlyAnim, 0))), 0, -1.0f, -1.0f, 1.0f, 0,
            kAnimPriority);
}

void GorvathTambleBehavior::Start() {
    TambleBehavior::Start();
    if (Npc* npc = Owner()) {
        GazeSystem& gaze = npc->GetGazeSystem();
        gaze.LookAtObject(g_ObjectManager.GetPlayerObject(), kGazeHeight);
        gaze.UpdateGazePosition();
        gaze.ForceUpdateInTamble(true);
    }
    Fly();
    m_rVolleyTimer = GetParams().Float(Def::InitialDelay, kDefault.initialDelay);
    m_rShotTimer = 0.0f;
    m_iShots = 0;
    m_fHitReacting = 0;
}

void GorvathTambleBehavior::Update() {
    TambleBehavior::Update();
    Npc* npc = Owner();
    if (!npc) return;
    npc->GetGazeSystem().Update();
    npc->GetAnimationManager().Update();
    if (m_fHitReacting) {
        const Actor* actor = npc->GetActor();
        if (!actor || actor->IsAnimDone(0)) {
            m_fHitReacting = 0;
            Fly();
        }
        return;
    }
    const float dt = g_GameState.GetTimeStep();
    const ParamClass params = GetParams();
    if (m_rVolleyTimer > 0.0f) {
        m_rVolleyTimer -= dt;
    } else if (m_rShotTimer > 0.0f) {
        m_rShotTimer -= dt;
    } else if (m_iShots < params.Int(Def::NumAttacks, kDefault.numAttacks)) {
        ++m_iShots;
        const GazeSystem& gaze = npc->GetGazeSystem();
        Object* hero = g_ObjectManager.GetPlayerObject();
        // A turn with the head off the hero still counts as a shot.
        if (hero && gaze.IsActive() && gaze.IsInRange()) {
            VECTOR3D aim = hero->GetWorldSpaceBSphere().center;
            npc->GetAttachmentManager().Fire(params.Int(Def::AttackNode, kDefault.attackNode), nullptr, &aim,
                                             1.0f);
        }
        m_rShotTimer = params.Float(Def::AttackDelay, kDefault.attackDelay);
    } else {
        m_iShots = 0;
        m_rVolleyTimer = params.Float(Def::VolleyDelay, kDefault.volleyDelay);
    }
}

int GorvathTambleBehavior::ProcessMessage(Param_Message* message) {
    if (message && message->message && !m_fHitReacting &&
        static_cast<int>(message->message->GetMsgValue() & 0xffffu) == Npc::kMsgDamage) {
        m_fHitReacting = 1;
        if (Npc* npc = Owner())
            npc->GetAnimationManager().ChangeToAnim(
                DataUnitID(static_cast<unsigned int>(GetParams().Int(Def::HitAnim, 0))), 0, -1.0f, -1.0f,
                1.0f, 0, kAnimPriority);
        return 1;
    }
    return TambleBehavior::ProcessMessage(message);
}

void GorvathTambleBehavior::End() {
    if (Npc* npc = Owner()) npc->GetGazeSystem().ForceUpdateInTamble(false);
    TambleBehavior::End();
}

int GorvathTambleBehavior::Save(DataResource* r) {
    TambleBehavior::Save(r);
    r->Write(m_rVolleyTimer);
    r->Write(m_rShotTimer);
    r->Write(m_iShots);
    r->Write(m_fHitReacting);
    return 1;
}

int GorvathTambleBehavior::Load(Object* owner, DataResource* r) {
    TambleBehavior::Load(owner, r);
    r->Read(&m_rVolleyTimer);
    r->Read(&m_rShotTimer);
    r->Read(&m_iShots);
    r->Read(&m_fHitReacting);
    return 1;
}
