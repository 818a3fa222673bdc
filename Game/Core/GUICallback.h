// How a GUI element tells its owner that it ended or that a choice was made. It lies below the GUI
// so that the game's event queue can be the owner of the quit confirmation.
#pragma once

class GUI;

class GUICallback {
public:
    virtual ~GUICallback() = default;
    virtual int EndCallbackFunc(GUI* sender) = 0;
};
