// The game library's primary interface, qfl: what the engine calls at start-up, during level
// loading, every frame and at shut-down. Game start and the game flow live here with it: the level
// file to start, the game status, and the command-line handler of the library.
#pragma once

#include "Engine/Core/QFLInterface.h"
#include "Game/Core/GameEvents.h"
#include "Game/Core/QFLGlobals.h"

class Object;
class StringCommand;

class GameQFLInterface : public QFLInterface {
public:
    int StartGame(const char* commandLine, EQEXMode mode) override;
    int EndGame() override;
    int ProcessTemplateDatabase(TemplateDataBase& database) override;
    void ProcessTexture(Texture* texture) override;
    int SetupLevelProperties() override;
    void UpdateGameTimers() override {}
    int UpdateGameMiscellany() override;
    int UpdateGameEventQueue() override;
    void UpdateNullMode() override {}
    int HandleGameKeyDown(int) override { return 1; }
    int HandleGameKeyUp(int) override { return 1; }
    const char* GetName() const override { return "fennick"; }
    void Version(char* out) const override;
    int LevelLoadProgress(EProgressStage stage, float fraction) override;
    // The GUI manager's frame: its screens updated, then drawn with the fader over them.
    int DrawGUI(int engineMode) override;
    void HandleGUIEvents() override {}
    // The sky: a requested repaint of the sky and the fog, then the sky objects behind the world.
    int DrawGameBackground(Display*) override;
    // The lens flares' list: each flare's light point and its share seen, before the frame is drawn.
    void UpdateLensFlares() override;
    // The worn ring's wash and eyes over the picture.
    void DrawGameOverlays() override;
    int SaveGameData(DataResource* resource) override;
    int LoadGameData(DataResource* resource, ObjectPointerTable* table) override;
    void EngineActivated(bool) override {}
    void FadeStartFader() override;
    int StartTambleFader() override;
    int HandleCheatCode(const char* text) override;
};

extern GameQFLInterface qfl;

// The game's progress: 0 before StartGame, 1 front end, 2 playing, 3 left the game.
extern int g_eGameStatus;
// The level file to start; empty for none.
extern char szLevelFile[256];
// The saved game the running game came from; empty for a new game.
extern char tszCurrentSavedGame[256];

// Start states of StartLevel.
enum eStartStates : int {
    eStartNewLevel = 0,
    eStartRestoredLevel = 1,
    eStartTransitionLevel = 2,
};

// Main menus shown since the last level start.
extern int g_iGUIMainMenus;

// The library's command-line handler: "level" and a file name choose the level. Always false.
bool HandleCommandLineString(const StringCommand* command);
// 1 when a level was loaded and started. A null name means the one in szLevelFile.
int StartDefaultLevel(const char* levelFile);
// Before a level file or save is loaded: the loading meter, or without one the load recorded, so
// that the world becomes visible when loading completes. LevelLoadFailed forgets the record.
void PrepareLevelLoad();
void LevelLoadFailed();
// 0 on success.
int StartLevel(int state);
void LeaveCurrentGame();
// Called when loading has completed: the start fader is spawned and the world becomes visible.
void StartRendering();
int QuitToMainMenu(bool);
void PauseGame(bool pause);
void UpdatePauseMode();
int ShowPauseGameGUI();
class GUICallback;
// At every level start: the in-game message list and the subtitle box, made once, onto the GUI
// manager; FreeGlobalGUIs takes them off again.
void CreateGlobalGUIs();
void FreeGlobalGUIs();
// The front end's part in the game events: the main menu (the level selection when the UI template
// names no main menu) and the open load and save screen's load and save. The game's start sets it.
void InstallFrontEndHooks();
// The quit confirmation of the UI template, telling the owner (or nobody) the choice; 0 when the
// UI template names no box or text.
int ShowQuitConfirmBox(GUICallback* owner = nullptr);
// The level's starting fader, while there is one.
Object* GetStartFader();
