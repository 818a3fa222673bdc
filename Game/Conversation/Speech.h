// Speech: a character's voice. It plays a voice sound on its owner with a priority, moves the
// owner's jaw from the sound's lip-sync amplitudes, shows the sound's subtitle, and keeps the
// owner's face alive (FacialEffects). The player and every NPC own one and update it each frame.
#pragma once

#include <cstdint>

#include "Engine/Math/RotMat.h"
#include "Engine/Math/VECTOR3D.h"
#include "Game/Conversation/FacialEffects.h"
#include "Shared/DataTypes.h"
#include "Shared/Dynarray.h"

class DataResource;
class Object;

enum EJawState : int { eJawDriven = 0, eJawNewData = 1 };

class Speech {
public:
    // The amplitude that opens the mouth fully, and how far ahead of the sound the jaw reads.
    static constexpr float kFullOpenScale = 0.00004f;
    static constexpr int kLeadSamples = 2500;
    // The sound database's play flag for no Doppler.
    static constexpr unsigned int kPlayNoDoppler = 8;

    Speech() = default;
    virtual ~Speech() = default;
    Speech(const Speech&) = delete;
    Speech& operator=(const Speech&) = delete;

    // Jaw channel (-1: no jaw motion), owner, largest mouth-open angle in radians, jaw axis
    // (0 x, 1 y, else z).
    void Initialize(int jawChannel, Object* owner, float maxMouthOpen, unsigned char jawAxis);

    bool Say(DataUnitID sound, int priority, bool play, bool jaw);
    // Takes over a sound something else started on the owner.
    bool SayPlayingSound(int handle, bool unused);
    void Stop();
    bool HasCurrentSoundFinished();
    void Update();
    static void KillSubtitle();

    void ProcessSpeechSound(DataUnitID sound, bool jaw);
    virtual int FillJawArray(DataUnitID sound);
    void UpdateJawForSpeech();
    const VECTOR3D& GetRotationAxis() const;

    int Save(DataResource* r) const;
    int Load(DataResource* r, Object* owner);

    EJawState GetJawState() const { return m_eJawState; }
    void SetJawState(EJawState state) { m_eJawState = state; }
    const RotMat& GetJawRotation() const { return m_JawRotation; }
    // The jaw turned by `angle` about its axis.
    void SetJawRotation(float angle);
    float GetJawAngle() const { return m_rJawAngle; }
    float GetMaxMouthOpenAngle() const { return m_rMaxMouthOpen; }
    int GetCurrentSound() const { return m_iSoundHandle; }
    void SetCurrentSound(int handle) { m_iSoundHandle = handle; }
    int GetPriority() const { return m_iPriority; }
    int GetJawChannel() const { return m_iJawChannel; }
    DataUnitID GetPendingSound() const { return m_PendingSound; }
    // The last sound a Say took and how many it took, for traces (0 before any).
    DataUnitID GetLastSaid() const { return m_LastSaid; }
    int NumSaid() const { return m_iSaid; }
    int NumAmplitudes() const { return m_daAmplitudes.Count(); }
    FacialEffects& GetFacial() { return m_Facial; }
    const FacialEffects& GetFacial() const { return m_Facial; }

protected:
    // The amplitude data a FillJawArray found: the values, samples a second and samples a value.
    DynamicArrayND<uint16_t, 256>& Amplitudes() { return m_daAmplitudes; }
    void SetAmplitudeTiming(unsigned int rate, int samplesPerValue) {
        m_dwSampleRate = rate;
        m_iSamplesPerValue = samplesPerValue;
    }
    // Binds the jaw channel's node to the jaw rotation and starts the jaw on new data.
    void StartJaw();

private:
    RotMat m_JawRotation;
    FacialEffects m_Facial;
    Object* m_pOwner = nullptr;
    int m_iJawChannel = -1;
    int m_iPriority = 0;
    int m_iSoundHandle = 0;
    unsigned int m_dwSampleRate = 0;
    int m_iSamplesPerValue = 0;
    EJawState m_eJawState = eJawDriven;
    float m_rJawAngle = 0.0f;
    float m_rMaxMouthOpen = 0.0f;
    float m_rElapsed = 0.0f;
    DynamicArrayND<uint16_t, 256> m_daAmplitudes;
    float m_rFadeIn = 0.0f;
    unsigned char m_bJawData = 0;
    unsigned char m_bJawAxis = 1;
    DataUnitID m_PendingSound = 0;
    bool m_bPendingJaw = false;
    DataUnitID m_LastSaid = 0;
    int m_iSaid = 0;
};
