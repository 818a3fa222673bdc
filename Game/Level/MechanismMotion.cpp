#include "Game/Level/MechanismMotion.h"

#include <algorithm>
#include <cmath>

#include "Engine/Core/GameState.h"
#include "Engine/Data/DataCache.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Engine/World/GameMessage.h"
#include "Engine/World/Object.h"
#include "Shared/DataResource.h"
#include "Engine/Core/RandomStream.h"

namespace {

// Offsets of a motion's parameters from its base index.
enum : int {
    kTotalTime = 0,
    kAccelTime = 1,
    kDecelTime = 2,
    kDistance = 3,
    kLoop = 5,
    kPauseStart = 6,
    kPauseEnd = 7,
    kStartAtEnd = 8,
};
// Offsets in a sound block.
enum : int {
    kAccelSounds = 0,
    kLoopSounds = 1,
    kDecelSounds = 2,
    kStopSounds = 3,
    kFullAlways = 4,
    kStopOnChange = 5
};

constexpr struct {
    float totalTime = 5.0f;
    float accelTime = 1.0f;
    float decelTime = 1.0f;
    float slideDistance = 1.0f;
    float rotationDistance = 90.0f;
} kDefault;

constexpr float kShortestRamp = 0.01f;
constexpr float kNearEnd = 0.0001f;
constexpr float kAtEnd = 0.001f;
constexpr int kMostPhaseChanges = 32;

void Stop(int& handle) {
    if (handle != 0 && g_pSounddb) g_pSounddb->PSound_Stop(handle, 0.0f);
    handle = 0;
}

DataUnitID Choose(Object* owner, int index) {
    int count = 0;
    int* list = owner->GetParams().List(index, &count);
    if (!list || count <= 0 || !g_pSounddb) return DataUnitID(0);
    return g_pSounddb->ChooseDataUnit(reinterpret_cast<DataUnitID*>(list), count,
                                      count > 1 ? PresentationRand() % count : -1, -1);
}

}  // namespace

MechanismMotion::MechanismMotion(Object* owner, int baseIndex) : m_pOwner(owner), m_iBase(baseIndex) {
    ParamClass& params = owner->GetParams();
    float total = params.Float(Param(kTotalTime), kDefault.totalTime);
    float a = params.Float(Param(kAccelTime), kDefault.accelTime);
    float d = params.Float(Param(kDecelTime), kDefault.decelTime);
    const float signedDistance = params.Float(
        Param(kDistance), baseIndex == kSlide ? kDefault.slideDistance : kDefault.rotationDistance);
    m_fDistance = std::fabs(signedDistance);
    m_dwFlags = signedDistance < 0.0f ? static_cast<uint32_t>(kNegative) : 0u;
    const char* name = baseIndex == kSlide ? "Sliding" : "Rotation";
    bool reported = false;
    if (total < a + d) {
        owner->Error("%s : Accel time + Decel time > Total Time", name);
        reported = true;
        a = 0.0f;
        d = 0.0f;
    }
    a = std::max(a, kShortestRamp);
    d = std::max(d, kShortestRamp);
    // A total time too short for the two ramps would make the top speed infinite or negative.
    if (total - (a + d) * 0.5f <= 0.0f) {
        if (!reported) owner->Error("%s : Accel time + Decel time > Total Time", name);
        total = a + d + kShortestRamp;
    }
    m_fTopSpeed = m_fDistance / (total - (a + d) * 0.5f);
    m_fAcceleration = m_fTopSpeed / a;
    m_fDeceleration = m_fTopSpeed / d;
    m_fAccelDistance = m_fTopSpeed * a * 0.5f;
    m_fDecelDistance = m_fTopSpeed * d * 0.5f;
    if (params.Int(Param(kStartAtEnd), 0) != 0) {
        m_fDestination = 0.0f;
        m_fStartPosition = m_fDistance;
    } else {
        m_fDestination = m_fDistance;
        m_fStartPosition = 0.0f;
    }
    m_iPhase = kIdle;
    m_fDuration = m_fElapsed = m_fStartSpeed = m_fPhaseAcceleration = 0.0f;
    m_bStartPending = 0;
    m_bStopped = 1;
    m_dwFlags |= kTowardEnd | kSoundsTowardEnd | kStopOneShot;
}

MechanismMotion::~MechanismMotion() { StopSounds(); }

void MechanismMotion::StopSounds() {
    Stop(m_iOneShotHandle);
    Stop(m_iLoopHandle);
}

float MechanismMotion::GetPosition(float t, bool unsignedPosition) const {
    if (t == -1.0f) t = m_fElapsed;
    float s = m_fStartPosition + m_fStartSpeed * t + m_fPhaseAcceleration * t * t * 0.5f;
    if (s < kNearEnd) s = 0.0f;
    if (s > m_fDistance - kNearEnd) s = m_fDistance;
    if (!unsignedPosition && (m_dwFlags & kNegative)) s = -s;
    return s;
}

