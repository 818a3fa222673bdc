// GUILauncher: a level object that, on its message, opens a mission-failure or exit-game dialog,
// shows a popup or message-list text, or returns to the main menu. The dialogs return to the main
// menu when the player chooses to leave.
#pragma once

#include "Engine/World/QFLObject.h"
#include "Game/Core/GUICallback.h"
#include "Game/GeneratedFiles/Definitions.h"

class GUILauncher : public QFLObject, public GUICallback {
public:
    using Def = GUILauncherDef;
    // The choices of Type.
    enum EType : int {
        kMissionFailureDialog = 0,
        kExitGameDialog = 1,
        kPopupText = 2,
        kMessageListText = 3,
        kMainMenu = 4,
    };

    explicit GUILauncher(Object* object);
    ~GUILauncher() override = default;
    int RestoreMethod() const override { return 1; }

    int HandleMessageActivate(Param_Message* message);
    // The dialog it opened has closed.
    int EndCallbackFunc(GUI* box) override;

private:
    static const MessageMap s_msgmap[];
};
