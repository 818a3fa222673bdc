#include "Game/Behavior/RootPlayAnimBehavior.h"

#include <cstdlib>

#include "Engine/Core/GameState.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Behavior/PlayAnimBehavior.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

constexpr struct {
    int playMode = 1;  // sequential
    int repeatCount = 1;
    float lifetime = 0.0f;
} kDefault;

}  // namespace

void RootPlayAnimBehavior::Start() {
    if (Npc* npc = PlayAnimBehavior::NpcOf(m_pManager)) npc->GetMovementSystem().Stop();
    m_iPlayed = 0;
    m_rLifetime = GetParams().Float(Def::Lifetime, kDefault.lifetime);
    m_fStartNext = 1;
}

void RootPlayAnimBehavior::Update() {
    if (m_rLifetime > 0.0f) {
        m_rLifetime -= g_GameState.GetTimeStep();
        if (m_rLifetime <= 0.0f) {
            ClearChildren();
            SendToParent(kFinished, nullptr);
            return;
        }
    }
    if (!m_fStartNext) return;
    const ParamClass params = GetParams();
    int n = 0;
    const int* list = params.List(Def::AnimList, &n);
    if (!list || n <= 0) return;
    const bool sequential = params.Int(Def::PlayMode, kDefault.playMode) != 0;
    PlayAnimInit init;
    init.m_idAnim =
        DataUnitID(static_cast<unsigned int>(list[sequential ? m_iPlayed % n : DecisionRand() % n]));
    m_fStartNext = 0;
    AddChildBehavior(NpcBehaviorManager::kPlayAnim, kWholeBody, &init);
}

int RootPlayAnimBehavior::InternalMessage(int, int message, const BehaviorRetVal*) {
    if (message != kFinished) return 0;
    ++m_iPlayed;
    const int repeat = GetParams().Int(Def::RepeatCount, kDefault.repeatCount);
    if (repeat >= 1 && m_iPlayed >= repeat)
        SendToParent(kFinished, nullptr);
    else
        m_fStartNext = 1;
    return 1;
}

int RootPlayAnimBehavior::Save(DataResource* r) {
    r->Write(m_iPlayed);
    r->Write(m_rLifetime);
    r->Write(m_fStartNext);
    return 0;
}

int RootPlayAnimBehavior::Load(Object*, DataResource* r) {
    r->Read(&m_iPlayed);
    r->Read(&m_rLifetime);
    r->Read(&m_fStartNext);
    return 0;
}
