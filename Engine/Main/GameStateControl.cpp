// The game state's control of the engine above Core: the pause of the timers, the delayed messages
// and the sounds, the load watchdog that waits for pending data, the level's parameters and their
// release, the reset between levels, and the renderer's fog. GameState (Engine/Core/GameState.h)
// is a record of Core; these members reach the services of every floor, so they are defined here
// at the top, with the frame, and Core includes none of those services.
#include "Engine/Core/GameState.h"

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"

namespace {

constexpr unsigned int kHungLoadMs = 10001;

// The load watchdog, shared by every call.
struct LoadWatchdog {
    int iIterationsLeft = 4;
    unsigned int uiStartCount = 0;
    unsigned int uiLastCount = 0;
    unsigned int uiTimingStart = 0;
    bool bEmergency = false;
};
LoadWatchdog s_Watchdog;

// Progress of the wait after each warm-up step, by the pending pause count.
constexpr float kProgressPercent[9] = {0.0f, 0.0f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.35f, 0.25f};
constexpr float kProgressOffset[9] = {1.0f, 1.0f, 0.95f, 0.90f, 0.85f, 0.80f, 0.75f, 0.40f, 0.0f};

// The pending lists of the model, animation, sound, texture, sequence and string caches, in that
// order.
void DumpPendingDataUnits() {
    static constexpr EDataType kOrder[] = {eDataTypeModel,   eDataTypeAnimation, eDataTypeSound,
                                           eDataTypeTexture, eDataTypeSequence,  eDataTypeString};
    for (EDataType type : kOrder)
        if (DataCache* cache = DatabaseManager::m_aDataCaches[type]) cache->DebugDumpPending();
}

}  // namespace

void GameState::ResetLoadWatchdog() { s_Watchdog = LoadWatchdog(); }

GameState::~GameState() {
    ReleaseLevelParams();
    delete m_pLevelParams;
    m_pLevelParams = nullptr;
    delete[] m_pfRecentSteps;
    m_pfRecentSteps = nullptr;
    m_iNumRecentSteps = 0;
}

void GameState::SetFogColor(PackedColor color) {
    if (color != m_Fog.pcFogColor) {
        m_Fog.pcFogColor = color;
        m_Fog.iChanged = 1;
    }
    // Before the engine has made its renderer there is nothing to tell.
    if (g_pRender) g_pRender->HW_SetFogColor(color);
}

void GameState::SetDetailTextDist(int distance) {
    if (g_pRender) g_pRender->HW_SetDetailTextureDropDistance(static_cast<float>(distance) * 2048.0f);
}

void GameState::QFLStall() { g_Sounddb.Update(); }

void GameState::Pause(bool pause, bool pauseSounds) {
    if (pause) {
        if (!(m_dwFlags & kPaused)) {
            m_dwFlags |= kPaused;
            timers.Pause();
            g_Message.PauseDelayedMessages();
        }
        if (pauseSounds) g_Sounddb.PauseAll();
    } else if (m_dwFlags & kPaused) {
        g_Sounddb.ResumeAll();
        m_dwFlags &= ~(kPaused | kWaitingForPending);
        timers.UnPause();
        g_Message.UnPauseDelayedMessages();
    }
}

void GameState::ReleaseLevelParams() {
    if (!m_pLevelParams) return;
    // A holder whose block was already released holds nothing to free.
    TemplateParameters* block = m_pLevelParams->GetBlock();
    if (!block) return;
    if (block->Type() == 1)
        m_pLevelParams->FreeInstanceParams();
    else
        m_pLevelParams->FreeTemplateParams();
}

void GameState::SetLevelParams(ParamClass* params) {
    if (m_pLevelParams) {
        ReleaseLevelParams();
    } else {
        if (!params) return;
        m_pLevelParams = new ParamClass;
    }
    if (params) m_pLevelParams->CopyFrom(*params, false);
}

void GameState::UpdatePausedState() {
    LoadWatchdog& dog = s_Watchdog;
    if (m_dwFlags & kWaitingForPending) {
        unsigned int pending = static_cast<unsigned int>(dbman.GetNumPendingDataUnits());
        if (pending == 0 || dog.bEmergency) {
            if (dog.bEmergency) {
                DumpPendingDataUnits();
                m_iPendingPauseCount = 0;
            }
            if (GetPendingPauseCount() == 0) g_EngineInterface.UpdateLoadingProgress(eProgressComplete, 1.0f);
            Pause(false, false);
            if (GetPendingPauseCount() == 0 && pQFL) pQFL->FadeStartFader();
            m_iPauseSoundsWhileWaiting = 0;
            dog = LoadWatchdog();
        } else if (dog.iIterationsLeft != 0) {
            // The first paused frames only find the largest pending count.
            --dog.iIterationsLeft;
            if (pending > dog.uiStartCount) dog.uiStartCount = pending;
            if (dog.iIterationsLeft == 0) dog.uiLastCount = dog.uiStartCount;
        } else if (pending < dog.uiLastCount) {
            float progress =
                static_cast<float>(dog.uiStartCount - pending) / static_cast<float>(dog.uiStartCount);
            int step = GetPendingPauseCount();
            g_EngineInterface.UpdateLoadingProgress(
                eProgressPendingData, progress * kProgressPercent[step] + kProgressOffset[step]);
            dog.uiLastCount = pending;
            dog.uiTimingStart = 0;
        } else if (pending > dog.uiLastCount) {
            dog.uiTimingStart = 0;
        } else if (dog.uiTimingStart == 0) {
            dog.uiTimingStart = ReadMillisecondClock();
        } else if (ReadMillisecondClock() - dog.uiTimingStart >= kHungLoadMs) {
            Output* output = g_Debug.GetOutput();
            output->Error("Pending DataUnit never cleared !");
            output->Error("Break both EE and IOP so we can see what's happening !");
            output->Error("Recovery code activated");
            dog.bEmergency = true;
        }
    }
    g_ObjectManager.DestroyQueuedObjects();
}

void GameState::ResetState() {
    ServiceTrace::Record("GameState::ResetState");
    g_ObjectManager.ClearAllLists();
    g_EngineInterface.EnterMode(g_EngineInterface.GetMode() & ~4);
    m_iCollideFilterInited = 0;
    ReleaseLevelParams();
    delete m_pLevelParams;
    m_pLevelParams = nullptr;
}
