#include "Game/Behavior/HitReactBehavior.h"

#include <cstdlib>
#include <cstring>

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    float threshold = 1.0f;
    int interrupt = eHitReactGreater;
    float blockThreshold = 1.5f;
} kDefault;

constexpr unsigned int kAnimFlags = 2;
constexpr int kAnimPriority = 9;

float AsFloat(int bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

int AsBits(float f) {
    int bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

}  // namespace

DataUnitID HitReactBehavior::Anim(int param) const {
    return DataUnitID(static_cast<unsigned int>(GetParams().Int(param, 0)));
}

void HitReactBehavior::Play(DataUnitID anim, unsigned int extra) {
    PlayAnimInit init;
    init.m_idAnim = anim;
    init.m_rStartTime = 0.0f;
    init.m_ePriority = kAnimPriority;
    init.m_eFlags = kAnimFlags | extra;
    AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &init);
}

void HitReactBehavior::SetGroundConstraint(bool on) {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager))
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, on);
}

void HitReactBehavior::Start() {
    HitReactInit none;
    Start(&none);
}

void HitReactBehavior::Start(BehaviorInit* init) {
    m_rStunTime = static_cast<HitReactInit*>(init)->stunTime;
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return;
    int n = 0;
    const int* list = GetParams().List(Def::HitReactAnim, &n);
    const DataUnitID anim =
        list && n > 0 ? DataUnitID(static_cast<unsigned int>(list[DecisionRand() % n])) : DataUnitID(0);
    unsigned int extra = 0;
    if (IsKnockDown()) {
        npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, false);
        npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, true);
        m_iMode = kImpact;
        extra = npc->IsCeilingWalking() ? 0u : 1u;
    } else {
        m_iMode = kGetUp;
    }
    npc->GetMovementSystem().Stop();
    Play(anim, extra);
    npc->PushRunAlways();
    npc->PushDetectAlways();
}

void HitReactBehavior::Update() {
    if (m_iMode != kOnGround && m_iMode != kOnGroundHitReact) return;
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (npc) npc->GetCollisionSystem().SetNotCollideable(true);
    m_rStunTime -= g_GameState.GetTimeStep();
    if (m_rStunTime < 0.0f) InternalMessage(-1, kFinished, nullptr);
}

int HitReactBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    // A clip child that fails (started without its record) ends its phase as if it had played:
    // otherwise the NPC would stay in the reaction for good.
    if (message != kFinished && message != kFailed) return 0;
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return 0;
    switch (m_iMode) {
        case kImpact:
            m_iMode = kLanding;
            if (npc->IsCeilingWalking()) {
                // The NPC drops from the ceiling; the fall that the notice asks for lands it.
                npc->SetCeilingWalking(false);
                npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
                m_iMode = kStartFalling;
                npc->SendNoticeQuery(Npc::kNoticeLeftGround, 0, 16, 7);
                return 1;
            }
            Play(Anim(Def::HitReactLandAnim), 1);
            return 1;
        case kLanding:
            m_iMode = kOnGround;
            npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, true);
            npc->GetCollisionSystem().SetNotCollideable(true);
            Play(Anim(Def::HitReactOnGround), 8);
            return 1;
        case kOnGround:
            if (npc->IsDead()) {
                const DataUnitID death = Anim(Def::HitReactOnGroundDeath);
                SendToParent(kFinished, nullptr);
                Npc::DeathMsg notice;
                notice.SetMsgValue(Npc::kMsgDie);
                notice.anim = death;
                if (g_pMessage)
                    g_pMessage->Message(npc->GetEngineObject(), npc->GetEngineObject(), &notice,
                                        sizeof notice, 1);
                return 1;
            }
            if (m_rStunTime > 0.0f) return 1;
            m_iMode = kGetUp;
            npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
            Play(Anim(Def::HitReactStandUp), 0);
            return 1;
        case kGetUp:
            npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
            SendToParent(kFinished, nullptr);
            return 1;
        case kStartFalling:
        case kLoopFalling:
            if (child == NpcBehaviorManager::kSimpleFall) {
                ClearChildren();
                m_iMode = kLanding;
                Play(Anim(Def::HitReactLandAnim), 1);
                return 1;
            }
            if (m_iMode == kStartFalling) {
                m_iMode = kLoopFalling;
                Play(Anim(Def::HitReactFallAnim), 1);
                return 1;
            }
            return 0;
        case kOnGroundHitReact:
            m_iMode = kOnGround;
            Play(Anim(Def::HitReactOnGroundHitReact), 1);
            return 1;
        default:
            return 0;
    }
}

int HitReactBehavior::Absorbs(float strength, bool mayChangePhase) {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return 0;
    const bool lying = m_iMode == kOnGround || m_iMode == kOnGroundHitReact;
    if (npc->IsDead() && Anim(Def::HitReactOnGroundDeath) != 0 && m_iMode != kGetUp) {
        if (mayChangePhase && lying) {
            ClearChildren();
            InternalMessage(-1, kFinished, nullptr);
        }
        return 1;
    }
    if (lying) {
        if (mayChangePhase) {
            m_iMode = kOnGroundHitReact;
            InternalMessage(-1, kFinished, nullptr);
        }
        return 1;
    }
    const ParamClass params = GetParams();
    const float own = params.Float(Def::Threshold, kDefault.threshold);
    const auto mode = static_cast<EHitReactInterruptModes>(params.Int(Def::Interrupt, kDefault.interrupt));
    return ShouldIntercept(own, mode, strength) && !npc->IsDead() ? 1 : 0;
}

