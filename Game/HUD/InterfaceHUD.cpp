// The interface services that open HUD elements: timed message boxes and the level-loading meter.
#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIManager.h"
#include "Game/GUI/Interface.h"
#include "Game/HUD/GUIGameMessageList.h"
#include "Game/HUD/HUDTextbox.h"
#include "Game/HUD/HUDVarMeter.h"

HUDVarMeter* Interface::s_pLevelLoadingMeter = nullptr;

namespace {
using UIDef = UserInterfacePropertiesDef;
}  // namespace

HUDTextbox* Interface::ShowMessage(DataUnitID textId, bool inGame, int boxTemplate) {
    if (boxTemplate == -1) {
        ObjectTemplate* ui = GetUITemplate();
        if (!ui) return nullptr;
        boxTemplate = ui->GetParams().Int(inGame ? UIDef::GameMessageBox : UIDef::PopupBox, -1);
        if (boxTemplate == -1) return nullptr;
    }
    const bool toList = inGame && g_pGUIGameMessageList;
    // Asked before the box is made: with nowhere to show it, it would be lost.
    if (!toList && !g_pGUIManager) {
        g_Debug.GetOutput()->Error(
            "Neither the message list or gui manager is initialized!  Cannot show message!");
        return nullptr;
    }
    auto* box = new HUDTextbox(boxTemplate, textId);
    if (toList)
        g_pGUIGameMessageList->Add(box);
    else
        g_pGUIManager->Add(box);
    box->DieAfterTimeout(true);
    box->Show();
    return box;
}

void Interface::EnsureLoadingMeterExists() {
    if (s_pLevelLoadingMeter || !g_pGUIManager) return;
    ObjectTemplate* ui = GetUITemplate();
    if (!ui) return;
    const int meter = ui->GetParams().Int(UIDef::LevelLoadingMeter, -1);
    if (meter == -1) return;
    s_pLevelLoadingMeter = new HUDVarMeter(100.0f, 0.0f, meter);
    g_pGUIManager->Add(s_pLevelLoadingMeter);
}
