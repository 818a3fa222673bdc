#include "Game/Core/Settings.h"

#include "Engine/Input/InputDeviceManager.h"
#include "Game/Core/PseudoJoystick.h"

Settings g_QFLSettings;

void Settings::BindDefaultInputCommands() {
    if (g_pDeviceManager) g_pDeviceManager->SetMapTable(g_DefaultCommandMap, false);
}
