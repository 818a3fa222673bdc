// The game library's globals at level start and in the save: they take in the NPCs' counts, the
// active spawn points, the messages queued for other levels, the heroes' carried-over records and
// the HUD's stealth meter, which sit above Core.
#include <utility>
#include <vector>

#include "Engine/Core/GameState.h"
#include "Game/Core/QFLGlobals.h"
#include "Game/Flow/TransitionQueuedMsgList.h"
#include "Game/HUD/StealthMeter.h"
#include "Game/Npc/Npc.h"
#include "Game/Player/PlayerSpawnPoint.h"
#include "Game/Player/TransitionPersistentGameData.h"
#include "Game/Sky/SkyProps.h"
#include "Shared/DataResource.h"

void QFLGlobals::Initialize() {
    m_ClassCounter.Reset();
    Npc::m_siNumNpcsInvestigatingPlayer = 0;
    Npc::m_siNumNpcsTargetingPlayer = 0;
    // The level's objects, its skies among them, exist by now; the first blend switches off the
    // skies the level's sky template does not show.
    g_SkyProps.Initialize();
    // A level without sky properties was warned of once; the blend would only report it again.
    if (g_SkyProps.GetCurrentTemplate() != -1)
        g_SkyProps.SetActiveParams(&g_SkyProps.GetActiveParams(), g_SkyProps.GetCurrentTemplate(), 1.0f, -1);
    g_SkyProps.ProcessSkyProps(false);
}

void QFLGlobals::Save(DataResource* res) const {
    res->Write(m_ClassCounter.iBurnFX);
    res->Write(m_ClassCounter.iAttract);
    Npc::SaveNpcGlobals(res);
    PlayerSpawnPoint::SaveActiveSpawnPointList(res);
    gQueuedTransitionMsgs.Save(res);
    // A level left through a transition carries the records in memory instead.
    if (!g_GameState.IsTransitioning()) g_TransitionPersistentData.Save(res);
    // Without a meter the record holds the state a new meter has, which loading leaves alone.
    if (g_pHUDStealthMeter)
        g_pHUDStealthMeter->Save(res);
    else
        res->Write(-1);
    g_SkyProps.Save(res);
}

bool QFLGlobals::Load(DataResource* res) {
    ClassCounter counter;
    if (res->Read(&counter.iBurnFX) != 0 || res->Read(&counter.iAttract) != 0) return false;
    int investigating = 0, targeting = 0;
    if (res->Read(&investigating) != 0 || res->Read(&targeting) != 0) return false;
    std::vector<ObjectLink> spawnPoints;
    if (PlayerSpawnPoint::ReadActiveSpawnPointList(res, &spawnPoints) != 0) return false;
    // The destination of a transition reads past the saved queue: the one in memory is newer.
    TransitionQueuedMsgList queue;
    queue.SetTransitionLoad(gQueuedTransitionMsgs.IsTransitionLoad());
    if (queue.Load(res) != 0) return false;
    TransitionPersistentGameData heroes;
    const bool carried = !g_GameState.IsTransitioning();
    if (carried && heroes.Load(res) != 0) return false;
    int stealth = -1;
    if (res->Read(&stealth) != 0) return false;
    if (g_SkyProps.Load(res) != 0) return false;
    m_ClassCounter = counter;
    Npc::m_siNumNpcsInvestigatingPlayer = investigating;
    Npc::m_siNumNpcsTargetingPlayer = targeting;
    PlayerSpawnPoint::SetActiveSpawnPointList(std::move(spawnPoints));
    if (!gQueuedTransitionMsgs.IsTransitionLoad()) gQueuedTransitionMsgs = std::move(queue);
    if (carried) g_TransitionPersistentData = std::move(heroes);
    if (g_pHUDStealthMeter && stealth >= eStealthNotDetected && stealth <= eStealthSeen)
        g_pHUDStealthMeter->SetState(static_cast<EStealthMeterState>(stealth));
    return true;
}
