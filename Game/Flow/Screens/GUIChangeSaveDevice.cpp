#include "Game/Flow/Screens/GUIChangeSaveDevice.h"

#include "Engine/Save/LoadSaveFileManager.h"
#include "Game/Flow/Screens/GUILoadSave.h"

int GUIChangeSaveDevice::m_fPlayerHasChosenDevice = 0;

GUIChangeSaveDevice::GUIChangeSaveDevice(int templateId) : GUI(templateId) {
    Add(new GUIControl_Text(ParamInt(Def::TitleText, -1), static_cast<DataUnitID>(0)));
    m_pListbox = new GUIControl_Listbox(ParamInt(Def::Listbox, -1));
    m_pListbox->SetEndCallback(nullptr);
    Add(m_pListbox);
    m_iFocusIndex = 1;
    LoadSaveFileManager& manager = GUILoadSave::Manager();
    const int devices = manager.EnumerateValidSaveDevices();
    const int button = ParamInt(Def::TextButton, -1);
    for (int i = 0; i < devices && m_iRows < 2; ++i) {
        const int device = manager.GetDeviceEntry(i);
        char name[256] = {};
        GUILoadSave::GetSaveDeviceString(static_cast<ESaveGameDevice>(device), name, sizeof name);
        m_pListbox->Add(new GUIControl_TextButton(button, name));
        m_aDevices[m_iRows++] = device;
        if (device == manager.GetCurrentDevice()) m_pListbox->SetFocus(m_iRows - 1);
    }
}

bool GUIChangeSaveDevice::ProcessInput(int command) {
    if (m_bChosen) return true;
    if (command != eGUICmdSelect) {
        if (m_pListbox) m_pListbox->ProcessInput(command);
        return true;
    }
    // An empty list, or no row focused, chooses nothing.
    const int device = m_pListbox ? GetRowDevice(m_pListbox->GetFocusedIndex()) : -1;
    if (device < 0) return true;
    m_fPlayerHasChosenDevice = 1;
    GUILoadSave::SaveDeviceIsSet(true);
    GUILoadSave::Manager().SetCurrentDevice(static_cast<ESaveGameDevice>(device));
    m_bChosen = 1;
    if (m_pEndCallback) m_pEndCallback->EndCallbackFunc(this);
    return true;
}
