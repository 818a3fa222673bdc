#include "Engine/Core/GameState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Data/DatabaseManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Math/Camera.h"
#include "Engine/Render/RendererBase.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/ObjectManager.h"
#include "Engine/World/Parameters.h"
#include "Include/ExceptionHandler.h"

GameState g_GameState;
GameState* g_pGameState = &g_GameState;

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr float kWavePhaseLimit = 3.141592f;
constexpr float kWavePhaseWrap = 6.283184f;
constexpr float kMinNormalLength2 = 1.17549435e-38f;
constexpr float kRandScale = 4.656612873077392578125e-10f;  // 2^-31: glibc's RAND_MAX is 2^31 - 1
constexpr float kShadowUnits = 4194.304f;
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

void Normalize(VECTOR3D& v) {
    float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (length2 < kMinNormalLength2) return;
    float inverse = 1.0f / std::sqrt(length2);
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
}

float RandomFraction() { return static_cast<float>(std::rand()) * kRandScale; }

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

GameState::GameState()
    : m_fTimeStep(0.1f),
      m_fFrameRate(10.0f),
      m_fPrevTimeStep(0.1f),
      m_fMeasuredFrameRate(0.0f),
      m_fWavePhase(0.0f),
      m_fAverageTimeStep(0.1f),
      m_pfRecentSteps(new float[m_iNumAveTimesteps]),
      m_iNumRecentSteps(m_iNumAveTimesteps),
      m_fViewDepth(0.0f),
      m_fViewDepthWU2(0.0f),
      m_Fog(),
      m_Wind{VECTOR3D(1.0f, 0.0f, 0.0f), 0.0f, 0.3f, 2.0f},
      m_DefaultWind(m_Wind),
      m_vCurrentWindDirection(1.0f, 0.0f, 0.0f),
      m_vTargetWindDirection(1.0f, 0.0f, 0.0f),
      m_fCurrentWindIntensity(0.0f),
      m_fWindTimer(0.0f),
      m_fCLODLevel(0.0f),
      m_fGravity(0.0f),
      m_fWorldUnitsPerMeter(0.0f),
      m_fSpeedOfSound(0.0f),
      m_pLevelParams(nullptr),
      m_dwFlags(0),
      m_iUniqueCollisionNumber(1),
      m_iUniqueNumber(1),
      m_iCollideFilterInited(0),
      m_eLanguage(eLanguageEnglish),
      m_eTimeNotation(eTimeNotation12Hour),
      m_eDateNotation(eDateNotationMonthDayYear),
      m_iPendingPauseCount(0),
      m_iPauseSoundsWhileWaiting(1),
      m_fGameTimer(0.0f),
      m_fMaxTimeStep(0.1f),
      m_iDifficultyLevel(0) {
    for (int i = 0; i < m_iNumAveTimesteps; ++i) m_pfRecentSteps[i] = 0.1f;
    // Direct calls: the virtual table is this class's own during construction anyway.
    GameState::SetViewDepth(16.0f, 6.0f);
    m_fViewDepthWU2 = 102400.0f * 102400.0f;
    Wind initial = m_Wind;
    GameState::SetDefaultWind(&initial);
    GameState::SetWorldUnitsPerMeter(435.0f);
    GameState::SetGravityInMeters(9.8f);
}

GameState::~GameState() {
    ReleaseLevelParams();
    delete m_pLevelParams;
    m_pLevelParams = nullptr;
    delete[] m_pfRecentSteps;
    m_pfRecentSteps = nullptr;
    m_iNumRecentSteps = 0;
}

void GameState::Reset() {
    this->GameState::~GameState();  // not virtual: the one service object, never a subclass
    new (this) GameState();
}

int GameState::GetBuildVersion() const { return 131441; }

void GameState::SetViewDepth(float depth, float band) {
    float end = depth * kLevelUnit;
    float bandWU = band * kLevelUnit;
    m_fViewDepth = depth;
    m_fViewDepthWU2 = end * end;
    if (end == m_Fog.fFogEnd && bandWU == m_Fog.fFogBand) return;

    m_Fog.iChanged = 1;
    m_Fog.fFogEnd = end;
    m_Fog.fFogBand = bandWU;
    m_Fog.fOneOverFogBand = 1.0f / bandWU;
    m_Fog.fFogStart = end - bandWU;
    m_Fog.fFogStart2 = m_Fog.fFogStart * m_Fog.fFogStart;
    m_Fog.fFogEnd2 = end * end;
    m_Fog.fOneOverFogEnd2MinusStart2 = 1.0f / (m_Fog.fFogEnd2 - m_Fog.fFogStart2);
}

void GameState::SetWind(VECTOR3D direction, float intensity) {
    m_Wind.vDirection = direction;
    m_Wind.fIntensity = intensity;
    m_vTargetWindDirection = direction;
    m_vCurrentWindDirection = direction;
    m_fCurrentWindIntensity = intensity;
}

void GameState::SetWindMinMaxTimer(float minimum, float maximum) {
    m_Wind.fMinTimer = minimum < 0.1f ? 0.1f : minimum;
    m_Wind.fMaxTimer = maximum > minimum ? maximum : minimum + 0.1f;
    if (m_fWindTimer > m_Wind.fMaxTimer) m_fWindTimer = m_Wind.fMaxTimer;
}

void GameState::SetDefaultWind(Wind* wind) { m_DefaultWind = wind ? *wind : m_Wind; }

void GameState::UpdateWindTarget(VECTOR3D direction, float intensity) {
    m_vTargetWindDirection += direction - m_Wind.vDirection;
    Normalize(m_vTargetWindDirection);
    m_Wind.vDirection = direction;
    m_Wind.fIntensity = intensity;
}

