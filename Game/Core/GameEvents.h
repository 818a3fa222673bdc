// The game's event queue, which any game object may add to; the game flow (Game/Flow) carries
// the events out.
#pragma once

#include "Engine/Core/EventQueue.h"
#include "Game/Core/GUICallback.h"

// The game's event queue: numbered requests carried out once per frame, in the order queued.
//   0, 6 quit to the main menu; 1 start a level (data: its file name, or none); 3 pause request;
//   4 pause; 5 resume; 9 level transition; 10 load; 11 save; the rest do nothing.
// As the end callback of the quit confirmation it quits to the main menu on the first button.
class GameEventQueue : public EventQueue, public GUICallback {
public:
    int ProcessEvent(unsigned int type, void* data, unsigned int size) override;
    int EndCallbackFunc(GUI* box) override;
};
extern GameEventQueue g_GameEvents;

// The front end's part in the game events, set by the screens and objects that carry it out: the
// main menu that quitting shows, and what events 9, 10 and 11 run (the level transition last
// activated, the open load and save screen). While a hook is unset its step does nothing.
class GUI;
struct GameEventHooks {
    GUI* (*makeMainMenu)(int mainGuiTemplate) = nullptr;  // GUIMainMenu; GUI_LevelSelection for -1
    void (*doTransition)() = nullptr;  // LevelTransition::DoTransition of g_pLevelTransitionObj
    void (*doLoad)() = nullptr;        // GUILoadSave::DoLoad of g_pGUILoadSave
    void (*doSave)() = nullptr;        // GUILoadSave::DoSave of g_pGUILoadSave
};
extern GameEventHooks g_GameEventHooks;
