// The front end's shared services: the designer's "User Interface Properties" template that names
// every screen, font, text and sound, the texts its parameters name, and the white texture that
// untextured fills are drawn with.
#pragma once

class ObjectTemplate;
class Texture;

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

private:
    static int s_iUITemplate;
    static bool s_bDatabasesAdded;
    static Texture* s_pWhiteTexture;
};
