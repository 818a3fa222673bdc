// The two clocks of the game over the platform's millisecond counter: the real elapsed time since
// the timers were reset, which stands still while the game is paused, and the game timer, which
// runs at an adjustable scale, never stops for a pause and is saved with a game. Stamps are
// unsigned milliseconds; differences are taken in unsigned arithmetic so the counter may wrap.
#pragma once

class DataResource;

class Timers {
public:
    Timers();

    void Initialize();
    void Reset(bool full);
    float Update(float& step);
    float CalculateGameTimer() const;
    float GetElapsedTime() const;
    void UpdateFrameRate(float& rate);
    float GetTimeScale() const { return m_fTimeScale; }
    void SetTimeScale(float scale);
    void Pause();
    void UnPause();
    // 0, or the stream's first error (loading then changes nothing).
    int Save(DataResource* resource);
    int Load(DataResource* resource);

    float GetGameTimerField() const { return m_fGameTimer; }

private:
    // The stamp that makes the next Update yield the game state's current time step again, and a
    // fresh start of the frame-rate measurement.
    void RestartFrameMeasure();

    unsigned int m_uiLastFrameStamp;
    unsigned int m_uiStartStamp;
    unsigned int m_uiPauseStamp;
    float m_fSecondsPerTick;
    float m_fFrameRateSample;
    int m_iFrameRateCountdown;
    float m_fGameTimer;
    float m_fGameTimerBase;
    unsigned int m_uiBaseStamp;
    float m_fTimeScale;
};

extern Timers timers;
