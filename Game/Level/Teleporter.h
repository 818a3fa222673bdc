// Teleporter: on its message moves the player to the teleporter's own frame behind a screen fade.
// It puts the player into its teleporting state, spawns its screen fader, waits for the screen to
// be covered, moves the player and the camera, starts the data warm-up, tells the linked ambient
// sound the player's side, lets the fader uncover the screen and releases the player. It runs
// every frame only during a teleport.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Engine/World/QFLObject.h"
#include "Game/GeneratedFiles/Definitions.h"

class Teleporter : public QFLObject {
public:
    using Def = TeleporterDef;
    static constexpr unsigned int kClassId = Def::kClassId;
    enum ETeleportState : int {
        kNone = 0,
        kStarting = 1,
        kFadingOut = 2,
        kMoving = 3,
        kFadingIn = 4,
        kFinishing = 5
    };

    explicit Teleporter(Object* object);
    ~Teleporter() override;
    int Initialize(const ObjInitParams* params) override;
    int Run() override;
    int Load(DataResource* r) override;
    int RestoreMethod() const override {
        return m_eState < kMoving ? kRestoreAsLevelMinimal : kRestoreAsLevel;
    }

    int HandleMessageOn(Param_Message* message);

    void SetFader(Object* fader) { m_olFader.SetObject(fader); }
    Object* GetFader() { return m_olFader.GetObject(); }
    void SetState(ETeleportState state) { m_eState = state; }
    ETeleportState GetState() const { return m_eState; }

private:
    void TellAmbientSound();
    void Report(const char* text);

    static const MessageMap s_msgmap[];

    ObjectLink m_olFader;
    ETeleportState m_eState = kNone;
};
