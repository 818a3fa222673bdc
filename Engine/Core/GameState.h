// GameState: the game-wide values every subsystem asks for — the frame's time step and rate, the
// game timer, pause and the wait for data, wind, fog and view depth, gravity and world scale, the
// level's properties, the console's language and notations, and a few counters and switches.
// There is one, g_GameState; the game library reaches it through g_pGameState and its virtual
// operations, engine code calls it directly.
#pragma once

#include "Engine/Core/TalvoEngineInterface.h"
#include "Engine/Math/PackedColor.h"
#include "Engine/Math/VECTOR3D.h"
#include "Shared/Language.h"

class ParamClass;

// Distances compared with an object's shadow distance D (squared world units over the caster's
// height), set by GameState::SetShadowDepth; iFadeDistance in squared level units. The shadows
// read them.
extern float rFullShadowDist;
extern float rMinShadowDist;
extern float rMaxShadowDist;
extern int iFadeDistance;
extern int iVertShadowOffset;

struct Wind {
    VECTOR3D vDirection;
    float fIntensity;
    float fMinTimer;  // seconds
    float fMaxTimer;  // seconds; exactly -1.0 switches the random variation off
};

// What the renderer reads to set up fog. Any change of a value sets the changed flag; the
// consumer clears it.
struct FogParams {
    int iChanged;
    float fFogEnd;
    float fFogBand;
    float fOneOverFogBand;
    float fFogStart;
    float fFogStart2;
    float fFogEnd2;
    float fOneOverFogEnd2MinusStart2;
    PackedColor pcFogColor;
};

class GameState {
public:
    static constexpr int m_iNumAveTimesteps = 8;

    // Flag bits.
    enum : unsigned int {
        kPaused = 1,
        kWaitingForPending = 2,
        kSpawningChildren = 4,
        kTransitioning = 8,
        kUpdatingObjects = 16,
        kSceneGraphRenderer = 32,
        kSceneGraphParsingLimited = 64,
    };

    GameState();
    ~GameState();
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    virtual int GetBuildVersion() const;
    virtual void SetViewDepth(float depth, float band);
    virtual void SetWind(VECTOR3D direction, float intensity);
    virtual void SetWindMinMaxTimer(float minimum, float maximum);
    virtual void SetDefaultWind(Wind* wind);
    virtual void UpdateWindTarget(VECTOR3D direction, float intensity);
    virtual void SetCLODLevel(float level);
    virtual void SetShadowDepth(int full, int start, int fade, int verticalOffset);
    virtual void SetFogColor(PackedColor color);
    virtual void SetDetailTextDist(int distance);
    virtual void SetPendingPauseMode(bool warmUp, bool pauseSounds);
    virtual void DecrementPendingPauseCount();
    virtual int GetPendingPauseCount();
    virtual bool IsPendingPauseMode();
    virtual void ForceCameraLayerUpdate();
    virtual void QFLStall();
    virtual float GetTimeScale() const;
    virtual void SetTimeScale(float scale);
    virtual void SetGravity(float gravity);
    virtual void SetGravityInMeters(float gravity);
    virtual void SetWorldUnitsPerMeter(float units);
    virtual void Pause(bool pause, bool pauseSounds);
    virtual void PauseUntilNonePending();
    virtual void SetLevelParams(ParamClass* params);
    virtual float GetGameTimer() const;
    virtual void SetMaxTimeStep(float maximum);

    // Per frame, in this order at the start of a frame; UpdateWind later; UpdatePausedState while
    // paused.
    void UpdateTime();
    void UpdateAverageTimeStep();
    void UpdateWaveTimer();
    void UpdateFrameRate();
    void UpdateWind();
    void UpdatePausedState();

    float GetElapsedTime() const;
    void ResetState();
    // Back to the state the program starts with (the destructor's work, then the constructor's).
    void Reset();
    void GetBuildString(char* buffer);

    float GetTimeStep() const { return m_fTimeStep; }
    // Tests step the game by exact amounts the millisecond clock cannot give (0.0625 s).
    void SetTimeStep(float step) { m_fTimeStep = step; }
    float GetFrameRate() const { return m_fFrameRate; }
    float GetPrevTimeStep() const { return m_fPrevTimeStep; }
    float GetMeasuredFrameRate() const { return m_fMeasuredFrameRate; }
    float GetWavePhase() const { return m_fWavePhase; }
    float GetAverageTimeStep() const { return m_fAverageTimeStep; }
    float GetRecentTimeStep(int i) const { return m_pfRecentSteps[i]; }
    float GetMaxTimeStep() const { return m_fMaxTimeStep; }

