// Settings: the player's options. Until the options are built only the binding of the default
// controller commands exists.
#pragma once

class Settings {
public:
    // Installs the default command map as the input device manager's primary map.
    static void BindDefaultInputCommands();
};
