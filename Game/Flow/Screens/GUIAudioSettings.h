// The audio settings: the effects and the music volume as sliders, stereo and subtitles as
// checkboxes. A volume change is heard at once (the effects with a test sound); confirm keeps the
// values in the settings, delete discards them, and change-device sets the defaults.
#pragma once

#include "Game/GUI/GUIControls.h"

class GUIControl_Slider;

class GUIAudioSettings : public GUI, public GUICallback {
public:
    using Def = AudioSettingsGUIDef;
    static constexpr int kCmdDiscard = 1010;
    static constexpr int kCmdReset = 1011;
    static constexpr float kFadeSeconds = 0.3f;

    explicit GUIAudioSettings(int templateId);
    ~GUIAudioSettings() override = default;

    bool ProcessInput(int command) override;
    bool IsFullscreen() override { return true; }
    bool CanCancel() const override { return false; }
    bool Setup() override;
    int Update() override;
    int EndCallbackFunc(GUI* control) override;
    void PlayTestSound() const;
    void FadeOut();

    float GetEffectsVolume() const { return m_fEffectsVolume; }
    float GetMusicVolume() const { return m_fMusicVolume; }
    bool GetStereo() const { return m_bStereo != 0; }
    bool GetSubtitles() const { return m_bSubtitles != 0; }
    GUIControl_Slider* GetEffectsSlider() const { return m_pEffects; }
    GUIControl_Slider* GetMusicSlider() const { return m_pMusic; }
    GUIControl_Checkbox* GetStereoBox() const { return m_pStereo; }
    GUIControl_Checkbox* GetSubtitlesBox() const { return m_pSubtitles; }

private:
    float m_fEffectsVolume;
    float m_fMusicVolume;
    int m_bSubtitles;
    int m_bStereo;
    int m_bEnded = 0;
    int m_bLeaving = 0;
    GUIControl_Slider* m_pEffects = nullptr;
    GUIControl_Slider* m_pMusic = nullptr;
    GUIControl_Checkbox* m_pStereo = nullptr;
    GUIControl_Checkbox* m_pSubtitles = nullptr;
};