int HitReactBehavior::ProcessMessage(Param_Message* message) {
    const unsigned int value = message->message->GetMsgValue() & 0xffffu;
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return 0;
    if (value == static_cast<unsigned int>(Npc::kMsgAttackStarting)) {
        if (npc->SendNoticeQuery(Npc::kNoticeWouldAbsorb,
                                 AsBits(npc->ParamFloat(NPCDef::BlockThreshold, kDefault.blockThreshold)),
                                 sizeof(Npc::Notice), 1) != 0)
            return 0;
        if (npc->GetBehaviorManager().SendToPushedBehaviors(message)) SendToParent(kFinished, nullptr);
        return 1;
    }
    if (value != static_cast<unsigned int>(Npc::kMsgNotice) || message->size < 16) return 0;
    auto* notice = static_cast<Npc::Notice*>(message->message);
    const bool answers = message->size >= sizeof(Npc::Notice);
    switch (notice->subCode) {
        case Npc::kNoticeLeftGround:
            if (m_iMode == kLanding || m_iMode == kOnGround || m_iMode == kGetUp) return 1;
            AddChildBehavior(NpcBehaviorManager::kSimpleFall, kWholeBody, nullptr);
            npc->GetMovementSystem().SetVelocity(npc->GetMovementSystem().GetVelocity() -
                                                 VECTOR3D(0.0f, kFallKick, 0.0f));
            m_iMode = kStartFalling;
            return 1;
        case Npc::kNoticeMayHitReact: {
            if (!answers) return 1;
            ObjectTemplate* row = g_pTemplatedb->GetTemplate(notice->value);
            const float strength = row ? row->GetParams().Float(Def::Threshold, kDefault.threshold) : 0.0f;
            notice->answer = Absorbs(strength, true);
            if (notice->answer == 0) SendToParent(kFinished, nullptr);
            return 1;
        }
        case Npc::kNoticeOnGround:
            if (m_iMode == kOnGround || m_iMode == kOnGroundHitReact) notice->value = 1;
            return 1;
        case Npc::kNoticeProneAttack:
            m_rStunTime = AsFloat(notice->value);
            return 1;
        case Npc::kNoticeWouldAbsorb:
            if (answers) notice->answer = Absorbs(AsFloat(notice->value), false);
            return 1;
        default:
            return 0;
    }
}

void HitReactBehavior::End() {
    Npc* npc = PlayAnimBehavior::NpcOf(m_pManager);
    if (!npc) return;
    npc->PopRunAlways();
    npc->PopDetectAlways();
    npc->GetCollisionSystem().SetFlag(CollisionSystem::kGroundWalking, true);
    npc->GetCollisionSystem().SetNotCollideable(false);
    npc->GetGroundConstraintManager().SetFlag(GroundConstraintManager::kConstrain, true);
}

const char* HitReactBehavior::GetMode() const {
    switch (m_iMode) {
        case kImpact:
            return "\nImpact";
        case kLanding:
            return "\nLanding";
        case kOnGround:
            return "\nOnGround";
        case kGetUp:
            return "\nGetUp";
        case kStartFalling:
            return "\nStartFalling";
        case kLoopFalling:
            return "\nLoopFalling";
        case kOnGroundHitReact:
            return "\nOnGround-HitReact";
        default:
            return "";
    }
}

int HitReactBehavior::Save(DataResource* r) {
    r->Write(m_iMode);
    r->Write(m_rStunTime);
    return 1;
}

int HitReactBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iMode);
    r->Read(&m_rStunTime);
    // The children are not saved: the phase's animation starts again, or the loaded reaction
    // would wait for a report that never comes.
    int n = 0;
    const int* list = GetParams().List(Def::HitReactAnim, &n);
    const DataUnitID impact =
        list && n > 0 ? DataUnitID(static_cast<unsigned int>(list[DecisionRand() % n])) : DataUnitID(0);
    // A fall under way goes on: its child lands the NPC, which nothing else would.
    if (m_iMode == kStartFalling || m_iMode == kLoopFalling)
        AddChildBehavior(NpcBehaviorManager::kSimpleFall, kWholeBody, nullptr);
    switch (m_iMode) {
        case kImpact:
        case kStartFalling:
            Play(impact, 1);
            break;
        case kLanding:
            Play(Anim(Def::HitReactLandAnim), 1);
            break;
        case kOnGround:
            Play(Anim(Def::HitReactOnGround), 8);
            break;
        case kGetUp:
            Play(IsKnockDown() ? Anim(Def::HitReactStandUp) : impact, 0);
            break;
        case kLoopFalling:
            Play(Anim(Def::HitReactFallAnim), 1);
            break;
        case kOnGroundHitReact:
            Play(Anim(Def::HitReactOnGroundHitReact), 1);
            break;
        default:
            break;
    }
    return 1;
}
