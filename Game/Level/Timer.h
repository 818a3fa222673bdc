// Timer: an invisible level object that counts a period down once started by a message and sends
// its message when the period runs out, once or at every period; runs each frame while counting.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Timer : public QFLObject {
public:
    using Def = TimerDef;

    explicit Timer(Object* object);
    ~Timer() override = default;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int Save(DataResource* r) override;
    int RestoreMethod() const override;

    int Start(Param_Message* message);
    int Reset(Param_Message* message);
    int Enable(Param_Message* message);
    int Disable(Param_Message* message);
    int Destroy(Param_Message* message);

    float GetRemainingTime() const { return m_fRemaining; }
    bool IsEnabled() const { return m_bEnabled; }
    Object* GetAboutObject() { return m_About.GetObject(); }

private:
    static const MessageMap s_msgmap[];

    ObjectLink m_About;  // the about-object of the message that last started the timer
    float m_fRemaining = 0.0f;
    bool m_bEnabled = false;
};
