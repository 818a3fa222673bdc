// The in-game message list: a column of short timed messages (pick-ups, quests, level messages)
// that queue up, enter one a frame, scroll into view, fade out at the end of their time, and stop
// while a screen covers the column.
#pragma once

#include "Game/GUI/GUI.h"

class GUIGameMessageList : public GUI {
public:
    using Def = GameMessageListGUIDef;
    // Pixels between two messages.
    static constexpr float kSpacing = 12.0f;
    // A queued message that still has not set up after this many frames is dropped, so that it
    // cannot hold back every later message of the level.
    static constexpr int kMaxSetupFrames = 300;

    explicit GUIGameMessageList(int templateId);
    ~GUIGameMessageList() override;

    // Queues a HUD element: it gets the list's time-out and removes itself when it ends.
    void Add(GUI* message) override;
    int Update() override;
    void PauseGUI() override;
    void UnpauseGUI() override;
    bool PausesGame() const override { return false; }
    bool CanCancel() const override { return false; }
    bool CanGetFocus() const override { return false; }

    int GetNumQueued() const { return m_Queue.Count(); }
    GUI* GetQueued(int i) const { return i >= 0 && i < m_Queue.Count() ? m_Queue[i] : nullptr; }
    bool IsPaused() const { return m_bPaused != 0; }

private:
    void EnterNext();
    bool IsCovered() const;
    void Scroll();
    void Fade();

    DynamicArray<GUI*, 0> m_Queue;
    int m_bPaused = 0;
    int m_iSetupFrames = 0;
};

extern GUIGameMessageList* g_pGUIGameMessageList;
