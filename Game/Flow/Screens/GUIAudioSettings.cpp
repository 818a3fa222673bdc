#include "Game/Flow/Screens/GUIAudioSettings.h"

#include "Engine/Debug/Debug.h"
#include "Engine/Sound/SoundDataBase.h"
#include "Game/Core/Settings.h"
#include "Game/GUI/GUIBackground.h"
#include "Game/HUD/GUIControlSlider.h"

namespace {
using UIDef = UserInterfacePropertiesDef;
Output& Console() { return *g_pDebug->GetOutput(); }

float SliderValue(const GUIControl_Slider* slider) {
    const float max = slider->GetMaxVal();
    return max > 0.0f ? slider->GetCurVal() / max : 0.0f;
}
}  // namespace

GUIAudioSettings::GUIAudioSettings(int templateId)
    : GUI(templateId),
      m_fEffectsVolume(g_QFLSettings.m_fEffectsVolume),
      m_fMusicVolume(g_QFLSettings.m_fMusicVolume),
      m_bSubtitles(g_QFLSettings.m_bSubtitles),
      m_bStereo(g_QFLSettings.m_bStereo) {
    if (!GetTemplate()) {
        Console().Error("Audio Settings GUI Created without Template!");
        SetStatus(eGUIHidden);
        m_bEnded = 1;
        return;
    }
    if (const int t = ParamInt(Def::TitleCtl, -1); t != -1) {
        auto* title = new GUIControl_Text(t, static_cast<DataUnitID>(0));
        title->SetStatus(eGUIInactive);
        Add(title);
    }
    if (const int t = ParamInt(Def::EffectsVolCtl, -1); t != -1) {
        m_pEffects = new GUIControl_Slider(t, m_fEffectsVolume * 100.0f);
        m_pEffects->SetEndCallback(this);
        Add(m_pEffects);
    }
    if (const int t = ParamInt(Def::MusicVolCtl, -1); t != -1) {
        m_pMusic = new GUIControl_Slider(t, m_fMusicVolume * 100.0f);
        m_pMusic->SetEndCallback(this);
        Add(m_pMusic);
    }
    if (const int t = ParamInt(Def::StereoCtl, -1); t != -1) {
        m_pStereo = new GUIControl_Checkbox(t, m_bStereo != 0);
        m_pStereo->SetEndCallback(this);
        Add(m_pStereo);
    }
    if (const int t = ParamInt(Def::SubtitlesCtl, -1); t != -1) {
        m_pSubtitles = new GUIControl_Checkbox(t, m_bSubtitles != 0);
        m_pSubtitles->SetEndCallback(this);
        Add(m_pSubtitles);
    }
    if (const int t = ParamInt(Def::InstructionBox, -1); t != -1) {
        auto* instructions = new GUIControl_Textbox(t, static_cast<DataUnitID>(0));
        instructions->SetStatus(eGUIInactive);
        Add(instructions);
    }
    const int background = ParamInt(Def::ScreenBG, -1);
    if (background != -1) SetScreenBackground(new GUIBackground(background));
}

bool GUIAudioSettings::Setup() {
    g_Sounddb.SetMasterVolume(eSoundCatMusic, m_fMusicVolume);
    g_Sounddb.SetMasterVolume(eSoundCatGUI, m_fEffectsVolume);
    if (m_iFocusIndex < 0) FocusFirstActive();
    SetupChildren();
    m_bSetupComplete = true;
    return true;
}

int GUIAudioSettings::EndCallbackFunc(GUI* control) {
    if (!control) return 0;
    if (control == m_pEffects) {
        const float volume = SliderValue(m_pEffects);
        if (volume != m_fEffectsVolume) {
            PlayTestSound();
            m_fEffectsVolume = volume;
            g_Sounddb.SetMasterVolume(eSoundCatGUI, volume);
        }
    } else if (control == m_pMusic) {
        m_fMusicVolume = SliderValue(m_pMusic);
        g_Sounddb.SetMasterVolume(eSoundCatMusic, m_fMusicVolume);
    } else if (control == m_pStereo) {
        m_bStereo = m_pStereo->IsChecked() ? 1 : 0;
        PlaySelectSound();
    } else if (control == m_pSubtitles) {
        m_bSubtitles = m_pSubtitles->IsChecked() ? 1 : 0;
        PlaySelectSound();
    }
    return 0;
}

bool GUIAudioSettings::ProcessInput(int command) {
    if (m_bLeaving || m_bEnded) return true;
    switch (command) {
        case kCmdReset:
            m_fEffectsVolume = 1.0f;
            m_fMusicVolume = 1.0f;
            m_bStereo = 1;
            m_bSubtitles = 1;
            PlayUISound(UIDef::GUIResetSound);
            return true;
        case kCmdDiscard:
            m_fEffectsVolume = g_QFLSettings.m_fEffectsVolume;
            m_fMusicVolume = g_QFLSettings.m_fMusicVolume;
            m_bStereo = g_QFLSettings.m_bStereo;
            m_bSubtitles = g_QFLSettings.m_bSubtitles;
            PlayUISound(UIDef::GUICancelSound);
            FadeOut();
            return true;
        case eGUICmdCancel:
            g_QFLSettings.m_fEffectsVolume = m_fEffectsVolume;
            g_QFLSettings.m_fMusicVolume = m_fMusicVolume;
            g_QFLSettings.m_bStereo = m_bStereo;
            g_QFLSettings.m_bSubtitles = m_bSubtitles;
            PlayUISound(UIDef::GUISelectSound);
            FadeOut();
            return true;
        default:
            return GUI::ProcessInput(command);
    }
}

void GUIAudioSettings::PlayTestSound() const {
    const DataUnitID sound = static_cast<DataUnitID>(ParamInt(Def::TestSound, 0));
    if (sound != 0) g_Sounddb.Play(sound, VECTOR3D(0.0f, 0.0f, 0.0f), 2, 0.0f);
}

void GUIAudioSettings::FadeOut() {
    SetStatus(eGUIInactive);
    m_bLeaving = 1;
    StartFade(0.0f, kFadeSeconds);
}

int GUIAudioSettings::Update() {
    if (m_bEnded) return 1;
    if (m_bLeaving && m_fAlpha <= 0.0f) return 1;
    return 0;
}
