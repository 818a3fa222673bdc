// CutCam: a cut-scene camera placed where the view should cut to. Its start message puts the game
// camera on its frame, looking at its track object, and may lock the player's controls; its end
// message, or its duration, gives back the view and the mode held before the first cut of a chain.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Engine/Math/Frame.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class CutCam : public QFLObject {
public:
    using Def = CutCameraDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    // The choices of CutType.
    enum { kEndOnEvent = 0, kEndOnTime = 1 };

    explicit CutCam(Object* object);
    ~CutCam() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    Object* GetTrackObject() const;
    const Frame& GetInitialCameraFrame() const { return m_frInitial; }
    int HandleMessageActivate(Param_Message* message);
    int HandleMessageDeactivate(Param_Message* message);
    int Deactivate();

    float GetElapsed() const { return m_rElapsed; }
    const InputDeviceUser* GetInputUser() const { return &m_InputUser; }

private:
    static const MessageMap s_msgmap[];

    InputDeviceUser m_InputUser;
    float m_rElapsed = 0.0f;
    Frame m_frInitial;
};
