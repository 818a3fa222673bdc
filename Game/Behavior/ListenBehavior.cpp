#include "Game/Behavior/ListenBehavior.h"

#include <cfloat>
#include <cstdlib>

#include "Engine/Math/SaveRecords.h"
#include "Engine/World/Object.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Behavior/Combat/HostilityBehavior.h"
#include "Game/Behavior/InvestigateBehavior.h"
#include "Game/Behavior/Locomotion/Steering.h"
#include "Game/Behavior/NpcBehaviorManager.h"
#include "Game/Character/CharacterShared.h"
#include "Game/Npc/Npc.h"
#include "Shared/DataResource.h"
#include "Game/Core/DecisionRandom.h"

namespace {

using Id = NpcBehaviorManager;
using SoundDef = InvestigateSoundDef;

constexpr struct {
    float listeningRadius = 30.0f;
    int chance = 100;
    float minPriority = 0.0f;
    float runThreshold = 0.0f;
    float soundRadius = 10.0f;
    float soundPriority = 0.0f;
} kDefault;

}  // namespace

Npc* ListenBehavior::Owner() const { return m_pManager ? steering::OwnerNpc(m_pManager) : nullptr; }

float ListenBehavior::HearingRadius() const {
    return GetParams().Float(Def::ListeningRadius, kDefault.listeningRadius) * steering::kLevelUnit;
}

void ListenBehavior::SayHearYou() {
    int n = 0;
    const int* sounds = GetParams().List(Def::HearYouSounds, &n);
    Npc* npc = Owner();
    if (n <= 0 || !sounds || !npc) return;
    npc->PlayVocalSound(DataUnitID(static_cast<unsigned int>(sounds[DecisionRand() % n])));
}

void ListenBehavior::Investigate() {
    InvestigateInit init;
    init.home = m_vHome;
    init.noise = m_vNoise;
    init.hearingRadius = HearingRadius();
    init.run = GetParams().Float(Def::RunThreshold, kDefault.runThreshold) <= m_rImportance ? 1 : 0;
    ChangeChildBehavior(Id::kInvestigate, kWholeBody, &init);
}

void ListenBehavior::Start(BehaviorInit* init) {
    const auto* r = static_cast<const ListenInit*>(init);
    Npc* npc = Owner();
    m_vHome = r ? r->home : (npc ? npc->GetEngineObject()->GetPosition() : VECTOR3D());
    const float radius = HearingRadius();
    m_rHearRadius2 = radius * radius;
    m_fHasNoise = m_fSpoken = 0;
    const ParamClass params = GetParams();
    if (r && r->investigatePoint.Mag2() >= steering::kFltMin) {
        m_fSpoken = m_fHasNoise = 1;
        SayHearYou();
        m_vNoise = r->investigatePoint;
        m_rImportance = FLT_MAX;
        InvestigateInit look;
        look.home = m_vHome;
        look.noise = m_vNoise;
        look.hearingRadius = radius;
        look.run = params.Float(Def::RunThreshold, kDefault.runThreshold) <= m_rImportance ? 1 : 0;
        AddChildBehavior(Id::kInvestigate, kWholeBody, &look);
        SendToParent(kEngaged, nullptr);
        return;
    }
    m_rImportance = params.Float(Def::MinPriority, kDefault.minPriority);
    AddChildBehavior(Id::kIdle, kWholeBody, nullptr);
}

void ListenBehavior::Update() {
    Npc* npc = Owner();
    if (!npc) return;
    Object* self = npc->GetEngineObject();
    const VECTOR3D p = self->GetPosition();
    const int team = GetTeam(self);
    const float reference = m_fHasNoise ? (p - m_vNoise).Mag2() : m_rHearRadius2;
    const ParamClass params = GetParams();
    const float minPriority = params.Float(Def::MinPriority, kDefault.minPriority);
    const int chance = params.Int(Def::ChanceToInvestigate, kDefault.chance);
    bool taken = false;
    VECTOR3D at;
    int noiseTeam = -1, tmpl = -1;
    for (int i = 0; NpcShared::GetSound(i, at, noiseTeam, tmpl); ++i) {
        if (noiseTeam == team || tmpl == -1) continue;
        ObjectTemplate* row = g_pTemplatedb->GetTemplate(tmpl);
        if (!row) continue;
        const ParamClass sound = row->GetParams();
        const float importance = sound.Float(SoundDef::SoundPriority, kDefault.soundPriority);
        if (importance < m_rImportance || importance < minPriority) continue;
        const float soundRadius =
            sound.Float(SoundDef::SoundRadius, kDefault.soundRadius) * steering::kLevelUnit;
        const float d2 = (at - p).Mag2();
        if (d2 > soundRadius * soundRadius) continue;
        if (d2 > reference && importance == m_rImportance) continue;
        if (DecisionRand() % 101 > chance) continue;
        m_vNoise = at;
        m_rImportance = importance;
        taken = true;
    }
    if (!taken) return;
    m_fHasNoise = 1;
    if (!m_fSpoken) {
        m_fSpoken = 1;
        SayHearYou();
    }
    Investigate();
    SendToParent(kEngaged, nullptr);
}

int ListenBehavior::InternalMessage(int child, int message, const BehaviorRetVal*) {
    if (child != Id::kInvestigate || message != kFinished) return 0;
    m_fHasNoise = 0;
    m_rImportance = GetParams().Float(Def::MinPriority, kDefault.minPriority);
    ChangeChildBehavior(Id::kInvestigate, Id::kIdle, kWholeBody, nullptr);
    SendToParent(kDisengaged, nullptr);
    return 1;
}

int ListenBehavior::Save(DataResource* r) {
    saverecord::Write(r, m_vHome);
    saverecord::Write(r, m_vNoise);
    r->Write(m_fSpoken);
    r->Write(m_fHasNoise);
    r->Write(m_rImportance);
    return 0;
}

int ListenBehavior::Load(Object*, DataResource* r) {
    saverecord::Read(r, m_vHome);
    saverecord::Read(r, m_vNoise);
    r->Read(&m_fSpoken);
    r->Read(&m_fHasNoise);
    r->Read(&m_rImportance);
    const float radius = HearingRadius();
    m_rHearRadius2 = radius * radius;
    return 0;
}
