// The subtitle box: the one text box that shows the text of a spoken sound while it plays,
// scrolled in step with the sound's length once most of the visible text has been spoken, then
// faded out after the sound and a pause.
#pragma once

#include "Game/GUI/GUIControls.h"

class SubtitleTextbox : public GUIControl_Textbox {
public:
    using Def = SubtitleTextboxDef;
    static constexpr int kPriority = 10;
    static constexpr unsigned int kMaxText = 1024;

    explicit SubtitleTextbox(int templateId);
    ~SubtitleTextbox() override = default;

    bool Setup() override;
    int Update() override;

    // Shows the sound's subtitle; an empty one ends the subtitle.
    void StartSubtitle(int soundId);
    // A one-second fade from the current alpha.
    void KillSubtitle();

    DataUnitID GetSoundId() const { return m_SoundId; }
    float GetScrolled() const { return m_fScrolled; }
    float GetScrollSpeed() const { return m_fScrollSpeed; }
    float GetClock() const { return m_fClock; }
    float GetScrollDelay() const { return m_fScrollDelay; }
    float GetSoundLength() const { return m_fSoundLength; }

private:
    DataUnitID m_SoundId = 0;
    float m_fScrolled = 0.0f;
    float m_fScrollSpeed = 0.0f;
    float m_fClock = -1.0f;
    float m_fScrollDelay = 0.0f;
    float m_fSoundLength = 0.0f;
};
