#include "Game/Npc/DurnleyNpc.h"

#include "Game/HUD/StealthMeter.h"

namespace {
void SetStealth(EStealthMeterState state) {
    if (g_pHUDStealthMeter) g_pHUDStealthMeter->SetState(state);
}
}  // namespace

DurnleyNpc::~DurnleyNpc() { WithdrawFromPlayerCounts(); }

void DurnleyNpc::AddNpcInvestigatingThePlayer() {
    Npc::AddNpcInvestigatingThePlayer();
    if (m_siNumNpcsTargetingPlayer == 0) SetStealth(eStealthHeard);
}

void DurnleyNpc::RemoveNpcInvestigatingThePlayer() {
    Npc::RemoveNpcInvestigatingThePlayer();
    if (m_siNumNpcsInvestigatingPlayer == 0 && m_siNumNpcsTargetingPlayer == 0)
        SetStealth(eStealthNotDetected);
}

void DurnleyNpc::AddNpcTargetingThePlayer() {
    Npc::AddNpcTargetingThePlayer();
    SetStealth(eStealthSeen);
}

void DurnleyNpc::RemoveNpcTargetingThePlayer() {
    Npc::RemoveNpcTargetingThePlayer();
    if (m_siNumNpcsTargetingPlayer == 0)
        SetStealth(m_siNumNpcsInvestigatingPlayer != 0 ? eStealthHeard : eStealthNotDetected);
}
