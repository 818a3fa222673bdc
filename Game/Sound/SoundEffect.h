// SoundEffect: a level object that plays a sound from its list once, continuously or at random
// intervals, at the nearest point of its box, at the player or at the camera, switched on and off
// by messages.
#pragma once

#include "Engine/Data/DataUnit.h"
#include "Engine/World/QFLObject.h"
#include "Game/Sound/SmartSound.h"

struct MessageMap;

class SoundEffect : public QFLObject {
public:
    enum Param {
        eSoundList = 0,
        eStartImmediately,
        ePlayMode,
        eOverlayMusic,
        ePeriod,
        ePeriodDeviation,
        eLocation,
        eFadeOutTimer,
        eFadeInTimer,
        eMessageOn,
        eMessageOff,
        eMessageDestroy,
        eSoundEndMsg,
    };
    enum PlayMode { kOnce = 0, kContinuous = 1, kIntermittent = 2 };
    enum Location { kEffectSite = 0, kAtPlayer = 1, kAtCamera = 2 };

    explicit SoundEffect(Object* object);
    ~SoundEffect() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int StartMessage(Param_Message* message);
    int StopMessage(Param_Message* message);
    int DestroyMessage(Param_Message* message);

    void PlaySound();
    VECTOR3D SoundPosition() const;
    SmartSound& GetSmartSound() { return m_Sound; }
    float GetCountdown() const { return m_fCountdown; }
    DataUnitID GetCurrentSound() const { return m_idCurrent; }
    int GetLastIndex() const { return m_iLastIndex; }

private:
    int ParamInt(int index, int fallback) const;
    float ParamFloat(int index, float fallback) const;
    void ReadList();

    static const MessageMap s_msgmap[];

    SmartSound m_Sound;
    DataUnitID* m_pList = nullptr;
    int m_iListCount = 0;
    int m_iLastIndex = -1;
    float m_fCountdown = 0.0f;
    DataUnitID m_idCurrent = 0;
};