float MechanismMotion::GetSpeed(float t) const {
    if (t == -1.0f) t = m_fElapsed;
    return m_fStartSpeed + m_fPhaseAcceleration * t;
}

void MechanismMotion::SendEndMessage(float p) {
    const int start = 32 + 2 * (m_iBase - 1) / 9;
    if (p == 0.0f)
        g_pMessage->SendParameterMessage(m_pOwner, start, nullptr);
    else if (std::fabs(p - m_fDistance) < kAtEnd)
        g_pMessage->SendParameterMessage(m_pOwner, start + 1, nullptr);
}

void MechanismMotion::EndPhase(float p, float u) {
    ParamClass& params = m_pOwner->GetParams();
    const int ended = m_iPhase;
    m_fElapsed = 0.0f;
    m_fStartPosition = p;
    switch (ended) {
        case kAccelerating: {
            const float braking = u * u / (2.0f * m_fDeceleration);
            float r = m_fDestination - p;
            r = r >= 0.0f ? r - braking : r + braking;
            m_iPhase = kCruising;
            m_fDuration = u == 0.0f ? 0.0f : std::max(r / u, 0.0f);
            m_fStartSpeed = u;
            m_fPhaseAcceleration = 0.0f;
            break;
        }
        case kCruising:
            m_iPhase = kDecelerating;
            m_fDuration = std::fabs(u) / m_fDeceleration;
            m_fStartSpeed = u;
            m_fPhaseAcceleration = DestinationIsEnd() ? -m_fDeceleration : m_fDeceleration;
            break;
        case kDecelerating: {
            SendEndMessage(p);
            const bool atEnd = p == 0.0f || std::fabs(p - m_fDistance) < kAtEnd;
            m_fStartSpeed = 0.0f;
            m_fPhaseAcceleration = 0.0f;
            if (params.Int(Param(kLoop), 0) == 0 || m_bStopped || !atEnd) {
                m_iPhase = kIdle;
                m_fDuration = 0.0f;
            } else {
                m_iPhase = kPausing;
                m_fDuration = params.Float(Param(DestinationIsEnd() ? kPauseEnd : kPauseStart), 0.0f);
            }
            break;
        }
        case kPausing:
            m_bStopped = 0;
            m_fDestination = DestinationIsEnd() ? 0.0f : m_fDistance;
            m_bStartPending = 1;
            m_iPhase = kIdle;
            m_fDuration = 0.0f;
            m_fStartSpeed = 0.0f;
            m_fPhaseAcceleration = 0.0f;
            break;
        default: {
            // Idle with a start asked for: accelerate from the speed it has toward the destination.
            const bool toEnd = DestinationIsEnd();
            const float alpha = m_fAcceleration, delta = m_fDeceleration;
            const float v = toEnd ? u : -u;
            const float length = std::fabs(p - m_fDestination);
            const float A = alpha * alpha + alpha * delta, B = 2.0f * delta * v,
                        C = -(v * v + 2.0f * delta * length);
            float t = A > 0.0f ? (-B + std::sqrt(std::max(B * B - 4.0f * A * C, 0.0f))) / (2.0f * A) : 0.0f;
            t = std::min(t, std::max(params.Float(Param(kAccelTime), kDefault.accelTime), kShortestRamp));
            m_iPhase = kAccelerating;
            m_fDuration = std::max(t, 0.0f);
            m_fStartSpeed = u;
            m_fPhaseAcceleration = toEnd ? alpha : -alpha;
            m_bStartPending = 0;
            m_dwFlags = toEnd ? (m_dwFlags | kTowardEnd) : (m_dwFlags & ~kTowardEnd);
            break;
        }
    }
    UpdateSounds();
}

void MechanismMotion::Update() {
    float remaining = g_GameState.GetTimeStep();
    // A motion of no distance that loops without pauses would change phase without end.
    for (int changes = 0; remaining > 0.0f && changes < kMostPhaseChanges; ++changes) {
        if (m_fElapsed + remaining < m_fDuration) {
            m_fElapsed += remaining;
            return;
        }
        if (m_iPhase == kIdle && (!m_bStartPending || m_bStopped)) return;
        remaining -= m_fDuration - m_fElapsed;
        EndPhase(GetPosition(m_fDuration, true), GetSpeed(m_fDuration));
    }
}

void MechanismMotion::StartMotion(bool toEnd) {
    m_bStopped = 0;
    const bool wasToEnd = DestinationIsEnd();
    m_fDestination = toEnd ? m_fDistance : 0.0f;
    const float p = GetPosition(m_fElapsed, true);
    if (wasToEnd == toEnd) {
        if (m_iPhase == kAccelerating || m_iPhase == kCruising) return;
        // Braking, pausing or resting: it sets off again at once.
        m_fStartSpeed = GetSpeed(m_fElapsed);
        m_iPhase = kIdle;
        m_bStartPending = 1;
        m_fDuration = 0.0f;
        m_fStartPosition = p;
        m_fElapsed = 0.0f;
        return;
    }
    m_bStartPending = 1;
    if (m_iPhase == kDecelerating || m_iPhase == kIdle) return;
    if (m_iPhase == kPausing) {
        m_iPhase = kIdle;  // the pause's remaining time still runs out first
        return;
    }
    const float u = GetSpeed(m_fElapsed);
    m_fPhaseAcceleration = wasToEnd ? -m_fDeceleration : m_fDeceleration;
    m_iPhase = kDecelerating;
    m_fDuration = std::fabs(u / m_fDeceleration);
    m_fStartPosition = p;
    m_fStartSpeed = u;
    m_fElapsed = 0.0f;
    UpdateSounds();
}

