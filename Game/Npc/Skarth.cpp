#include "Game/Npc/Skarth.h"

#include "Engine/Core/GameState.h"
#include "Engine/World/GameMessage.h"
#include "Shared/DataResource.h"

namespace {

constexpr struct { float stunTimer = 5.0f; } kDefault;

}  // namespace

void Skarth::Send(int parameter) {
    if (g_pMessage) g_pMessage->SendParameterMessage(m_pEngineObject, parameter, nullptr);
}

float Skarth::ProcessDamage(DamageInfo& d) {
    switch (d.m_eSource) {
        case eDamageFire:
            SetHealth(GetHealth() + d.m_fDamage);
            Send(Def::FireMessage);
            return 0.0f;
        case eDamageExplosive:
            if (IsStunned()) return 0.0f;
            Send(Def::StunInMessage);
            m_rStunTimer = ParamFloat(Def::StunTimer, kDefault.stunTimer);
            return 0.0f;
        default:
            if (IsStunned()) return Npc::ProcessDamage(d);
            Send(Def::DamagedMessage);
            return 0.0f;
    }
}

int Skarth::Run() {
    const int result = Npc::Run();
    if (m_rStunTimer >= 0.0f) {
        m_rStunTimer -= g_GameState.GetTimeStep();
        if (m_rStunTimer < 0.0f) Send(Def::StunOutMessage);
    }
    return result;
}

int Skarth::Save(DataResource* r) {
    r->Write(m_rStunTimer);
    return Npc::Save(r);
}

int Skarth::Load(DataResource* r) {
    r->Read(&m_rStunTimer);
    return Npc::Load(r);
}
