// The level selection screen: the levels the disc's "LevelList.txt" names, one button each; the
// chosen one starts (game event 1). The main menu opens it for a new game when its template names
// no level.
#pragma once

#include "Game/GUI/GUIControls.h"

// Whether a level list line names a backup.
bool IsBackup(const char* line);

class GUI_LevelSelection : public GUI, public GUICallback {
public:
    using Def = LevelSelectionScreenDef;
    static constexpr const char* kListFile = "LevelList.txt";
    static constexpr unsigned int kEventStartLevel = 1;

    struct Level {
        char path[256];
        char name[256];
    };

    GUI_LevelSelection();
    ~GUI_LevelSelection() override;

    bool ReadLevelList();
    // One line of the level list: a level unless it is empty or names a backup.
    void AddLevelLine(const char* line);
    int EndCallbackFunc(GUI* sender) override;
    bool ProcessInput(int command) override;
    int Update() override;

    int GetNumLevels() const { return m_iCount; }
    const Level& GetLevel(int i) const { return m_pLevels[i]; }
    GUIControl_Listbox* GetListbox() const { return m_pListbox; }

private:
    void Append(const char* line);

    int m_bChosen = 0;
    int m_iChosen = -1;
    Level* m_pLevels = nullptr;
    int m_iCapacity = 0;
    int m_iCount = 0;
    GUIControl_Listbox* m_pListbox = nullptr;
};
