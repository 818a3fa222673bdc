// CameraShake: while it runs, shakes the game camera by its amplitudes, fading them out over its
// last seconds and with the camera's distance from it. It starts when a live object spawns it or
// when its "on" message arrives, and stops itself when its time is up.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class CameraShake : public QFLObject {
public:
    using Def = CameraShakeDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    explicit CameraShake(Object* object);
    ~CameraShake() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override { return kRestoreFull; }

    int HandleMsgOn(Param_Message* message);

    float GetTimeLeft() const { return m_rTimeLeft; }

private:
    void Start();

    static const MessageMap s_msgmap[];

    float m_rTimeLeft = 0.0f;
    // The amplitudes this shake last gave the camera, so that its end takes back only its own.
    bool m_bShaking = false;
    float m_rSetX = 0.0f;
    float m_rSetY = 0.0f;
};
