#include "Game/Level/GUILauncher.h"

#include "Engine/Debug/Debug.h"
#include "Engine/World/Object.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIAlertbox.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"

namespace {

constexpr struct {
    int type = GUILauncher::kMissionFailureDialog;
    int alert = -1;
    int popupTextHUD = -1;
    int listTextHUD = -1;
    int alertText = 0;
} kDefault;

constexpr unsigned int kEventQuitToMainMenu = 6;

void QuitToMainMenu() { g_GameEvents.QueueEvent(kEventQuitToMainMenu, nullptr, 0, 0); }

}  // namespace

const MessageMap GUILauncher::s_msgmap[] = {
    MessageMap::Parameter(Def::ActivateMsg, &GUILauncher::HandleMessageActivate),
    MessageMap::End(),
};

GUILauncher::GUILauncher(Object* object) : QFLObject(object) {
    if (object) object->RegisterMessageMap(s_msgmap);
}

int GUILauncher::HandleMessageActivate(Param_Message*) {
    const DataUnitID text = static_cast<DataUnitID>(ParamInt(Def::AlertText, kDefault.alertText));
    switch (ParamInt(Def::Type, kDefault.type)) {
        case kMissionFailureDialog:
        case kExitGameDialog: {
            const int alert = ParamInt(Def::Alert, kDefault.alert);
            if (alert == -1) {
                g_Debug.GetOutput()->Error("GUILauncher needs Alert Box parameter filled in.\n");
                break;
            }
            if (!g_pGUIManager) break;
            auto* box = new GUI_Alertbox(alert, text);
            box->SetEndCallback(this);
            g_pGUIManager->Add(box);
            break;
        }
        case kPopupText:
            Interface::ShowMessage(text, false, ParamInt(Def::PopupTextHUD, kDefault.popupTextHUD));
            break;
        case kMessageListText:
            Interface::ShowMessage(text, true, ParamInt(Def::ListTextHUD, kDefault.listTextHUD));
            break;
        case kMainMenu:
            QuitToMainMenu();
            break;
        default:
            break;
    }
    return 0;
}

int GUILauncher::EndCallbackFunc(GUI* box) {
    const int type = ParamInt(Def::Type, kDefault.type);
    if (type == kExitGameDialog) {
        QuitToMainMenu();
    } else if (type == kMissionFailureDialog && box) {
        // The second and third child of the box are its choices that leave the level.
        const int focus = box->GetFocusedIndex();
        if (focus == 1 || focus == 2) QuitToMainMenu();
    }
    return 0;
}
