// The story screen a level's story trigger opens: a picture of four quarters across the top, a
// story text that scrolls in step with its narration, and a line telling how to skip. Confirm ends
// it: the narration fades out, the trigger sends its ending message and the screen goes. It pauses
// the game and blacks out the world while it loads.
#pragma once

#include "Engine/World/ObjectLink.h"
#include "Game/GUI/GUI.h"

class GUIControl_Text;
class GUIControl_Textbox;
class Object;

class GUIStory : public GUI {
public:
    using Def = GUIStoryDef;
    // Scrolling starts once this share of the visible text has been spoken.
    static constexpr float kSpokenBeforeScroll = 0.65f;
    static constexpr float kSoundFadeOut = 0.5f;
    static constexpr int kCmdConfirm = 1009;
    static constexpr int kCmdSelect = 1002;

    explicit GUIStory(int templateId);
    ~GUIStory() override;

    bool ProcessInput(int command) override;
    bool PausesGame() const override { return true; }
    bool CanCancel() const override { return false; }
    bool Setup() override;
    int Update() override;
    bool DrawBeforeChildren() override;

    void SetTriggerObject(Object* trigger);
    Object* GetTriggerObject() { return m_Trigger.GetObject(); }
    GUIControl_Textbox* GetTextbox() const { return m_pTextbox; }
    GUIControl_Text* GetSkipText() const { return m_pSkipText; }
    int GetSoundHandle() const { return m_iSound; }
    float GetScrolled() const { return m_fScrolled; }
    float GetScrollSpeed() const { return m_fScrollSpeed; }
    float GetClock() const { return m_fClock; }
    const VECTOR2D& GetImageScale() const { return m_vImageScale; }
    // Half the screen's width and half the picture's height, whole pixels.
    VECTOR2D QuarterSize() const;

private:
    VECTOR2D m_vImageScale{1.0f, 1.0f};
    GUIControl_Text* m_pSkipText = nullptr;
    GUIControl_Textbox* m_pTextbox = nullptr;
    ObjectLink m_Trigger;
    int m_iSound = 0;
    float m_fScrolled = 0.0f;
    float m_fScrollSpeed = 0.0f;
    float m_fClock = 0.0f;
};