void MechanismMotion::StopMotion() {
    m_bStopped = 1;
    if (m_iPhase == kAccelerating || m_iPhase == kCruising) {
        m_iPhase = kCruising;
        m_fDuration = m_fElapsed;
    }
}

int MechanismMotion::SoundBlock() const {
    return 44 + 12 * (m_iBase / 9) + ((m_dwFlags & kTowardEnd) ? 0 : 6);
}

void MechanismMotion::PlayOneShot(int listIndex, uint32_t bit) {
    m_dwFlags |= bit;
    const DataUnitID sound = Choose(m_pOwner, listIndex);
    if (sound != 0) m_iOneShotHandle = g_pSounddb->Play(sound, m_pOwner->GetPosition(), 0, 0.0f);
}

void MechanismMotion::UpdateSounds() {
    ParamClass& params = m_pOwner->GetParams();
    const int k = SoundBlock();
    const uint32_t direction = (m_dwFlags & kTowardEnd) ? kSoundsTowardEnd : kSoundsTowardStart;
    const uint32_t recorded = m_dwFlags & (kSoundsTowardEnd | kSoundsTowardStart);
    if (recorded != direction) {
        StopSounds();
        m_dwFlags &= ~(kSoundsTowardEnd | kSoundsTowardStart | kLoopPlaying | kAccelOneShot | kDecelOneShot |
                       kStopOneShot);
    }
    const bool fullAlways = params.Int(k + kFullAlways, 0) != 0;
    const bool ramp = m_iPhase == kAccelerating || m_iPhase == kDecelerating;
    if (m_dwFlags & kLoopPlaying) {
        if (m_iPhase == kPausing || m_iPhase == kIdle || (ramp && !fullAlways)) {
            Stop(m_iLoopHandle);
            m_dwFlags &= ~kLoopPlaying;
        }
    }
    const uint32_t oneShot = m_dwFlags & (kAccelOneShot | kDecelOneShot | kStopOneShot);
    if (oneShot && m_iPhase != kCruising) {
        const uint32_t own = m_iPhase == kAccelerating   ? kAccelOneShot
                             : m_iPhase == kDecelerating ? kDecelOneShot
                                                         : kStopOneShot;
        if (oneShot != own) {
            if (params.Int(k + kStopOnChange, 0) != 0) Stop(m_iOneShotHandle);
            m_dwFlags &= ~(kAccelOneShot | kDecelOneShot | kStopOneShot);
        }
    }
    if (!(m_dwFlags & kLoopPlaying) && (m_iPhase == kCruising || (ramp && fullAlways))) {
        const DataUnitID sound = Choose(m_pOwner, k + kLoopSounds);
        if (sound != 0) {
            m_iLoopHandle = g_pSounddb->Play(sound, m_pOwner, 0, 0.0f);
            m_dwFlags |= kLoopPlaying;
        }
    }
    if (!(m_dwFlags & (kAccelOneShot | kDecelOneShot | kStopOneShot))) {
        if (m_iPhase == kAccelerating)
            PlayOneShot(k + kAccelSounds, kAccelOneShot);
        else if (m_iPhase == kDecelerating)
            PlayOneShot(k + kDecelSounds, kDecelOneShot);
        else if (m_iPhase == kPausing || m_iPhase == kIdle)
            PlayOneShot(k + kStopSounds, kStopOneShot);
    }
    m_dwFlags = (m_dwFlags & ~(kSoundsTowardEnd | kSoundsTowardStart)) | direction;
}

int MechanismMotion::Save(DataResource* r) {
    r->Write(m_fDestination);
    r->Write(m_iPhase);
    r->Write(m_fDuration);
    r->Write(m_fElapsed);
    r->Write(m_fStartPosition);
    r->Write(m_fStartSpeed);
    r->Write(m_fPhaseAcceleration);
    r->Write(m_bStartPending != 0);
    r->Write(m_bStopped != 0);
    return 0;
}

int MechanismMotion::Load(DataResource* r) {
    bool pending = false, stopped = false;
    r->Read(&m_fDestination);
    r->Read(&m_iPhase);
    r->Read(&m_fDuration);
    r->Read(&m_fElapsed);
    r->Read(&m_fStartPosition);
    r->Read(&m_fStartSpeed);
    r->Read(&m_fPhaseAcceleration);
    r->Read(&pending);
    r->Read(&stopped);
    m_bStartPending = pending;
    m_bStopped = stopped;
    return 0;
}
