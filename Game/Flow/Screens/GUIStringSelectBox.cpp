#include "Game/Flow/Screens/GUIStringSelectBox.h"

#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/GUI/GUIBackground.h"

namespace {
Output& Console() { return *g_pDebug->GetOutput(); }
}  // namespace

GUIStringSelectBox::GUIStringSelectBox(int templateId, bool withBackground) : GUIControl_Listbox(templateId) {
    m_pEndCallback = this;
    ObjectTemplate* row = GetTemplate();
    if (!row) {
        Console().Error("Could not Get Template for String Select box!");
        return;
    }
    int count = 0;
    const int* strings = row->GetParams().List(Def::StringList, &count);
    if (!strings || count <= 0) Console().Error("No Strings defined for String Select box!");
    const int button = row->GetParams().Int(Def::TextButton, -1);
    for (int i = 0; strings && i < count; ++i)
        Add(new GUIControl_TextButton(button, static_cast<DataUnitID>(strings[i])));
    const int background = row->GetParams().Int(Def::ScreenBG, -1);
    if (withBackground && background != -1) {
        SetScreenBackground(new GUIBackground(background));
    }
}

int GUIStringSelectBox::EndCallbackFunc(GUI* sender) {
    if (m_pEndCallback && m_pEndCallback != this) return m_pEndCallback->EndCallbackFunc(sender);
    return 0;
}

void GUIStringSelectBox::SetEntriesInactive(const int* entries, int count) {
    bool focusLost = false;
    for (int i = 0; i < count; ++i) {
        GUI* entry = GetChild(entries[i]);
        if (!entry) continue;
        if (entry->GetStatus() != eGUIInactive) entry->SetStatus(eGUIInactive);
        if (m_iFocusIndex == entries[i]) focusLost = true;
    }
    if (focusLost) {
        m_iFocusIndex = -1;
        FocusFirstActive();
    }
}

void GUIStringSelectBox::SetEntriesActive(const int* entries, int count) {
    for (int i = 0; i < count; ++i)
        if (GUI* entry = GetChild(entries[i]); entry && entry->GetStatus() == eGUIInactive)
            entry->SetStatus(eGUIActive);
}
