#include "Game/Behavior/TambleBehavior.h"

#include <cstring>

#include "Engine/Anim/Actor.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Npc/Npc.h"

Npc* TambleBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

void TambleBehavior::Start() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->SetIsMovingAndAnimating(false);
    npc->PushDetectNever();
    m_fWasOn = npc->IsOn() ? 1 : 0;
    m_fSetUpPending = 1;
    FinishStart();
}

bool TambleBehavior::FinishStart() {
    if (!m_fSetUpPending) return true;
    Npc* npc = Owner();
    // The NPC runs its tree only once set up, and its run step tries the set-up again each frame;
    // a scene's message may come before that and tries it too.
    if (!npc || !npc->SetUp()) return false;
    m_fSetUpPending = 0;
    if (!m_fWasOn) npc->TurnOff(true);
    npc->GetEngineObject()->ForceHighLod(true);
    return true;
}

void TambleBehavior::Update() { FinishStart(); }

int TambleBehavior::ProcessMessage(Param_Message* message) {
    if (!message || !message->message) return 0;
    FinishStart();
    Npc* npc = Owner();
    switch (static_cast<int>(message->message->GetMsgValue() & 0xffffu)) {
        case kMsgSceneSound:
            if (npc) {
                // The scene's line plays as the NPC's speech, moving its jaw: the notice's first
                // further word is the playing sound's handle.
                if (message->size >= sizeof(GameMessage) + 4) {
                    int handle = 0;
                    std::memcpy(
                        &handle,
                        reinterpret_cast<const unsigned char*>(message->message) + sizeof(GameMessage),
                        sizeof handle);
                    npc->GetSpeech().SayPlayingSound(handle, false);
                }
                const int jaw = npc->ParamInt(NPCDef::JawChan, -1);
                if (jaw != -1)
                    if (Actor* actor = npc->GetActor())
                        if (NodeController* c = actor->CreateOrGetNodeController(jaw))
                            c->m_dwFlags |= NodeController::kAlwaysApplyRotations;
            }
            return 1;
        case kMsgSceneTake:
            return 1;
        case kMsgSceneRelease:
            if (npc) {
                npc->GetMovementSystem().Reinitialize();
                npc->GetCollisionSystem().UpdateLastPosition(npc->GetEngineObject()->GetFrame().position);
                npc->SetRealTambleActor(false);
            }
            SendToParent(kFinished, nullptr);
            return 1;
        case Npc::kMsgDamage:
        case Npc::kMsgDie:
            return 1;
        default:
            return 0;
    }
}

void TambleBehavior::End() {
    Npc* npc = Owner();
    if (!npc) return;
    npc->GetSpeech().Stop();
    npc->SetIsMovingAndAnimating(true);
    npc->PopDetectNever();
    Object* self = npc->GetEngineObject();
    self->ForceHighLod(false);
    if (npc->WasMadeInvisibleForTamble()) {
        self->Show(true);
        npc->SetMadeInvisibleForTamble(false);
    }
}
