// A memory-card port (the card slot is always 0): the file manager's card calls and the save engine
// both name it.
#pragma once

enum ESaveGameDevice : int {
    SAVEGAME_DEVICE_0 = 0,
    SAVEGAME_DEVICE_1 = 1,
};
