// MechanismMotion: one motion of a mechanism along a coordinate from 0 (its start) to its
// distance (its end) with an accelerate, cruise and decelerate profile, optional reversal with
// pauses at the ends, its sounds by phase and direction and its messages at the ends.
#pragma once

#include <cstdint>

class Object;
class DataResource;

class MechanismMotion {
public:
    enum Phase { kAccelerating = 0, kCruising = 1, kDecelerating = 2, kPausing = 3, kIdle = 4 };
    enum : uint32_t {
        kTowardEnd = 1u << 0,
        kSoundsTowardEnd = 1u << 1,
        kSoundsTowardStart = 1u << 2,
        kLoopPlaying = 1u << 3,
        kAccelOneShot = 1u << 4,
        kDecelOneShot = 1u << 5,
        kStopOneShot = 1u << 6,
        kNegative = 1u << 7,
    };
    static constexpr int kSlide = 1;
    static constexpr int kRotation = 10;

    MechanismMotion(Object* owner, int baseIndex);
    ~MechanismMotion();
    MechanismMotion(const MechanismMotion&) = delete;
    MechanismMotion& operator=(const MechanismMotion&) = delete;

    void Update();
    void UpdateSounds();
    void StartMotion(bool toEnd);
    void StopMotion();
    void ResumeMotion() { StartMotion(DestinationIsEnd()); }
    // t = -1: the time elapsed in the phase.
    float GetPosition(float t, bool unsignedPosition) const;
    float GetSpeed(float t) const;
    void StopSounds();
    int Save(DataResource* r);
    int Load(DataResource* r);

    int GetPhase() const { return m_iPhase; }
    bool IsStartPending() const { return m_bStartPending != 0; }
    bool IsStopped() const { return m_bStopped != 0; }
    bool IsResting() const { return m_iPhase == kIdle && !m_bStartPending; }
    bool DestinationIsEnd() const { return m_fDestination == m_fDistance; }
    float GetDistance() const { return m_fDistance; }
    float GetTopSpeed() const { return m_fTopSpeed; }
    float GetAcceleration() const { return m_fAcceleration; }
    float GetDeceleration() const { return m_fDeceleration; }
    float GetPhaseDuration() const { return m_fDuration; }
    float GetPhaseStartSpeed() const { return m_fStartSpeed; }
    float GetPhaseAcceleration() const { return m_fPhaseAcceleration; }
    uint32_t GetFlags() const { return m_dwFlags; }
    int GetLoopHandle() const { return m_iLoopHandle; }
    int GetOneShotHandle() const { return m_iOneShotHandle; }

private:
    int Param(int offset) const { return m_iBase + offset; }
    void EndPhase(float p, float u);
    void SendEndMessage(float p);
    int SoundBlock() const;
    void PlayOneShot(int listIndex, uint32_t bit);

    uint32_t m_dwFlags = 0;
    Object* m_pOwner;
    int m_iBase;
    int m_iOneShotHandle = 0;
    int m_iLoopHandle = 0;
    float m_fDistance = 0.0f;
    float m_fTopSpeed = 0.0f;
    float m_fAcceleration = 0.0f;
    float m_fDeceleration = 0.0f;
    float m_fAccelDistance = 0.0f;
    float m_fDecelDistance = 0.0f;
    float m_fDestination = 0.0f;
    int m_iPhase = kIdle;
    float m_fDuration = 0.0f;
    float m_fElapsed = 0.0f;
    float m_fStartPosition = 0.0f;
    float m_fStartSpeed = 0.0f;
    float m_fPhaseAcceleration = 0.0f;
    int m_bStartPending = 0;
    int m_bStopped = 1;
};
