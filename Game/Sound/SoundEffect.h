// SoundEffect: a placed sound that plays one sound of its list once, continuously or at random
// intervals, at its box, the player or the camera; messages start, stop and destroy it. It runs
// each frame while it plays (while the camera sees its box when it plays there).
#pragma once

#include "Engine/Data/DataUnit.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"
#include "Game/Sound/SmartSound.h"

class SoundEffect : public QFLObject {
public:
    using Def = SoundEffectDef;
    // The choices of PlayMode and Location.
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
    void ReadList();

    static const MessageMap s_msgmap[];

    SmartSound m_Sound;
    DataUnitID* m_pList = nullptr;
    int m_iListCount = 0;
    int m_iLastIndex = -1;
    float m_fCountdown = 0.0f;
    DataUnitID m_idCurrent = 0;
};
