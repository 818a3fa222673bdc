// The front end's shared services: the designer's "User Interface Properties" template that names
// every screen, font, text and sound, the texts its parameters name, and the white texture that
// untextured fills are drawn with.
#pragma once

#include "Shared/DataTypes.h"

class GUI_Alertbox;
class GUICallback;
class HUDTextbox;
class HUDVarMeter;
class ObjectTemplate;
class Texture;

// 0 an 'OK' box, any other value a 'Yes/No' box.
enum EALERTBOXTYPE : int {
    eAlertBoxOK = 0,
    eAlertBoxYesNo = 1,
};

class Interface {
public:
    // Adds the interface databases (once until the index is reset), loads them and finds the UI
    // template; false with "No Interface Class Found!" when there is none.
    static bool EnsureInterfaceLoaded();
    // The UI template, loading the interface while the index is -1; null without one.
    static ObjectTemplate* GetUITemplate();
    // The text whose id UI parameter `uiParam` holds, at most 256 characters; false without the
    // UI template or while the text is not at hand.
    static bool GetTextFromParam(int uiParam, char* buffer);
    // The white texture with a reference for the caller, who releases it; null when the UI template
    // names none or it cannot be loaded.
    static Texture* GetWhiteTexture();
    static void UnlockWhiteTexture();

    // The game library forgets the template at level start and clean-up; it is found again in the
    // databases then loaded.
    static void ResetUITemplateIndex();
    static int GetUITemplateIndex() { return s_iUITemplate; }

    // An alert box of the UI template's 'OK' or 'Yes/No' box on top of the screens, telling the
    // owner the choice; null without the UI template, its box template or any button.
    static GUI_Alertbox* AlertBox(const char* text, GUICallback* owner, EALERTBOXTYPE type);
    static GUI_Alertbox* AlertBox(DataUnitID textId, GUICallback* owner, EALERTBOXTYPE type);
    // A timed message box (-1: the UI template's in-game or popup box), into the message list in
    // game or onto the GUI manager; it removes itself after its time-out. Null when it has nowhere
    // to go.
    static HUDTextbox* ShowMessage(DataUnitID textId, bool inGame, int boxTemplate);
    // The level-loading meter, made once on the GUI manager from the UI template; it runs 0-100.
    static void EnsureLoadingMeterExists();

    // The level-loading meter, or null; cleared when the meter is deleted.
    static HUDVarMeter* s_pLevelLoadingMeter;

private:
    static int s_iUITemplate;
    static bool s_bDatabasesAdded;
    static Texture* s_pWhiteTexture;
};