    FogParams* GetFogParams() { return &m_Fog; }
    VECTOR3D GetWindDirection() const { return m_Wind.vDirection; }
    float GetWindIntensity() const { return m_Wind.fIntensity; }
    float GetWindMinTimer() const { return m_Wind.fMinTimer; }
    float GetWindMaxTimer() const { return m_Wind.fMaxTimer; }
    VECTOR3D GetDefaultWindDirection() const { return m_DefaultWind.vDirection; }
    float GetDefaultWindIntensity() const { return m_DefaultWind.fIntensity; }
    float GetDefaultWindMinTimer() const { return m_DefaultWind.fMinTimer; }
    float GetDefaultWindMaxTimer() const { return m_DefaultWind.fMaxTimer; }
    VECTOR3D GetCurrentWindDirection() const { return m_vCurrentWindDirection; }
    VECTOR3D GetTargetWindDirection() const { return m_vTargetWindDirection; }
    float GetCurrentWindIntensity() const { return m_fCurrentWindIntensity; }
    float GetWindTimer() const { return m_fWindTimer; }
    float GetCLODLevel() const { return m_fCLODLevel; }
    ELanguageID GetLanguage() const { return m_eLanguage; }
    void SetLanguage(ELanguageID language) { m_eLanguage = language; }
    ETimeNotation GetTimeNotation() const { return m_eTimeNotation; }
    void SetTimeNotation(ETimeNotation notation) { m_eTimeNotation = notation; }
    EDateNotation GetDateNotation() const { return m_eDateNotation; }
    void SetDateNotation(EDateNotation notation) { m_eDateNotation = notation; }
    float GetGravity() const { return m_fGravity; }
    float GetWorldUnitsPerMeter() const { return m_fWorldUnitsPerMeter; }
    float GetSpeedOfSound() const { return m_fSpeedOfSound; }
    void SetGameTimer(float timer) { m_fGameTimer = timer; }
    float GetViewDepth() const { return m_fViewDepth; }
    float GetViewDepthWU2() const { return m_fViewDepthWU2; }
    bool IsCollideFilterInited() const { return m_iCollideFilterInited != 0; }
    void SetCollideFilterInited(bool inited) { m_iCollideFilterInited = inited ? 1 : 0; }
    ParamClass* GetLevelParams() const { return m_pLevelParams; }
    ParamClass* GetLevelParamsPtr() const { return m_pLevelParams; }
    int GetDifficultyLevel() const { return m_iDifficultyLevel; }
    void SetDifficultyLevel(int level) { m_iDifficultyLevel = level; }
    // Counts the frames in which the world was drawn.
    int GetRenderCounter() const { return m_iRenderCounter; }
    void IncrementRenderCounter() { ++m_iRenderCounter; }
    // Stamps objects put on the visible lists, at most once a frame.
    unsigned int GetVisibleObjectCounter() const { return m_uVisibleObjectCounter; }
    void IncrementVisibleObjectCounter() { ++m_uVisibleObjectCounter; }
    int GetUniqueCollisionNumber() const { return m_iUniqueCollisionNumber; }
    int GetUniqueNumber() const { return m_iUniqueNumber; }
    int IncrementUniqueCollisionNumber() { return ++m_iUniqueCollisionNumber; }
    int IncrementUniqueNumber() { return ++m_iUniqueNumber; }
    bool GetPauseSoundsWhileWaiting() const { return m_iPauseSoundsWhileWaiting != 0; }

    unsigned int GetFlags() const { return m_dwFlags; }
    bool IsGamePaused() const { return (m_dwFlags & kPaused) != 0; }
    bool IsWaitingForPending() const { return (m_dwFlags & kWaitingForPending) != 0; }
    bool IsSpawningChildren() const { return (m_dwFlags & kSpawningChildren) != 0; }
    void SetSpawningChildren(bool on) { SetFlag(kSpawningChildren, on); }
    bool IsTransitioning() const { return (m_dwFlags & kTransitioning) != 0; }
    void SetTransitioning(bool on) { SetFlag(kTransitioning, on); }
    bool IsUpdatingObjects() const { return (m_dwFlags & kUpdatingObjects) != 0; }
    void SetUpdatingObjects(bool on) { SetFlag(kUpdatingObjects, on); }
    bool SceneGraphRendererEnabled() const { return (m_dwFlags & kSceneGraphRenderer) != 0; }
    void EnableSceneGraphRenderer(bool on) { SetFlag(kSceneGraphRenderer, on); }
    bool SceneGraphParsingLimited() const { return (m_dwFlags & kSceneGraphParsingLimited) != 0; }
    void LimitSceneGraphParsing(bool on) { SetFlag(kSceneGraphParsingLimited, on); }

    // The load watchdog's state is shared by every call; tests start from a clean one.
    static void ResetLoadWatchdog();

private:
    void SetFlag(unsigned int bit, bool on) {
        if (on)
            m_dwFlags |= bit;
        else
            m_dwFlags &= ~bit;
    }
    void ReleaseLevelParams();

    float m_fTimeStep;
    float m_fFrameRate;
    float m_fPrevTimeStep;
    float m_fMeasuredFrameRate;
    float m_fWavePhase;
    float m_fAverageTimeStep;
    float* m_pfRecentSteps;  // newest first
    int m_iNumRecentSteps;
    float m_fViewDepth;
    float m_fViewDepthWU2;
    FogParams m_Fog;
    Wind m_Wind;
    Wind m_DefaultWind;
    VECTOR3D m_vCurrentWindDirection;
    VECTOR3D m_vTargetWindDirection;
    float m_fCurrentWindIntensity;
    float m_fWindTimer;
    float m_fCLODLevel;
    float m_fGravity;
    float m_fWorldUnitsPerMeter;
    float m_fSpeedOfSound;
    ParamClass* m_pLevelParams;  // owned holder
    unsigned int m_dwFlags;
    int m_iUniqueCollisionNumber;
    int m_iUniqueNumber;
    int m_iCollideFilterInited;
    ELanguageID m_eLanguage;
    ETimeNotation m_eTimeNotation;
    EDateNotation m_eDateNotation;
    int m_iPendingPauseCount;
    int m_iPauseSoundsWhileWaiting;
    float m_fGameTimer;
    float m_fMaxTimeStep;
    int m_iDifficultyLevel;
    int m_iRenderCounter = 0;
    unsigned int m_uVisibleObjectCounter = 0;
};

extern GameState g_GameState;
extern GameState* g_pGameState;
