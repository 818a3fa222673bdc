// The root of the GUI tree and the stack of top-level screens: screens pushed here pause the game
// and take the world off the screen while they need to, receive the frame's front-end commands
// with key repeat while they are on top, and close on the cancel command. It draws the screen
// background and owns the full-screen fader.
#pragma once

#include "Engine/Input/InputDeviceManager.h"
#include "Game/GUI/GUI.h"
#include "Game/GUI/GUIFader.h"

class SubtitleTextbox;

class GUIManager : public GUI {
public:
    // The repeat of a held command: after this delay, then at this interval.
    static constexpr float kRepeatDelay = 1.0f;
    static constexpr float kRepeatInterval = 0.1f;

    GUIManager();
    ~GUIManager() override;

    // Pushes a screen: it pauses the game and saves the engine mode as it asks now, and becomes the
    // top screen at the next update.
    void Add(GUI* screen) override;
    // Pops a screen, undoing exactly what its Add did.
    void Remove(int index) override;
    // A shown screen through Remove(int); a pending one is taken back and deleted as well. A screen
    // that is neither does nothing.
    void Remove(GUI* screen);
    // Every screen, shown and pending, from the top down.
    void RemoveAllScreens();
    void NeedToSetup() override {}
    void DrawAll() override;
    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
    int Update() override;
    bool DrawBeforeChildren() override;
    bool CanGetFocus() const override { return false; }

    void FadeIn(float seconds);
    void FadeOut(float seconds);
    bool IsFading() const { return !m_Fader.IsDone(); }
    void DrawFader() { m_Fader.Draw(); }
    GUIFader& GetFader() { return m_Fader; }

    // Stored and added as a screen; the manager forgets it when it removes it.
    void SetSubtitleTextbox(SubtitleTextbox* box);
    // The subtitle box while the player's settings show subtitles, else null.
    SubtitleTextbox* GetSubtitleTextbox() const;
    // The box held, whatever the settings say: the game flow makes and frees it once.
    SubtitleTextbox* GetHeldSubtitleTextbox() const { return m_pSubtitleTextbox; }

    GUI* GetTopScreen() const { return GetChild(GetNumChildren() - 1); }
    int GetNumPendingScreens() const { return m_PendingScreens.Count(); }
    int GetNumPausingScreens() const { return m_iPausingScreens; }
    const InputDeviceUser* GetInputUser() const { return &m_InputUser; }

private:
    // What a screen's Add did, undone by its removal.
    struct ScreenEffects {
        GUI* screen;
        bool pauses;
        bool fullScreen;
    };
    ScreenEffects TakeEffects(GUI* screen);
    void UndoEffects(const ScreenEffects& effects);
    void DeliverCommands(GUI* top);

    InputDeviceUser m_InputUser;
    DynamicArray<GUI*, 0> m_PendingScreens;
    DynamicArray<int, 0> m_SavedModes;
    bool m_bBackgroundShown = false;
    int m_iPausingScreens = 0;
    float m_fRepeatDelay = 0.0f;
    float m_fRepeatInterval = 0.0f;
    GUIFader m_Fader;
    SubtitleTextbox* m_pSubtitleTextbox = nullptr;
    DynamicArrayND<ScreenEffects, 0> m_Effects;
};

extern GUIManager* g_pGUIManager;