void GameState::SetCLODLevel(float level) { m_fCLODLevel = level; }

float rFullShadowDist = 0.0f;
float rMinShadowDist = 0.0f;
float rMaxShadowDist = 0.0f;
int iFadeDistance = 0;
int iVertShadowOffset = 0;

void GameState::SetShadowDepth(int full, int start, int fade, int verticalOffset) {
    rFullShadowDist = static_cast<float>(full) * kShadowUnits;
    rMinShadowDist = static_cast<float>(start) * kShadowUnits;
    rMaxShadowDist = static_cast<float>(start) * kShadowUnits * 1.1f;
    iFadeDistance = fade;
    iVertShadowOffset = verticalOffset;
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

void GameState::SetPendingPauseMode(bool warmUp, bool pauseSounds) {
    m_iPendingPauseCount = warmUp ? 8 : 1;
    m_iPauseSoundsWhileWaiting = pauseSounds ? 1 : 0;
}

void GameState::DecrementPendingPauseCount() {
    if (m_iPendingPauseCount >= 1) --m_iPendingPauseCount;
}

int GameState::GetPendingPauseCount() { return m_iPendingPauseCount; }

bool GameState::IsPendingPauseMode() {
    return (m_dwFlags & kWaitingForPending) != 0 || GetPendingPauseCount() != 0;
}

// The camera's layer is looked up again before the next frame is drawn.
void GameState::ForceCameraLayerUpdate() { camera.layer = -1; }

void GameState::QFLStall() { g_Sounddb.Update(); }

float GameState::GetTimeScale() const { return timers.GetTimeScale(); }

void GameState::SetTimeScale(float scale) { timers.SetTimeScale(scale); }

void GameState::SetGravity(float gravity) { m_fGravity = gravity; }

void GameState::SetGravityInMeters(float gravity) { m_fGravity = gravity * m_fWorldUnitsPerMeter; }

void GameState::SetWorldUnitsPerMeter(float units) {
    m_fWorldUnitsPerMeter = units;
    m_fSpeedOfSound = units * 340.0f;
}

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

void GameState::PauseUntilNonePending() {
    m_dwFlags |= kWaitingForPending;
    Pause(true, m_iPauseSoundsWhileWaiting != 0);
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

float GameState::GetGameTimer() const { return m_fGameTimer; }

void GameState::SetMaxTimeStep(float maximum) { m_fMaxTimeStep = maximum; }

void GameState::UpdateTime() {
    m_fPrevTimeStep = m_fTimeStep;
    m_fGameTimer = timers.Update(m_fTimeStep);
    if (m_fMaxTimeStep < m_fTimeStep) m_fTimeStep = m_fMaxTimeStep;
    m_fFrameRate = 1.0f / m_fTimeStep;
    if (m_fPrevTimeStep == 0.0f) m_fPrevTimeStep = m_fTimeStep;
}

void GameState::UpdateAverageTimeStep() {
    if (m_iNumRecentSteps == 0) return;
    for (int i = m_iNumRecentSteps - 1; i >= 1; --i) m_pfRecentSteps[i] = m_pfRecentSteps[i - 1];
    m_pfRecentSteps[0] = m_fTimeStep;
    float sum = m_fTimeStep;
    for (int i = 1; i < m_iNumRecentSteps; ++i) sum += m_pfRecentSteps[i];
    m_fAverageTimeStep = sum * 0.125f;
}

void GameState::UpdateWaveTimer() {
    if (m_dwFlags & kPaused) return;
    m_fWavePhase += m_fTimeStep;
    while (m_fWavePhase > kWavePhaseLimit) m_fWavePhase -= kWavePhaseWrap;
}

void GameState::UpdateFrameRate() { timers.UpdateFrameRate(m_fMeasuredFrameRate); }

void GameState::UpdateWind() {
    m_vCurrentWindDirection = m_vCurrentWindDirection * 0.75f + m_vTargetWindDirection * 0.25f;
    Normalize(m_vCurrentWindDirection);

    m_fWindTimer -= m_fTimeStep;
    if (m_Wind.fMaxTimer == -1.0f || m_fWindTimer > 0.0f) return;

    m_fWindTimer = m_Wind.fMaxTimer * RandomFraction();
    if (m_fWindTimer < m_Wind.fMinTimer) m_fWindTimer = m_Wind.fMinTimer;

    m_vTargetWindDirection = m_Wind.vDirection;
    VECTOR3D gust;
    gust.x = 2.0f * RandomFraction() - 1.0f;
    gust.y = 2.0f * RandomFraction() - 1.0f;
    gust.z = 2.0f * RandomFraction() - 1.0f;
    Normalize(gust);
    m_vTargetWindDirection += gust * 0.5f;
    Normalize(m_vTargetWindDirection);

    m_fCurrentWindIntensity = (0.5f * RandomFraction() + 0.5f) * m_Wind.fIntensity;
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

float GameState::GetElapsedTime() const { return timers.GetElapsedTime(); }

void GameState::ResetState() {
    ServiceTrace::Record("GameState::ResetState");
    g_ObjectManager.ClearAllLists();
    g_EngineInterface.EnterMode(g_EngineInterface.GetMode() & ~4);
    m_iCollideFilterInited = 0;
    ReleaseLevelParams();
    delete m_pLevelParams;
    m_pLevelParams = nullptr;
}

void GameState::GetBuildString(char* buffer) { std::sprintf(buffer, "%s", g_szBuildVersion); }
