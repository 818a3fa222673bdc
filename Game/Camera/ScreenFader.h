// ScreenFader: a level object that fades the picture to its colour, holds it and fades back, through
// the camera's lens filter and only while it holds it (and, with a visibility filter, while that
// finds it seen). Its activate message starts it and moves on a phase held at -1.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/Core/TeleportServices.h"
#include "Game/GeneratedFiles/Definitions.h"

class LensFilterHandler;

class ScreenFader : public QFLObject, public FaderPhase {
public:
    using Def = ScreenFaderDef;
    static constexpr unsigned int kClassId = Def::kClassId;

    enum EState : int { kWaiting = 0, kGameToColor = 1, kFullColor = 2, kColorToGame = 3 };

    explicit ScreenFader(Object* object);
    ~ScreenFader() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int DestroyMessage(Param_Message* message);
    int ActivateMessage(Param_Message* message);
    int VisTestMessage(Param_Message* message);

    void ActivateFader();
    void SetScreenColor(float alpha);
    void CreateVisFilter();

    EState GetState() const { return m_eState; }
    float GetTime() const { return m_rTime; }
    int GetPriority() const { return m_iPriority; }
    bool IsVisible() const { return m_bVisible != 0; }
    Object* GetVisFilter() const { return m_olVisFilter.GetObjectConst(); }
    void SetState(EState state) {
        if (state != m_eState) m_eState = state;
    }
    // The priority that counts is the template's: the game flow's numbers change nothing.
    void SetPriority(int) {}

    int GetFaderState() const override { return m_eState; }
    float GetFaderTime() const override { return m_rTime; }

    static bool Is(const Object* object);
    static ScreenFader* Get(const Object* object);

private:
    float PhaseLength(int state) const;
    static LensFilterHandler* CameraFilter();

    static const MessageMap s_msgmap[];

    int m_bActivated = 0;
    EState m_eState = kWaiting;
    float m_rTime = 0.0f;
    int m_iPriority = 5;
    ObjectLink m_olVisFilter;
    int m_bVisible = 0;
};
