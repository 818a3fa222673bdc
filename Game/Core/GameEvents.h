// The game's event queue, which any game object may add to; the game flow (Game/Flow) carries
// the events out.
#pragma once

#include "Engine/Core/EventQueue.h"

// The game's event queue: numbered requests carried out once per frame, in the order queued.
//   0, 6 quit to the main menu; 1 start a level (data: its file name, or none); 3 pause request;
//   4 pause; 5 resume; 9 level transition; 10 load; 11 save; the rest do nothing.
class GameEventQueue : public EventQueue {
public:
    int ProcessEvent(unsigned int type, void* data, unsigned int size) override;
};
extern GameEventQueue g_GameEvents;
