#include "Engine/Core/GameState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/QFLInterface.h"
#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Core/Timers.h"
#include "Engine/Debug/Debug.h"
#include "Engine/Debug/ServiceTrace.h"
#include "Engine/Math/Camera.h"
#include "Include/ExceptionHandler.h"
#include "Engine/Core/RandomStream.h"

GameState g_GameState;
GameState* g_pGameState = &g_GameState;

namespace {

constexpr float kLevelUnit = 2048.0f;
constexpr float kWavePhaseLimit = 3.141592f;
constexpr float kWavePhaseWrap = 6.283184f;
constexpr float kMinNormalLength2 = 1.17549435e-38f;
constexpr float kRandScale = 4.656612873077392578125e-10f;  // 2^-31: glibc's RAND_MAX is 2^31 - 1
constexpr float kShadowUnits = 4194.304f;

void Normalize(VECTOR3D& v) {
    float length2 = v.x * v.x + v.y * v.y + v.z * v.z;
    if (length2 < kMinNormalLength2) return;
    float inverse = 1.0f / std::sqrt(length2);
    v.x *= inverse;
    v.y *= inverse;
    v.z *= inverse;
}

float RandomFraction() { return static_cast<float>(PresentationRand()) * kRandScale; }

}  // namespace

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

float GameState::GetTimeScale() const { return timers.GetTimeScale(); }

void GameState::SetTimeScale(float scale) { timers.SetTimeScale(scale); }

void GameState::SetGravity(float gravity) { m_fGravity = gravity; }

void GameState::SetGravityInMeters(float gravity) { m_fGravity = gravity * m_fWorldUnitsPerMeter; }

void GameState::SetWorldUnitsPerMeter(float units) {
    m_fWorldUnitsPerMeter = units;
    m_fSpeedOfSound = units * 340.0f;
}

void GameState::PauseUntilNonePending() {
    m_dwFlags |= kWaitingForPending;
    Pause(true, m_iPauseSoundsWhileWaiting != 0);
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

float GameState::GetElapsedTime() const { return timers.GetElapsedTime(); }

void GameState::GetBuildString(char* buffer) { std::sprintf(buffer, "%s", g_szBuildVersion); }
