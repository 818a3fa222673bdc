#include "Game/Flow/Screens/GUILevelSelection.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Engine/Core/FileManager.h"
#include "Engine/Debug/Debug.h"
#include "Engine/World/TemplateDataBase.h"
#include "Game/Core/GameEvents.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/GUI/Interface.h"
#include "Include/FileIO_PSX2.h"

namespace {
using UIDef = UserInterfacePropertiesDef;
Output& Console() { return *g_pDebug->GetOutput(); }
}  // namespace

bool IsBackup(const char* line) { return std::strstr(line, "backup") || std::strstr(line, "BACKUP"); }

GUI_LevelSelection::GUI_LevelSelection() : GUI(-1) {
    ObjectTemplate* ui = Interface::GetUITemplate();
    const int screen = ui ? ui->GetParams().Int(UIDef::LevelSelectGUI, -1) : -1;
    if (screen == -1) {
        Console().Error("No template object found for Level Selection GUI");
        Init(0, 0);
    } else {
        Init(screen, 0);
        const int background = ParamInt(Def::ScreenBG, -1);
        if (background != -1) SetScreenBackground(new GUIBackground(background));
    }
    if (ReadLevelList()) {
        m_pListbox = new GUIControl_Listbox(ParamInt(Def::Listbox, -1));
        m_pListbox->SetEndCallback(this);
        const int button = ParamInt(Def::TextButton, -1);
        for (int i = 0; i < m_iCount; ++i)
            m_pListbox->Add(new GUIControl_TextButton(button, m_pLevels[i].name));
        Add(m_pListbox);
        m_iFocusIndex = 0;
    } else {
        Console().Error("Level List could not be read!  Level Selection GUI cannot be created!");
        auto* text = new GUIControl_Text("Invalid/Missing Level List", DrawFont::LargeFont, nullptr);
        text->SetAlignment(eGUIAlignCenter, eGUIAlignCenter);
        Add(text);
    }
}

GUI_LevelSelection::~GUI_LevelSelection() { delete[] m_pLevels; }

void GUI_LevelSelection::Append(const char* line) {
    if (m_iCount == m_iCapacity) {
        const int capacity = m_iCapacity == 0 ? 4 : m_iCapacity * 2;
        auto* grown = new Level[capacity]();
        for (int i = 0; i < m_iCount; ++i) grown[i] = m_pLevels[i];
        delete[] m_pLevels;
        m_pLevels = grown;
        m_iCapacity = capacity;
    }
    Level& level = m_pLevels[m_iCount++];
    std::memset(&level, 0, sizeof level);
    g_pFileManager->MakeFullPathname(line, level.path, sizeof level.path);
    std::strncpy(level.name, line, sizeof level.name - 1);
    g_pFileManager->ExtractFileName(level.name);
}

bool GUI_LevelSelection::ReadLevelList() {
    m_iCount = 0;
    char path[512];
    std::snprintf(path, sizeof path, "%s%s", g_pFileManager->GetInstallDirectory(), kListFile);
    File file;
    file.Open(path, FILETYPE_READ);
    if (file.Eof()) {
        Console().Error("Can't open level list file");
        Console().Error("%s - Invalid path ", path);
        return false;
    }
    char line[256];
    while (!file.Eof()) {
        file.ReadLine(line, sizeof line);
        AddLevelLine(line);
    }
    file.Close();
    return true;
}

void GUI_LevelSelection::AddLevelLine(const char* text) {
    char line[256];
    std::snprintf(line, sizeof line, "%s", text);
    // Blanks at either end do not count; an empty line or a backup is passed over.
    char* start = line;
    while (*start && std::isspace(static_cast<unsigned char>(*start))) ++start;
    char* end = start + std::strlen(start);
    while (end > start && std::isspace(static_cast<unsigned char>(end[-1]))) *--end = 0;
    if (*start == 0 || IsBackup(start)) return;
    Append(start);
}

int GUI_LevelSelection::EndCallbackFunc(GUI*) {
    m_iChosen = m_pListbox ? m_pListbox->GetFocusedIndex() : -1;
    if (m_iChosen != -1)
        m_bChosen = 1;
    else
        Console().Error("Level selection error!");
    return 0;
}

bool GUI_LevelSelection::ProcessInput(int command) {
    if (m_pListbox) m_pListbox->ProcessInput(command);
    return true;
}

int GUI_LevelSelection::Update() {
    if (!m_bChosen) return GUI::Update();
    m_bChosen = 0;
    if (m_iCount > 0 && m_iChosen >= 0 && m_iChosen < m_iCount) {
        Level& level = m_pLevels[m_iChosen];
        g_GameEvents.QueueEvent(kEventStartLevel, level.path,
                                static_cast<unsigned int>(std::strlen(level.path) + 1), 0);
    } else {
        g_GameEvents.QueueEvent(kEventStartLevel, nullptr, 0, 0);
    }
    return 0;
}
