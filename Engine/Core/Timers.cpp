#include "Engine/Core/Timers.h"

#include "Engine/Core/EngineClock.h"
#include "Engine/Core/GameState.h"
#include "Shared/DataResource.h"

Timers timers;

static constexpr int kFrameRateFrames = 8;

Timers::Timers()
    : m_uiLastFrameStamp(0),
      m_uiStartStamp(0),
      m_uiPauseStamp(0),
      m_fSecondsPerTick(0.001f),
      m_fFrameRateSample(0.0f),
      m_iFrameRateCountdown(kFrameRateFrames),
      m_fGameTimer(0.0f),
      m_fGameTimerBase(0.0f),
      m_uiBaseStamp(0),
      m_fTimeScale(1.0f) {}

void Timers::Initialize() {
    m_fSecondsPerTick = 0.001f;
    m_fTimeScale = 1.0f;
    m_fGameTimerBase = 0.0f;
    m_uiBaseStamp = 0;
}

void Timers::RestartFrameMeasure() {
    unsigned int now = ReadMillisecondClock();
    m_uiLastFrameStamp = now - static_cast<unsigned int>(g_GameState.GetTimeStep() * 1000.0f);
    m_fFrameRateSample = GetElapsedTime();
    m_iFrameRateCountdown = kFrameRateFrames;
}

void Timers::Reset(bool full) {
    if (full) {
        unsigned int now = ReadMillisecondClock();
        m_uiStartStamp = m_uiPauseStamp = m_uiBaseStamp = now;
        m_fGameTimerBase = 0.0f;
    }
    RestartFrameMeasure();
}

float Timers::Update(float& step) {
    unsigned int now = ReadMillisecondClock();
    step = static_cast<float>(now - m_uiLastFrameStamp) * m_fSecondsPerTick * m_fTimeScale;
    m_uiLastFrameStamp = now;
    m_fGameTimer = CalculateGameTimer();
    return m_fGameTimer;
}

float Timers::CalculateGameTimer() const {
    unsigned int now = ReadMillisecondClock();
    return static_cast<float>(now - m_uiBaseStamp) * m_fSecondsPerTick * m_fTimeScale + m_fGameTimerBase;
}

float Timers::GetElapsedTime() const {
    return static_cast<float>(ReadMillisecondClock() - m_uiStartStamp) * m_fSecondsPerTick;
}

void Timers::UpdateFrameRate(float& rate) {
    if (--m_iFrameRateCountdown < 1) {
        float t = GetElapsedTime();
        rate = static_cast<float>(kFrameRateFrames) / (t - m_fFrameRateSample);
        m_fFrameRateSample = t;
        m_iFrameRateCountdown = kFrameRateFrames;
    }
}

void Timers::SetTimeScale(float scale) {
    m_fGameTimerBase = m_fGameTimer;
    m_uiBaseStamp = ReadMillisecondClock();
    m_fTimeScale = scale;
}

void Timers::Pause() { m_uiPauseStamp = ReadMillisecondClock(); }

void Timers::UnPause() {
    unsigned int now = ReadMillisecondClock();
    m_uiStartStamp += now - m_uiPauseStamp;
    m_uiBaseStamp = now;
    m_fGameTimerBase = m_fGameTimer;
    RestartFrameMeasure();
}

int Timers::Save(DataResource* resource) {
    unsigned int now = ReadMillisecondClock();
    unsigned int elapsedMs = now - m_uiStartStamp;
    m_fGameTimer = CalculateGameTimer();
    float gameTimer = m_fGameTimer;
    int result = resource->WriteData(&elapsedMs, 4);
    if (result == 0) result = resource->WriteData(&gameTimer, 4);
    m_uiPauseStamp = now;
    return result;
}

int Timers::Load(DataResource* resource) {
    unsigned int elapsedMs = 0;
    float base = 0.0f;
    unsigned int size = 4;
    int result = resource->ReadData(&elapsedMs, &size);
    if (result == 0 && size != 4) result = -9;
    size = 4;
    if (result == 0) result = resource->ReadData(&base, &size);
    if (result == 0 && size != 4) result = -9;
    if (result != 0) return result;
    m_fGameTimerBase = base;
    unsigned int now = ReadMillisecondClock();
    m_uiBaseStamp = now;
    m_uiStartStamp = now - elapsedMs;
    m_fGameTimer = m_fGameTimerBase;
    g_GameState.SetGameTimer(m_fGameTimer);
    RestartFrameMeasure();
    return 0;
}
